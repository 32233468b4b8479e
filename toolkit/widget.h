#pragma once

// The widget base and the container. A toolkit widget is a plain C++ object
// held by shared_ptr; its Qt side is a Host QWidget that forwards Qt's events
// to it. The application may keep a handle after Qt has deleted the Qt
// object: the toolkit state stays readable, operations that need Qt do
// nothing, and those the toolkit refuses on a destroyed widget raise
// KitError. Ownership follows Qt: a Host keeps its widget alive, handles
// keep it alive, and the lists of a master hold weak references only.
//
// Create every widget with W::make<T>(args...): it constructs T, hands the
// widget to its Host, registers it with its master, then calls
// _after_create(), where a class may create widgets that need it as master.

#include "toolkit/callbacks.h"
#include "toolkit/core.h"
#include "toolkit/geometry.h"
#include "toolkit/value.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenza::toolkit {

class W;
class Container;

// The Qt side of a toolkit widget: every Qt event it gets goes to its widget
// through a guard, so no exception ever reaches the event loop.
class Host : public QWidget {
    Q_OBJECT
public:
    Host(QWidget* parent, Qt::WindowFlags flags);
    ~Host() override;

    std::shared_ptr<W> owner() const { return owner_; }
    void set_owner(std::shared_ptr<W> w) { owner_ = std::move(w); }

    // Qt's own handling, for a widget that keeps the default.
    void base_resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }
    void base_paintEvent(QPaintEvent* e) { QWidget::paintEvent(e); }
    void base_enterEvent(QEnterEvent* e) { QWidget::enterEvent(e); }
    void base_leaveEvent(QEvent* e) { QWidget::leaveEvent(e); }
    void base_mousePressEvent(QMouseEvent* e) { QWidget::mousePressEvent(e); }
    void base_mouseReleaseEvent(QMouseEvent* e) { QWidget::mouseReleaseEvent(e); }
    void base_mouseMoveEvent(QMouseEvent* e) { QWidget::mouseMoveEvent(e); }
    void base_mouseDoubleClickEvent(QMouseEvent* e) { QWidget::mouseDoubleClickEvent(e); }
    void base_wheelEvent(QWheelEvent* e) { QWidget::wheelEvent(e); }
    void base_keyPressEvent(QKeyEvent* e) { QWidget::keyPressEvent(e); }
    void base_keyReleaseEvent(QKeyEvent* e) { QWidget::keyReleaseEvent(e); }
    void base_focusInEvent(QFocusEvent* e) { QWidget::focusInEvent(e); }
    void base_focusOutEvent(QFocusEvent* e) { QWidget::focusOutEvent(e); }
    void base_showEvent(QShowEvent* e) { QWidget::showEvent(e); }
    void base_hideEvent(QHideEvent* e) { QWidget::hideEvent(e); }
    void base_closeEvent(QCloseEvent* e) { QWidget::closeEvent(e); }
    void base_changeEvent(QEvent* e) { QWidget::changeEvent(e); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    std::shared_ptr<W> owner_;
};

// Class-wide data a widget class gives its base constructor (a base
// constructor cannot see a derived class's members).
struct WidgetClass {
    const char* name = "W";
    std::int64_t def_w = 0;  // design pixels
    std::int64_t def_h = 0;
    Options defaults;
    std::optional<Qt::WindowFlags> wflags;  // set for windows only
    std::vector<std::string> style_keys;
};

using OptionMap = std::map<std::string, Value>;
using EventCallback = std::function<void(const Event&)>;

class W : public std::enable_shared_from_this<W> {
public:
    template <class T, class... A>
    static std::shared_ptr<T> make(A&&... args) {
        auto w = std::make_shared<T>(std::forward<A>(args)...);
        w->_attach();
        w->_after_create();
        return w;
    }

    static const WidgetClass& base_class();

    // master: none only for windows. width/height: design pixels (none for
    // the class default). A "width" or "height" among the options sets the
    // size as well (over the positional one) and is not kept as an option.
    W(const std::shared_ptr<W>& master, const WidgetClass& cls, const Value& width = Value(),
      const Value& height = Value(), const Options& options = {});
    virtual ~W();
    W(const W&) = delete;
    W& operator=(const W&) = delete;

