#pragma once

// Top-level windows. The classic window commands only record what they set
// until the window's first show, which the constructor queues for the next
// turn of the event loop: everything a handler sets before it returns to
// the loop is then applied together. Sizes and positions the commands take
// and report are design pixels.

#include "toolkit/images.h"
#include "toolkit/widget.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QObject;
class QTimer;

namespace quenza::toolkit {

class TopBase : public Container {
public:
    static const WidgetClass& klass();

    // `width` and `height` are not options of a window (std::invalid_argument):
    // its size is set with geometry.
    explicit TopBase(const std::shared_ptr<W>& master = nullptr, const Options& options = {});
    ~TopBase() override;

    // Recorded requests, read by the first show and the scale change.
    std::string _title;
    std::optional<std::pair<std::int64_t, std::int64_t>> _size;
    std::optional<std::pair<std::int64_t, std::int64_t>> _pos;
    std::optional<std::pair<std::int64_t, std::int64_t>> _minsize;
    std::pair<bool, bool> _resizable{true, true};
    bool _topmost = false;
    bool _modal = false;
    bool _withdrawn = false;
    bool _want_max = false;
    std::map<std::string, Callback> _protocols;
    bool _shown_once = false;

    // --- window commands
    std::string title() const { return _title; }
    void title(const Value& text);
    // "WxH+X+Y" of the client area, design pixels.
    std::string geometry() const;
    // "WxH", "WxH+X+Y" (either sign) or "+X+Y"; anything else stores nothing.
    void geometry(const Value& spec);
    void resizable(const Value& width = Value(), const Value& height = Value());
    void minsize(const Value& width = Value(), const Value& height = Value());
    void protocol(const std::string& name, Callback func = {});
    void transient(const Value& master = Value()) { (void)master; }
    void grab_set();
    void grab_release() { _modal = false; }
    // "-topmost" or "-zoomed" followed by a flag; anything else is ignored.
    void attributes(const List& values = {});
    void iconbitmap(const Value& path = Value(), const Options& ignored = {});
    void iconphoto(const Value& default_, const std::vector<std::shared_ptr<PhotoImage>>& photos);
    // "withdrawn", "iconic", "zoomed" or "normal".
    std::string state() const;
    void state(const Value& newstate);
    void withdraw();
    void deiconify();
    void lift() override;
    std::int64_t winfo_screenheight() const;

    // Real pixels: a fixed size when neither direction may be resized.
    void _appliquer_taille(std::int64_t w, std::int64_t h);
    void _first_show();
    void _appliquer_titre() override;
    void _on_scale(double old_k, double new_k) override;
    void _on_opt(const std::string& key, const Value& value) override;
    void _mark_dead() override;
    void destroy() override;

    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void moveEvent();

    // Joins the window list and queues the first show; run by W::make.
    void _after_create() override;

protected:
    // Whether the constructor queues the first show (false for the main window).
    virtual bool _autoshow() const { return true; }

private:
    QPointer<QObject> move_watch_;
};

// The application's secondary windows and dialogs.
class KitToplevel : public TopBase {
public:
    using TopBase::TopBase;
};

// Where the main window reads the device-pixel ratio it follows: its own
// while it is visible, the primary screen's otherwise. Tests replace it.
struct DprProbe {
    std::function<double(QWidget* window)> window_ratio;
    std::function<double()> primary_ratio;
};
void set_dpr_probe(std::optional<DprProbe> probe);

// The main window: hidden until mainloop, its destroy ends the event loop,
// and it follows the screen's scale every 700 ms.
class KitRoot : public TopBase {
public:
    static constexpr int SCALE_POLL_MS = 700;

    explicit KitRoot(const Options& options = {});

    void mainloop(const Value& n = 0);
    void destroy() override;
    void _check_scale();
    QTimer* _scale_timer() const { return scale_timer_; }

    void _after_create() override;

protected:
    bool _autoshow() const override { return false; }

private:
    QPointer<QTimer> scale_timer_;
};

// Where a window centred on its master goes: centred on the master's
// rectangle (halves rounded toward minus infinity), then kept inside the
// available area of the master's screen; a window larger than that area
// keeps its top-left corner on it. All real pixels.
QPoint centred_on_master(const QRect& master, QSize size, const QRect& available);

// The caption and caption-text colours of the title bar for a background,
// as COLORREF values; none for both when there is no background colour.
struct TitleColours {
    std::optional<std::int64_t> caption;
    std::optional<std::int64_t> text;
};
TitleColours title_colours(const Value& fg_color);

}  // namespace quenza::toolkit
