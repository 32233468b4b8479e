/*
 * Runs the widget tree on top of Qt: events, options, geometry management, destruction and scale
 * changes. A Host passes Qt events to the W it owns, while masters list their children through
 * weak pointers. pack, grid and place record a child in its master's container and report the
 * change; _child_changed climbs the containers and queues layouts, and _flush_layouts later turns
 * the sizes from _req into Qt geometries. The queue, the window list and the factor K are shared
 * by all widgets. _attach has to follow construction, once a shared_ptr owns the widget.
 */
#include "toolkit/widget.h"

#include "toolkit/diag.h"
#include "toolkit/variables.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quenza::toolkit {

namespace {

// Truncates toward zero, so -2.7 gives -2 where a floor would give -3.
std::int64_t trunc_int(double v) { return static_cast<std::int64_t>(std::trunc(v)); }

// Expired entries go out along with w, so the lists shed freed widgets whenever one is removed.
void remove_from(std::vector<std::weak_ptr<W>>& list, const W* w) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::weak_ptr<W>& p) {
                                  auto s = p.lock();
                                  return !s || s.get() == w;
                              }),
               list.end());
}

// Strong handles in list order. Callers loop over this copy, so code that runs meanwhile may edit
// the list or drop a widget without upsetting the loop.
std::vector<std::shared_ptr<W>> live(const std::vector<std::weak_ptr<W>>& list) {
    std::vector<std::shared_ptr<W>> out;
    out.reserve(list.size());
    for (const auto& p : list) {
        if (auto s = p.lock()) {
            out.push_back(std::move(s));
        }
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- Host

Host::Host(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

// The widget is told first, while the Host still holds it, so that it can let go of the Qt object
// before its own possible destruction.
Host::~Host() {
    if (owner_) {
        owner_->_host_gone();
    }
    // Releasing the last handle may free the widget; it must not touch Qt.
    owner_.reset();
}

// keep holds the widget for the whole handler, which may itself destroy it or drop the last other
// handle. Before _attach there is no owner and QWidget's own handling applies. call_logged stands
// between the handler and Qt's event dispatch, so a failing handler is logged there.
#define QUENZA_FORWARD(Method, Type)                  \
    void Host::Method(Type* e) {                      \
        std::shared_ptr<W> keep = owner_;             \
        if (!keep) {                                  \
            QWidget::Method(e);                       \
            return;                                   \
        }                                             \
        call_logged([&] { keep->Method(e); });        \
    }

QUENZA_FORWARD(resizeEvent, QResizeEvent)
QUENZA_FORWARD(paintEvent, QPaintEvent)
QUENZA_FORWARD(enterEvent, QEnterEvent)
QUENZA_FORWARD(leaveEvent, QEvent)
QUENZA_FORWARD(mousePressEvent, QMouseEvent)
QUENZA_FORWARD(mouseReleaseEvent, QMouseEvent)
QUENZA_FORWARD(mouseMoveEvent, QMouseEvent)
QUENZA_FORWARD(mouseDoubleClickEvent, QMouseEvent)
QUENZA_FORWARD(wheelEvent, QWheelEvent)
QUENZA_FORWARD(keyPressEvent, QKeyEvent)
QUENZA_FORWARD(keyReleaseEvent, QKeyEvent)
QUENZA_FORWARD(focusInEvent, QFocusEvent)
QUENZA_FORWARD(focusOutEvent, QFocusEvent)
QUENZA_FORWARD(showEvent, QShowEvent)
QUENZA_FORWARD(hideEvent, QHideEvent)
QUENZA_FORWARD(closeEvent, QCloseEvent)
QUENZA_FORWARD(changeEvent, QEvent)
#undef QUENZA_FORWARD

#define QUENZA_DEFAULT(Method, Type)     \
    void W::Method(Type* e) {            \
        if (host_) {                     \
            host_->base_##Method(e);     \
        }                                \
    }

// resize, enter, leave, press and focus also fire their sequences: they are
// defined with the bindings.
QUENZA_DEFAULT(paintEvent, QPaintEvent)
QUENZA_DEFAULT(mouseReleaseEvent, QMouseEvent)
QUENZA_DEFAULT(mouseMoveEvent, QMouseEvent)
QUENZA_DEFAULT(mouseDoubleClickEvent, QMouseEvent)
QUENZA_DEFAULT(wheelEvent, QWheelEvent)
QUENZA_DEFAULT(keyPressEvent, QKeyEvent)
QUENZA_DEFAULT(keyReleaseEvent, QKeyEvent)
QUENZA_DEFAULT(showEvent, QShowEvent)
QUENZA_DEFAULT(hideEvent, QHideEvent)
QUENZA_DEFAULT(closeEvent, QCloseEvent)
QUENZA_DEFAULT(changeEvent, QEvent)
#undef QUENZA_DEFAULT

// ---------------------------------------------------------------- W

const WidgetClass& W::base_class() {
    // One default-constructed class shared by all callers; being static, it outlives the widgets
    // that keep its address.
    static const WidgetClass cls;
    return cls;
}

// cls is kept by address, so the WidgetClass must outlive the widget. Neither the Host nor the
// master knows the widget yet when this returns; _attach links them.
W::W(const std::shared_ptr<W>& master_widget, const WidgetClass& cls, const Value& width, const Value& height,
     const Options& options)
    : cls_(&cls) {
    // Sizes are converted first: a bad one fails before any Qt object exists.
    // A size among the options is the widget's size too, applied after the
    // positional one as a configure right after creation would: builders
    // pass sizes both ways, and one left in the options would be lost.
    std::int64_t cw = width.is_none() ? cls.def_w : width.to_int();
    std::int64_t ch = height.is_none() ? cls.def_h : height.to_int();
    // An option holding none throws here, unlike a positional size of none, which takes the class
    // default. When a name is repeated the last one wins.
    for (const auto& [k, v] : options) {
        if (k == "width") {
            cw = v.to_int();
        } else if (k == "height") {
            ch = v.to_int();
        }
    }
    QWidget* parent = nullptr;
    if (master_widget) {
        // The Qt parent is the master's content widget, which need not be the master itself;
        // without one the Host has no parent.
        W* content = master_widget->_content();
        parent = content ? content->qw() : nullptr;
    }
    if (cls.wflags) {
        host_ = new Host(parent, *cls.wflags);
    } else {
        host_ = new Host(parent, Qt::WindowFlags());
        // A native child must never turn its ancestors into native windows.
        host_->setAttribute(Qt::WA_DontCreateNativeAncestors, true);
    }
    master = master_widget;
    _cw = cw;
    _ch = ch;
    // Class defaults go in first so that the given options replace them. Sizes among the options
    // stay out of _o because _cw and _ch hold them, and cget reads them from there.
    for (const auto& [k, v] : cls.defaults) {
        _o[k] = v;
    }
    for (const auto& [k, v] : options) {
        if (k != "width" && k != "height") {
            _o[k] = v;
        }
    }
    // Hidden explicitly: Qt shows a parent's children along with it unless they were hidden, and a
    // child that no manager has taken must not appear.
    host_->hide();
}

W::~W() = default;

// Gives the Host its strong handle and enters the widget in its master's child list. The
// constructor cannot do this, since shared_from_this needs an existing owner. A second call does
// nothing, so the child is listed once.
void W::_attach() {
    if (attached_) {
        return;
    }
    attached_ = true;
    if (host_) {
        host_->set_owner(shared_from_this());
    }
    if (auto m = master.lock()) {
        if (W* cm = m->_cm()) {
            cm->_kit_children.push_back(weak_from_this());
        }
    }
}

void W::_check_alive() const {
    if (!_alive) {
        throw KitError("bad window path name");
    }
}

// The larger of the configured size and the content's natural size, in real pixels: with S(_cw) =
// 150 and a natural width of 162.8 the request is 162 wide. The result is cached until
// _invalidate, a child change or a scale change clears it.
Size W::_req() {
    if (!_req_cache) {
        auto [nw, nh] = _natural();
        _req_cache = Size{std::max(S(static_cast<double>(_cw)), trunc_int(nw)),
                          std::max(S(static_cast<double>(_ch)), trunc_int(nh))};
    }
    return *_req_cache;
}

// Recomputes the request and bothers the master only if it changed: a new colour ends as a
// repaint, a longer text as a relayout. With no earlier request to compare against, the change is
// assumed to matter and the master is told.
void W::_invalidate() {
    std::optional<Size> old = _req_cache;
    _req_cache.reset();
    if (_alive && old) {
        if (_req() == *old) {
            if (host_) {
                host_->update();
            }
            return;
        }
    }
    // An unmanaged widget takes no room in its master, so its size is nobody else's concern.
    if (auto m = master.lock(); m && _managed) {
        if (W* cm = m->_cm()) {
            cm->_child_changed();
        }
    }
    if (host_) {
        host_->update();
    }
}

void W::configure(const Options& options) {
    _check_alive();
    // Sizes are converted before anything is stored, so a bad one leaves the
    // widget as it was instead of half configured.
    std::vector<std::optional<std::int64_t>> sizes;
    // sizes runs parallel to options, with an empty entry for each option that is not a size, so
    // the second loop can use the same index.
    for (const auto& [k, v] : options) {
        sizes.push_back((k == "width" || k == "height") ? std::optional<std::int64_t>(v.to_int()) : std::nullopt);
    }
    bool restyle = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const auto& [k, v] = options[i];
        if (k == "width") {
            _cw = *sizes[i];
        } else if (k == "height") {
            _ch = *sizes[i];
        } else {
            // The value is stored before _on_opt runs, so the handler already finds it in _o.
            _o[k] = v;
            _on_opt(k, v);
            if (std::find(cls_->style_keys.begin(), cls_->style_keys.end(), k) != cls_->style_keys.end()) {
                restyle = true;
            }
        }
    }
    // The restyle waits for the end of the loop: several style options in one call cost one
    // refresh, and it sees all of them.
    if (restyle) {
        _refresh_style();
    }
    _invalidate();
}

// Sizes come back as the configured design pixels, not as the size on screen, which winfo_width
// and winfo_height give. An unknown name yields none instead of failing.
Value W::cget(const std::string& key) const {
    if (key == "width") {
        return Value(static_cast<long long>(_cw));
    }
    if (key == "height") {
        return Value(static_cast<long long>(_ch));
    }
    auto it = _o.find(key);
    return it == _o.end() ? Value() : it->second;
}

// Clears the widget from all three lists, so it can change manager without being laid out twice.
// _gm and _gopt are left in place; grid relies on them to resume from the earlier cell.
void W::_unmanage() {
    auto m = master.lock();
    if (!m) {
        return;
    }
    if (auto* c = dynamic_cast<Container*>(m->_cm())) {
        remove_from(c->_pk, this);
        remove_from(c->_gr, this);
        remove_from(c->_pl, this);
    }
    _managed = false;
}

// The weak pointer alone is not enough: a destroyed widget can still be held by someone, so the
// hook also asks for _alive. Var::set drops the hook once either test fails.
void bind_variable_hook(Var& var, W& widget, std::function<void()> hook) {
    std::weak_ptr<W> weak = widget.weak_from_this();
    var.add_hook(std::move(hook), weak, [weak] {
        auto w = weak.lock();
        return w && w->_alive;
    });
}

// Stricter than truthy, for which any non-empty text is true: "0", "no" and "false" mean no
// expansion here. The comparison is exact, with no trimming or change of case.
bool pack_expand_value(const Value& v) {
    if (!v.truthy()) {
        return false;
    }
    if (const std::string* s = v.get_if<std::string>()) {
        return !(*s == "0" || *s == "no" || *s == "false");
    }
    return true;
}

namespace {

// Null when there is no master or its managing widget is not a Container. The geometry calls then
// still store their options, but no list takes the child.
Container* master_container(W& w) {
    auto m = w.master.lock();
    return m ? dynamic_cast<Container*>(m->_cm()) : nullptr;
}

// A child whose master lost its Qt object has no Qt parent: showing it would
// open it as a stray window of its own.
bool may_show(W& w) {
    QWidget* q = w.qw();
    return q && (q->parentWidget() || w.cls().wflags || w.master.expired());
}

void show_qt(W& w) {
    if (may_show(w)) {
        w.qw()->show();
    }
}

void tell_master(W& w) {
    if (auto m = w.master.lock()) {
        if (W* cm = m->_cm()) {
            cm->_child_changed();
        }
    }
}

}  // namespace

// Starts from the defaults at each call, so packing again forgets earlier options, unlike grid.
// Unknown option names are ignored. The place in _pk matters: it is the order in which the packer
// receives the children.
void W::pack(const Options& options) {
    _check_alive();
    // Every option is read before the widget leaves its list: a bad pad
    // value fails the call and changes nothing.
    OptionMap map = {{"side", "top"},     {"fill", "none"},   {"expand", false}, {"padx", List{0, 0}},
                     {"pady", List{0, 0}}, {"anchor", "center"}, {"ipadx", 0},      {"ipady", 0}};
    std::shared_ptr<W> before, after;
    for (const auto& [k, v] : options) {
        if (k == "before" || k == "after") {
            // A sibling given as anything but a widget counts as not given, and the child goes to
            // the end of the list.
            const auto* sib = v.get_if<std::shared_ptr<W>>();
            (k == "before" ? before : after) = sib ? *sib : nullptr;
        } else if (k == "padx" || k == "pady") {
            auto [a, b] = _pad2(v);
            map[k] = List{static_cast<long long>(a), static_cast<long long>(b)};
        } else if (k == "expand") {
            map[k] = pack_expand_value(v);
        } else if (map.count(k)) {
            map[k] = v;
        }
    }
    _unmanage();
    _gm = "pack";
    _gopt = std::move(map);
    _managed = true;
    if (Container* c = master_container(*this)) {
        auto& pk = c->_pk;
        // Finds a sibling in this container's list. A null one, the widget itself or a widget
        // packed elsewhere gives end(), which leads to the plain append.
        auto pos = [&](const std::shared_ptr<W>& s) {
            return std::find_if(pk.begin(), pk.end(), [&](const std::weak_ptr<W>& p) {
                return s && s.get() != this && p.lock() == s;
            });
        };
        // before is tried ahead of after. With A, B, C packed, D before B gives A, D, B, C, and D
        // after B gives A, B, D, C.
        if (auto it = pos(before); before && it != pk.end()) {
            pk.insert(it, weak_from_this());
        } else if (auto it2 = pos(after); after && it2 != pk.end()) {
            pk.insert(it2 + 1, weak_from_this());
        } else {
            pk.push_back(weak_from_this());
        }
    }
    show_qt(*this);
    tell_master(*this);
}

// Calling grid again keeps what was set earlier: after row 2, column 1, a call with sticky alone
// leaves the widget in that cell. This also holds after pack_forget, which keeps the options, but
// not once pack or place has replaced them.
void W::grid(const Options& options) {
    _check_alive();
    OptionMap map;
    if (_gm == "grid") {
        map = _gopt;
    }
    const OptionMap defaults = {{"row", 0},        {"column", 0},        {"rowspan", 1},       {"columnspan", 1},
                                {"sticky", ""},    {"padx", List{0, 0}}, {"pady", List{0, 0}}};
    for (const auto& [k, v] : defaults) {
        // emplace leaves existing keys alone, so defaults fill the gaps without overwriting the
        // earlier options.
        map.emplace(k, v);
    }
    for (const auto& [k, v] : options) {
        if (k == "padx" || k == "pady") {
            auto [a, b] = _pad2(v);
            map[k] = List{static_cast<long long>(a), static_cast<long long>(b)};
        } else if (map.count(k)) {
            map[k] = v;
        }
    }
    _unmanage();
    _gm = "grid";
    _gopt = std::move(map);
    _managed = true;
    if (Container* c = master_container(*this)) {
        c->_gr.push_back(weak_from_this());
    }
    show_qt(*this);
    tell_master(*this);
}

// Values are stored unconverted and read by _do_layout at each pass. The relative options default
// to none rather than 0 because a relwidth of 0 would be a real width.
void W::place(const Options& options) {
    _check_alive();
    OptionMap map = {{"x", 0},           {"y", 0},           {"relx", Value()},  {"rely", Value()},     {"relwidth", Value()},
                     {"relheight", Value()}, {"width", Value()}, {"height", Value()}, {"anchor", "nw"}};
    for (const auto& [k, v] : options) {
        if (map.count(k)) {
            map[k] = v;
        }
    }
    _unmanage();
    _gm = "place";
    _gopt = std::move(map);
    _managed = true;
    if (Container* c = master_container(*this)) {
        c->_pl.push_back(weak_from_this());
    }
    show_qt(*this);
    tell_master(*this);
}

// Works for grid and place too, since _unmanage clears all three lists. On a destroyed widget it
// does nothing, where the calls that manage a widget throw.
void W::pack_forget() {
    if (!_alive) {
        return;
    }
    _unmanage();
    if (host_) {
        host_->hide();
    }
    tell_master(*this);
}

void W::lift() {
    if (host_) {
        host_->raise();
    }
}

void W::lower() {
    if (host_) {
        host_->lower();
    }
}

// Design pixels, or 1 once the widget is dead or its Qt object gone, so callers that divide by the
// size do not meet a zero from that case.
std::int64_t W::winfo_width() const {
    if (!_alive || !host_) {
        return 1;
    }
    return D(host_->width());
}

std::int64_t W::winfo_height() const {
    if (!_alive || !host_) {
        return 1;
    }
    return D(host_->height());
}

std::int64_t W::winfo_rootx() const { return host_ ? D(host_->mapToGlobal(QPoint(0, 0)).x()) : 0; }

std::int64_t W::winfo_rooty() const { return host_ ? D(host_->mapToGlobal(QPoint(0, 0)).y()) : 0; }

// Reads the list of the managing widget, where _attach registers children, and leaves out those
// already marked dead but not yet freed.
std::vector<std::shared_ptr<W>> W::winfo_children() {
    std::vector<std::shared_ptr<W>> out;
    W* cm = _cm();
    for (auto& c : live(cm ? cm->_kit_children : _kit_children)) {
        if (c->_alive) {
            out.push_back(c);
        }
    }
    return out;
}

// Runs the queued layouts at once, for callers that need sizes before returning to the event loop.
// A flush already armed then finds whatever was queued since, possibly nothing.
void W::update_idletasks() { _flush_layouts(); }

// Marks the descendants in the same call. Their Qt objects go later with the parent's, and in
// between the flag keeps layouts and variable hooks away from them.
void W::_mark_dead() {
    _alive = false;
    for (auto& c : live(_kit_children)) {
        c->_mark_dead();
    }
}

// Leaves the geometry lists first, then marks the subtree dead, then leaves the master's child
// list. A second call returns at once.
void W::destroy() {
    if (!_alive) {
        return;
    }
    auto m = master.lock();
    try {
        _unmanage();
    } catch (...) {
    }
    _mark_dead();
    if (m) {
        if (W* cm = m->_cm()) {
            remove_from(cm->_kit_children, this);
        }
    }
    if (host_) {
        host_->hide();
        // Deletion waits for the event loop because destroy may be running inside one of this
        // widget's own event handlers, a button closing its dialog for instance.
        host_->deleteLater();
    }
    // A master that is itself being destroyed is marked dead already and needs no new layout.
    if (m && m->_alive) {
        if (W* cm = m->_cm()) {
            cm->_child_changed();
        }
    }
}

// ---------------------------------------------------------------- Container

Container::Container(const std::shared_ptr<W>& master_widget, const WidgetClass& cls, const Value& width,
                     const Value& height, const Options& options)
    : W(master_widget, cls, width, height, options) {
    _init_container();
}

void Container::_init_container() {
    _pk.clear();
    _gr.clear();
    _pl.clear();
    _gcols.clear();
    _grows.clear();
    _prop_pack = true;
    _prop_grid = true;
}

void Container::pack_propagate(const Value& flag) {
    _prop_pack = flag.truthy();
    _child_changed();
}

void Container::grid_propagate(const Value& flag) {
    _prop_grid = flag.truthy();
    _child_changed();
}

// Packed children decide before gridded ones; placed children have no say. With neither, the
// answer is true, so that a container losing its last child still reports upward that its request
// has changed.
bool Container::_propagates() const {
    if (!live(_pk).empty()) {
        return _prop_pack;
    }
    if (!live(_gr).empty()) {
        return _prop_grid;
    }
    return true;
}

namespace {

// Merges into the track's settings: a weight set earlier survives a later call giving minsize
// alone. The index is converted first, so a bad one creates no entry.
void configure_track(TrackMap& map, const Value& index, const Options& options) {
    std::int64_t i = index.to_int();
    TrackConfig& tc = map[i];
    for (const auto& [k, v] : options) {
        if (k == "weight") {
            tc.weight = v;
        } else if (k == "uniform") {
            tc.uniform = v;
        } else if (k == "minsize") {
            tc.minsize = v;
        }
    }
}

}  // namespace

void Container::grid_columnconfigure(const Value& index, const Options& options) {
    configure_track(_gcols, index, options);
    _child_changed();
}

void Container::grid_rowconfigure(const Value& index, const Options& options) {
    configure_track(_grows, index, options);
    _child_changed();
}

// Drops the cached request, queues a layout here and climbs to the master. The climb stops at a
// container that does not propagate, whose request ignores its children, and at an unmanaged one,
// which takes no room in its master.
void Container::_child_changed() {
    _req_cache.reset();
    _schedule_layout(this);
    if (_propagates() && _managed) {
        if (auto m = master.lock()) {
            if (W* cm = m->_cm()) {
                cm->_child_changed();
            }
        }
    }
}

// Scales a copy, since the stored minsize must stay in design pixels to be right after the next
// change of K. Weights and uniform groups are not lengths and pass unchanged.
TrackMap Container::_scaled_cfg(const TrackMap& cfg) {
    TrackMap out;
    for (const auto& [i, tc] : cfg) {
        TrackConfig copy = tc;
        if (copy.minsize && !copy.minsize->is_none()) {
            copy.minsize = Value(static_cast<long long>(S(copy.minsize->to_double())));
        }
        out.emplace(i, std::move(copy));
    }
    return out;
}

namespace {

std::pair<std::int64_t, std::int64_t> pad_pair(const OptionMap& o, const std::string& key) {
    auto it = o.find(key);
    if (it == o.end()) {
        return {0, 0};
    }
    return _pad2(it->second);
}

// An absent key reads as none, so callers treat missing and none alike. The reference points into
// the map or to the static none and must not outlive the map.
const Value& opt(const OptionMap& o, const std::string& key) {
    static const Value none;
    auto it = o.find(key);
    return it == o.end() ? none : it->second;
}

}  // namespace

// Turns a child's stored options and request into what the packer works on, all lengths in real
// pixels. Calling _req here may in turn compute the requests of a whole nested container.
PackRecord Container::pack_record(W& child) {
    const OptionMap& o = child._gopt;
    Size req = child._req();
    PackRecord r;
    const Value& ipadx = opt(o, "ipadx");
    const Value& ipady = opt(o, "ipady");
    // Twice the scaled pad, not the scaled double pad.
    r.rw = req.w + 2 * (ipadx.is_none() ? 0 : S(ipadx.to_double()));
    r.rh = req.h + 2 * (ipady.is_none() ? 0 : S(ipady.to_double()));
    r.side = opt(o, "side").to_text();
    std::string fill = opt(o, "fill").to_text();
    r.fillx = fill == "x" || fill == "both";
    r.filly = fill == "y" || fill == "both";
    // truthy suffices at this point: pack has already reduced the value to a bool with
    // pack_expand_value, so "0" arrives as false.
    r.expand = opt(o, "expand").truthy();
    auto [px1, px2] = pad_pair(o, "padx");
    auto [py1, py2] = pad_pair(o, "pady");
    r.px1 = S(static_cast<double>(px1));
    r.px2 = S(static_cast<double>(px2));
    r.py1 = S(static_cast<double>(py1));
    r.py2 = S(static_cast<double>(py2));
    r.anchor = opt(o, "anchor").to_text();
    return r;
}

GridCellRecord Container::cell_record(W& child) {
    const OptionMap& o = child._gopt;
    Size req = child._req();
    GridCellRecord r;
    auto int_or = [&](const char* key, std::int64_t dflt) {
        const Value& v = opt(o, key);
        return v.is_none() ? dflt : v.to_int();
    };
    r.r = int_or("row", 0);
    r.c = int_or("column", 0);
    // A span of 0 or less is read as 1, so each child covers at least one cell.
    r.rs = std::max<std::int64_t>(1, int_or("rowspan", 1));
    r.cs = std::max<std::int64_t>(1, int_or("columnspan", 1));
    r.rw = req.w;
    r.rh = req.h;
    r.sticky = opt(o, "sticky").to_text();
    // Lower case lets "NSEW" and "nsew" mean the same to the grid code.
    std::transform(r.sticky.begin(), r.sticky.end(), r.sticky.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto [px1, px2] = pad_pair(o, "padx");
    auto [py1, py2] = pad_pair(o, "pady");
    r.px1 = S(static_cast<double>(px1));
    r.px2 = S(static_cast<double>(px2));
    r.py1 = S(static_cast<double>(py1));
    r.py2 = S(static_cast<double>(py2));
    return r;
}

std::vector<PackRecord> Container::_slave_dicts() {
    std::vector<PackRecord> out;
    for (auto& c : live(_pk)) {
        out.push_back(pack_record(*c));
    }
    return out;
}

std::vector<GridCellRecord> Container::_cell_dicts() {
    std::vector<GridCellRecord> out;
    for (auto& c : live(_gr)) {
        out.push_back(cell_record(*c));
    }
    return out;
}

// A propagating container takes the size its children need, even when that is smaller than its own
// width and height, whereas W::_req takes the larger. The configured size counts when propagation
// is off or nothing is packed or gridded; placed children add nothing.
Size Container::_req() {
    if (_req_cache) {
        return *_req_cache;
    }
    Size s{S(static_cast<double>(_cw)), S(static_cast<double>(_ch))};
    if (_propagates()) {
        if (!live(_pk).empty()) {
            s = _pack_natural(_slave_dicts());
        } else if (!live(_gr).empty()) {
            s = _grid_natural(_cell_dicts(), _scaled_cfg(_gcols), _scaled_cfg(_grows));
        }
    }
    _req_cache = s;
    return s;
}

// Moves a child and queues its own layout, but only when the rectangle differs. A layout pass that
// changes nothing therefore stops here instead of running down the whole tree.
void Container::_apply_rect(const std::shared_ptr<W>& child, std::int64_t x, std::int64_t y, std::int64_t w,
                            std::int64_t h) {
    if (!child || !child->_alive) {
        return;
    }
    QWidget* q = child->qw();
    if (!q) {
        return;  // Qt has already deleted it
    }
    auto clamp_int = [](std::int64_t v) {
        // Limits coordinates to plus or minus 16777216, so the narrowing from 64 bits cannot wrap.
        return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 24), 1 << 24));
    };
    QRect target(clamp_int(x), clamp_int(y), clamp_int(w), clamp_int(h));
    if (q->geometry() != target) {
        q->setGeometry(target);
        if (child->_is_layout_participant()) {
            // Qt holds back the resize event of a hidden widget until it is shown, so the child's
            // layout is queued here rather than left to resizeEvent.
            _schedule_layout(child);
        }
    }
    // isHidden tells an explicitly hidden child from one merely waiting for its parent to be
    // shown; the first is brought up here if it is managed.
    if (child->_managed && q->isHidden() && may_show(*child)) {
        q->show();
    }
}