    // --- fields other parts of the toolkit and the application read
    std::weak_ptr<W> master;
    bool _alive = true;
    bool _managed = false;
    std::optional<std::string> _gm;  // "pack", "grid", "place"
    OptionMap _gopt;
    std::map<std::string, std::vector<EventCallback>> _binds;
    std::vector<std::weak_ptr<W>> _kit_children;
    bool _layout_pending = false;
    std::optional<Size> _req_cache;
    std::int64_t _cw = 0;
    std::int64_t _ch = 0;
    OptionMap _o;

    const WidgetClass& cls() const { return *cls_; }
    // The Qt widget, or nullptr once Qt has deleted it.
    QWidget* qw() const { return host_; }
    Host* host() const { return host_; }
    std::shared_ptr<W> master_ptr() const { return master.lock(); }

    // --- hooks of the base
    virtual W* _content() { return this; }
    virtual W* _cm() { return this; }
    void _check_alive() const;
    // Content size in real pixels; fractions are truncated by _req.
    virtual std::pair<double, double> _natural() { return {0.0, 0.0}; }
    virtual Size _req();
    void _invalidate();
    virtual void _on_opt(const std::string&, const Value&) {}
    virtual void _refresh_style() {}
    // A layout participant can wait in the layout queue.
    virtual bool _is_layout_participant() const { return false; }
    virtual void _do_layout() {}
    // Container notification; plain widgets have nothing to tell.
    virtual void _child_changed() {}
    // Window hooks: a window re-applies its minimum size and rescales on a
    // scale change, and tints its title bar.
    virtual void _on_scale(double /*old_k*/, double /*new_k*/) {}
    virtual void _appliquer_titre() {}

    // --- options
    void configure(const Options& options = {});
    Value cget(const std::string& key) const;

    // --- geometry managers (front-ends)
    void _unmanage();
    void pack(const Options& options = {});
    void pack_forget();
    void grid_remove() { pack_forget(); }
    void grid(const Options& options = {});
    void place(const Options& options = {});
    virtual void pack_propagate(const Value& /*flag*/ = true) {}
    virtual void grid_propagate(const Value& /*flag*/ = true) {}
    virtual void grid_columnconfigure(const Value& /*index*/, const Options& /*options*/ = {}) {}
    virtual void grid_rowconfigure(const Value& index, const Options& options = {}) {
        grid_columnconfigure(index, options);
    }

    // --- window information and stacking
    virtual void lift();
    void lower();
    int winfo_exists() const { return _alive ? 1 : 0; }
    std::int64_t winfo_width() const;
    std::int64_t winfo_height() const;
    std::int64_t winfo_rootx() const;
    std::int64_t winfo_rooty() const;
    virtual std::vector<std::shared_ptr<W>> winfo_children();
    void update_idletasks();

    // --- timers, commands, bindings and focus
    // Runs func once, ms later (cut to whole milliseconds, at least 0), from
    // the event loop, never inside the call. The timer dies with the widget
    // and never runs once the widget is destroyed. Without func: nothing,
    // and no identifier is used up.
    std::optional<std::string> after(double ms, Callback func);
    std::optional<std::string> after_idle(Callback func) { return after(0, std::move(func)); }
    // Unknown, fired, cancelled or destroyed timers are ignored.
    void after_cancel(const std::optional<std::string>& id);
    // "quenza_cmd_N" for a new entry of REG().
    std::string register_(Callback func);
    // Binds func to sequence; without a true add the earlier callbacks of
    // the sequence are dropped first. Returns the sequence, or nothing when
    // sequence or func is missing.
    std::optional<std::string> bind(const std::string& sequence, EventCallback func, const Value& add = Value());
    // Calls every callback of the sequence, each with a fresh Event; one that
    // throws is reported and the next still runs.
    void _fire(const std::string& sequence, const Options& fields = {});
    virtual void focus_set();
    virtual void focus_force();