// Packed children, or gridded ones if none is packed, are laid out first; placed children follow
// in either case. If both kinds are present the gridded ones are not moved. All rectangles come
// from the container's current size in real pixels.
void Container::_do_layout() {
    if (!_alive) {
        return;
    }
    QWidget* q = qw();
    if (!q) {
        return;
    }
    const std::int64_t W_ = q->width();
    const std::int64_t H_ = q->height();
    auto packed = live(_pk);
    if (!packed.empty()) {
        std::vector<PackRecord> recs;
        for (auto& c : packed) {
            recs.push_back(pack_record(*c));
        }
        auto rects = _pack_layout(W_, H_, recs);
        // Rectangles are matched to children by index, so the records must be built in the order
        // of packed.
        for (std::size_t i = 0; i < packed.size() && i < rects.size(); ++i) {
            _apply_rect(packed[i], rects[i].x, rects[i].y, rects[i].w, rects[i].h);
        }
    } else if (auto gridded = live(_gr); !gridded.empty()) {
        std::vector<GridCellRecord> cells;
        for (auto& c : gridded) {
            cells.push_back(cell_record(*c));
        }
        auto rects = _grid_layout(W_, H_, cells, _scaled_cfg(_gcols), _scaled_cfg(_grows));
        for (std::size_t i = 0; i < gridded.size() && i < rects.size(); ++i) {
            _apply_rect(gridded[i], rects[i].x, rects[i].y, rects[i].w, rects[i].h);
        }
    }
    for (auto& child : live(_pl)) {
        const OptionMap& o = child->_gopt;
        Size req = child->_req();
        const Value& relw = opt(o, "relwidth");
        const Value& relh = opt(o, "relheight");
        const Value& width = opt(o, "width");
        const Value& height = opt(o, "height");
        // relwidth wins over width, and width over the request. The relative form is a fraction of
        // the container's real width and is not scaled again; width is in design pixels and is.
        std::int64_t w = !relw.is_none() ? trunc_int(relw.to_double() * static_cast<double>(W_))
                         : !width.is_none() ? S(width.to_double())
                                            : req.w;
        std::int64_t h = !relh.is_none() ? trunc_int(relh.to_double() * static_cast<double>(H_))
                         : !height.is_none() ? S(height.to_double())
                                             : req.h;
        const Value& relx = opt(o, "relx");
        const Value& rely = opt(o, "rely");
        // The absolute and relative parts add up. In a container 400 wide, an x scaling to 10 with
        // relx 0.5 gives 210; a child 100 wide with an anchor fraction of 0.5 then starts at 210 -
        // 50 = 160.
        double x = static_cast<double>(S(opt(o, "x").to_double())) +
                   (relx.is_none() ? 0.0 : relx.to_double() * static_cast<double>(W_));
        double y = static_cast<double>(S(opt(o, "y").to_double())) +
                   (rely.is_none() ? 0.0 : rely.to_double() * static_cast<double>(H_));
        x = std::trunc(x);
        y = std::trunc(y);
        // An anchor name that is not recognised counts as the top-left corner.
        AnchorFractions a = anchor_fractions(opt(o, "anchor").to_text()).value_or(AnchorFractions{0.0, 0.0});
        _apply_rect(child, trunc_int(x - static_cast<double>(w) * a.fx), trunc_int(y - static_cast<double>(h) * a.fy),
                    w, h);
    }
}

void Container::resizeEvent(QResizeEvent* e) {
    W::resizeEvent(e);
    // Fetched after the handlers have run, since one of them may have removed the Qt object.
    QWidget* q = qw();
    if (q && q->isVisible()) {
        // A visible container is laid out at once, so its children follow the window edge during a
        // resize. Clearing the flag beforehand lets a change made during this layout queue another
        // pass.
        _layout_pending = false;
        _do_layout();
    } else {
        _schedule_layout(this);
    }
}

// ---------------------------------------------------------------- queue

std::vector<std::weak_ptr<W>>& TOPLEVELS() {
    // Created at first use, so no order of static initialisation matters. Entries are weak: being
    // listed does not keep a window alive.
    static std::vector<std::weak_ptr<W>> list;
    return list;
}

std::deque<std::weak_ptr<W>>& LAYOUT_QUEUE() {
    static std::deque<std::weak_ptr<W>> queue;
    return queue;
}

namespace {

// Whether a zero-delay flush is already on its way. Tested instead of the
// queue being empty, so that entries a flush leaves behind never stop later
// schedules from arming one.
bool flush_armed = false;

// One zero-delay timer serves all schedules made before it fires. Without an application nothing
// is armed, and the queue waits for an explicit flush or a later schedule.
void arm_flush() {
    if (flush_armed || !QCoreApplication::instance()) {
        return;
    }
    flush_armed = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        // Lowered before the flush, so entries that outlast the limit can arm the next one.
        flush_armed = false;
        call_logged([] { _flush_layouts(); });
    });
}

}  // namespace