    // --- life cycle
    virtual void _mark_dead();
    virtual void destroy();

    // --- Qt events, forwarded by the Host; the defaults are Qt's own.
    virtual void resizeEvent(QResizeEvent* e);
    virtual void paintEvent(QPaintEvent* e);
    virtual void enterEvent(QEnterEvent* e);
    virtual void leaveEvent(QEvent* e);
    virtual void mousePressEvent(QMouseEvent* e);
    virtual void mouseReleaseEvent(QMouseEvent* e);
    virtual void mouseMoveEvent(QMouseEvent* e);
    virtual void mouseDoubleClickEvent(QMouseEvent* e);
    virtual void wheelEvent(QWheelEvent* e);
    virtual void keyPressEvent(QKeyEvent* e);
    virtual void keyReleaseEvent(QKeyEvent* e);
    virtual void focusInEvent(QFocusEvent* e);
    virtual void focusOutEvent(QFocusEvent* e);
    virtual void showEvent(QShowEvent* e);
    virtual void hideEvent(QHideEvent* e);
    virtual void closeEvent(QCloseEvent* e);
    virtual void changeEvent(QEvent* e);

protected:
    // After the widget is attached and listed: create inner widgets here.
    virtual void _after_create() {}

private:
    friend class Host;
    void _attach();
    void _host_gone() { host_ = nullptr; }

    const WidgetClass* cls_;
    Host* host_ = nullptr;  // cleared by the Host when Qt deletes it
    bool attached_ = false;
};

class Var;
// Registers a widget's variable hook: called on every set while the widget
// is alive, dropped once it is destroyed or gone.
void bind_variable_hook(Var& var, W& widget, std::function<void()> hook);

// "expand" of pack: false for a false value and for "0", "no", "false".
bool pack_expand_value(const Value& v);

// A widget that holds children and lays them out with pack, grid and place.
class Container : public W {
public:
    Container(const std::shared_ptr<W>& master, const WidgetClass& cls, const Value& width = Value(),
              const Value& height = Value(), const Options& options = {});

    std::vector<std::weak_ptr<W>> _pk;
    std::vector<std::weak_ptr<W>> _gr;
    std::vector<std::weak_ptr<W>> _pl;
    TrackMap _gcols;
    TrackMap _grows;
    bool _prop_pack = true;
    bool _prop_grid = true;

    void _init_container();
    W* _cm() override { return this; }
    W* _content() override { return this; }
    void pack_propagate(const Value& flag = true) override;
    void grid_propagate(const Value& flag = true) override;
    bool _propagates() const;
    void grid_columnconfigure(const Value& index, const Options& options = {}) override;
    void grid_rowconfigure(const Value& index, const Options& options = {}) override;
    void _child_changed() override;
    static TrackMap _scaled_cfg(const TrackMap& cfg);
    std::vector<PackRecord> _slave_dicts();
    std::vector<GridCellRecord> _cell_dicts();
    Size _req() override;
    void _apply_rect(const std::shared_ptr<W>& child, std::int64_t x, std::int64_t y, std::int64_t w,
                     std::int64_t h);
    bool _is_layout_participant() const override { return true; }
    void _do_layout() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    static PackRecord pack_record(W& child);
    static GridCellRecord cell_record(W& child);
};

// The open windows, in creation order; a window adds itself when made and
// removes itself when destroyed.
std::vector<std::weak_ptr<W>>& TOPLEVELS();

// Layout participants waiting for a deferred layout, oldest first.
std::deque<std::weak_ptr<W>>& LAYOUT_QUEUE();
constexpr int LAYOUT_FLUSH_LIMIT = 50000;
void _schedule_layout(const std::shared_ptr<W>& participant);
void _schedule_layout(W* participant);
void _flush_layouts();

// Installs a new interface factor when it differs by 0.001 or more from K:
// rescales every window, then makes every live widget re-request, restyle,
// relayout and repaint. A pass that failed part way is retried by the next
// call even when the factor has not changed since.
void _set_scale(double new_k);

}  // namespace quenza::toolkit