// The pending flag gives a widget a single place in the queue: ten children packed in one handler
// lead to one layout of their container.
void _schedule_layout(W* participant) {
    if (!participant || participant->_layout_pending || !participant->_alive) {
        return;
    }
    participant->_layout_pending = true;
    arm_flush();
    LAYOUT_QUEUE().push_back(participant->weak_from_this());
}

void _schedule_layout(const std::shared_ptr<W>& participant) { _schedule_layout(participant.get()); }

// Takes entries from the front while layouts add new ones at the back, so a nested container
// queued by its master is usually done in the same pass. The limit ends a pass in which layouts
// keep queueing each other.
void _flush_layouts() {
    auto& queue = LAYOUT_QUEUE();
    int guard = 0;
    while (!queue.empty() && guard < LAYOUT_FLUSH_LIMIT) {
        ++guard;
        std::shared_ptr<W> p = queue.front().lock();
        queue.pop_front();
        if (!p) {
            continue;
        }
        // Lowered before the layout runs, so a layout that changes its own container can queue it
        // again.
        p->_layout_pending = false;
        if (p->_alive) {
            // One failing layout is logged; the others still run.
            call_logged([&] { p->_do_layout(); });
        }
    }
    if (!queue.empty()) {
        _diag("File des mises en page : limite de %d atteinte, %d en attente reprises au prochain tour",
              {LAYOUT_FLUSH_LIMIT, static_cast<long long>(queue.size())});
        arm_flush();
    }
}

// ---------------------------------------------------------------- scale

namespace {

// What the last scale change left undone. _set_scale looks here when it is called with an
// unchanged factor.
struct ScaleRetry {
    // Windows whose rescale failed, with the factor they still stand at.
    std::vector<std::pair<std::weak_ptr<W>, double>> windows;
    // Set when any restyle failed. The retry then refreshes all widgets, since the failing ones
    // are not recorded.
    bool widgets = false;
    bool pending() const { return widgets || !windows.empty(); }
};

ScaleRetry& scale_retry() {
    static ScaleRetry r;
    return r;
}

// Rescales every window, or with only_failed just those left over. The earlier failures are moved
// out first, because the loop writes the new ones into the same list.
void rescale_windows(double old_k, double new_k, bool only_failed) {
    auto previous = std::move(scale_retry().windows);
    scale_retry().windows.clear();
    auto from_of = [&](const std::shared_ptr<W>& w) -> std::optional<double> {
        for (const auto& [p, k] : previous) {
            if (p.lock() == w) {
                return k;
            }
        }
        return std::nullopt;
    };
    std::vector<std::shared_ptr<W>> windows;
    if (only_failed) {
        for (const auto& [p, k] : previous) {
            if (auto w = p.lock()) {
                windows.push_back(w);
            }
        }
    } else {
        windows = live(TOPLEVELS());
    }
    for (auto& w : windows) {
        if (!w->_alive || !w->qw()) {
            continue;  // its Qt object is gone
        }
        // A window that failed going from 1.0 to 1.25 still stands at 1.0: if the factor then
        // becomes 1.5 it is rescaled from 1.0, while the others go from 1.25.
        double from = from_of(w).value_or(old_k);
        try {
            w->_on_scale(from, new_k);
        } catch (...) {
            _log_exc();
            // Keeps the factor the window started from, not new_k, so that the next try covers the
            // whole change.
            scale_retry().windows.push_back({w, from});
        }
    }
}

void refresh_widgets() {
    // Lowered before the loop, which raises it again on a failure; a clean pass thus ends the
    // retries.
    scale_retry().widgets = false;
    if (!QApplication::instance()) {
        return;
    }
    for (QWidget* qw : QApplication::allWidgets()) {
        auto* host = qobject_cast<Host*>(qw);
        if (!host) {
            continue;
        }
        std::shared_ptr<W> w = host->owner();
        if (!w || !w->_alive) {
            continue;
        }
        // Cached requests are real pixels worked out with the former K and would give the old
        // sizes to the layouts queued below.
        w->_req_cache.reset();
        try {
            w->_refresh_style();
        } catch (...) {
            // The widget still gets its relayout and repaint; the restyle is
            // tried again by the next poll.
            _log_exc();
            scale_retry().widgets = true;
        }
        if (w->_is_layout_participant()) {
            _schedule_layout(w);
        }
        qw->update();
    }
}

}  // namespace

// Applies a new scale factor to everything; a value that is not finite and positive is ignored.
// Repeated calls with the current factor are useful too, as they retry what failed.
void _set_scale(double new_k) {
    if (!std::isfinite(new_k) || new_k <= 0) {
        return;
    }
    const double old_k = K;
    // Differences under 0.001 count as no change: 1.2504 against 1.25 triggers no rescale, only
    // pending retries. Both arguments are then old_k, and each failed window supplies its own
    // starting factor.
    if (std::fabs(new_k - old_k) < 0.001) {
        if (scale_retry().pending()) {
            bool widgets = scale_retry().widgets;
            rescale_windows(old_k, old_k, true);
            if (widgets) {
                refresh_widgets();
            }
        }
        return;
    }
    // K changes before any window or widget is touched, so sizes and styles rebuilt from here on
    // use the new factor; the windows receive the old one as an argument.
    K = new_k;
    _diag("Échelle Windows modifiée : nouveau facteur interface %.3f", {new_k});
    rescale_windows(old_k, new_k, false);
    refresh_widgets();
}

}  // namespace quenza::toolkit
