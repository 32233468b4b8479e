/*
 * Runs the toolkit's windows from creation to destruction. Size, position, modality and the
 * topmost and maximized wishes are stored when set early, and _first_show applies them; it takes
 * effect once, started by a zero-delay timer, by deiconify or by mainloop. Stored sizes and
 * positions are design pixels, turned into real ones with S on the way to Qt and back with D. The
 * root window also polls the pixel ratio to keep the interface factor current, and ends the
 * application when it is destroyed.
 */
#include "toolkit/toplevel.h"

#include "platform/numeric.h"
#include "toolkit/appearance.h"
#include "toolkit/qapp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quenza::toolkit {

namespace {

// A sequence whose entry exists but is empty counts as unbound, so its key goes on to the base
// class.
bool has_binding(const W& w, const std::string& sequence) {
    auto it = w._binds.find(sequence);
    return it != w._binds.end() && !it->second.empty();
}

// Limits to half the int range, so that the sum of two such values, a position and a size for
// instance, still fits an int.
int to_qt_int(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min() / 2,
                                                     std::numeric_limits<int>::max() / 2));
}

// A decimal group of a geometry text; one too large for a coordinate is no
// match at all.
std::optional<std::int64_t> geometry_number(const QString& text) {
    bool ok = false;
    qlonglong v = text.toLongLong(&ok);
    // Two limits: toLongLong fails beyond 64 bits, and values past 2^30 = 1073741824 are refused
    // here.
    if (!ok || v > (1LL << 30) || v < -(1LL << 30)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(v);
}

// Hands the window's move events to it; the widget base forwards no moves.
class MoveWatch : public QObject {
public:
    // As a child of the host the watch is deleted with it; the weak pointer keeps it from holding
    // the window alive.
    MoveWatch(QObject* parent, std::weak_ptr<W> window) : QObject(parent), window_(std::move(window)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Move) {
            if (auto w = window_.lock()) {
                if (auto* top = dynamic_cast<TopBase*>(w.get())) {
                    call_logged([&] { top->moveEvent(); });
                }
            }
        }
        // False in all cases: the watch only listens, and the host still handles the event itself.
        return false;
    }

private:
    std::weak_ptr<W> window_;
};

std::optional<DprProbe>& dpr_probe() {
    static std::optional<DprProbe> probe;
    return probe;
}

}  // namespace

// ---------------------------------------------------------------- TopBase

const WidgetClass& TopBase::klass() {
    static const WidgetClass cls = [] {
        WidgetClass c;
        c.name = "TopBase";
        c.defaults = {{"fg_color", List{"#DBDBDB", "#2B2B2B"}}};
        // Makes the host a top-level window even when it has a parent widget.
        c.wflags = Qt::Window;
        return c;
    }();
    return cls;
}

namespace {

// The application object exists, and the interface factor is set, before
// anything of a window is sized.
const std::shared_ptr<W>& with_app(const std::shared_ptr<W>& master) {
    // Called while the arguments of the Container constructor are worked out, which is before any
    // base class code runs. The master passes through unchanged.
    _ensure_qapp();
    return master;
}

const Options& window_options(const Options& options) {
    // Refuses before the base is built, so no half-made window is left behind by the exception.
    for (const auto& [k, v] : options) {
        if (k == "width" || k == "height") {
            throw std::invalid_argument("a window takes no " + k + " option; its size is set with geometry");
        }
    }
    return options;
}

}  // namespace

TopBase::TopBase(const std::shared_ptr<W>& master_widget, const Options& options)
    : Container(with_app(master_widget), klass(), Value(200), Value(200), window_options(options)) {}

TopBase::~TopBase() = default;

void TopBase::_after_create() {
    // The list holds weak pointers and owns no window; _mark_dead takes the entry out again.
    TOPLEVELS().push_back(weak_from_this());
    if (Host* h = host()) {
        auto* watch = new MoveWatch(h, weak_from_this());
        h->installEventFilter(watch);
        move_watch_ = watch;
    }
    if (_autoshow() && host()) {
        std::weak_ptr<W> weak = weak_from_this();
        // The host as context: a window deleted meanwhile gets no call.
        QTimer::singleShot(0, host(), [weak] {
            auto w = weak.lock();
            auto* top = w ? dynamic_cast<TopBase*>(w.get()) : nullptr;
            if (!top) {
                return;
            }
            try {
                top->_first_show();
            } catch (...) {
                // A window that fails its first show never appears: say why.
                _report_callback_exception();
            }
        });
    }
}

void TopBase::title(const Value& text) {
    _title = text.to_text();
    if (host()) {
        host()->setWindowTitle(QString::fromStdString(_title));
    }
}

std::string TopBase::geometry() const {
    QRect g = host() ? host()->QWidget::geometry() : QRect();
    auto coord = [](std::int64_t v) { return "+" + std::to_string(v); };
    return std::to_string(D(g.width())) + "x" + std::to_string(D(g.height())) + coord(D(g.x())) + coord(D(g.y()));
}

// "800x600+100+50" sets size and position, "800x600" the size alone and "+100+50" the position
// alone; the part not named keeps its stored value. A text of another form changes nothing stored.
// A minus sign gives a negative coordinate: "-10" lies left of the origin.
void TopBase::geometry(const Value& spec) {
    static const QRegularExpression full(QStringLiteral("^\\s*(\\d+)x(\\d+)(?:([+-]\\d+)([+-]\\d+))?\\s*$"));
    static const QRegularExpression pos_only(QStringLiteral("^\\s*([+-]\\d+)([+-]\\d+)\\s*$"));
    const QString text = QString::fromStdString(spec.to_text());
    if (auto m = full.match(text); m.hasMatch()) {
        auto w = geometry_number(m.captured(1));
        auto h = geometry_number(m.captured(2));
        std::optional<std::int64_t> x, y;
        const bool has_pos = m.capturedLength(3) > 0;
        if (has_pos) {
            x = geometry_number(m.captured(3));
            y = geometry_number(m.captured(4));
        }
        // All or nothing: one number out of range drops the whole text, including a size that
        // would have been usable.
        if (w && h && (!has_pos || (x && y))) {
            _size = std::make_pair(*w, *h);
            if (has_pos) {
                _pos = std::make_pair(*x, *y);
            }
        }
    } else if (auto p = pos_only.match(text); p.hasMatch()) {
        auto x = geometry_number(p.captured(1));
        auto y = geometry_number(p.captured(2));
        if (x && y) {
            _pos = std::make_pair(*x, *y);
        }
    }
    // Before the first show the values are only stored, and _first_show applies them. Afterwards
    // they take effect at once.
    if (_shown_once && host()) {
        if (_size) {
            _appliquer_taille(S(static_cast<double>(_size->first)), S(static_cast<double>(_size->second)));
        }
        if (_pos) {
            host()->move(to_qt_int(S(static_cast<double>(_pos->first))), to_qt_int(S(static_cast<double>(_pos->second))));
        }
    }
}

void TopBase::_appliquer_taille(std::int64_t w, std::int64_t h) {
    Host* q = host();
    if (!q) {
        return;
    }
    // A window locked in both directions has equal minimum and maximum sizes, which a plain resize
    // could not get past, so its size is set by fixing it anew.
    if (!_resizable.first && !_resizable.second) {
        q->setFixedSize(to_qt_int(w), to_qt_int(h));
    } else {
        q->resize(to_qt_int(w), to_qt_int(h));
    }
}

void TopBase::resizable(const Value& width, const Value& height) {
    _resizable = {width.truthy(), height.truthy()};
    // Freezes a window already shown at its present size. Earlier than that the flags are enough,
    // as _first_show sizes through _appliquer_taille.
    if (_shown_once && !_resizable.first && !_resizable.second && host()) {
        host()->setFixedSize(host()->size());
    }
}

void TopBase::minsize(const Value& width, const Value& height) {
    // None for the width leaves the present minimum alone, whatever the height says.
    if (width.is_none()) {
        return;
    }
    // Both converted before anything is stored.
    const std::int64_t w = width.to_int();
    const std::int64_t h = height.to_int();
    _minsize = std::make_pair(w, h);
    if (host()) {
        host()->setMinimumSize(to_qt_int(S(static_cast<double>(w))), to_qt_int(S(static_cast<double>(h))));
    }
}

void TopBase::protocol(const std::string& name, Callback func) {
    // An empty callback is ignored, so a handler set earlier stays in force.
    if (func) {
        _protocols[name] = std::move(func);
    }
}

void TopBase::grab_set() {
    _modal = true;
    if (_shown_once && host()) {
        host()->setWindowModality(Qt::ApplicationModal);
    }
}

void TopBase::attributes(const List& values) {
    // Reads one name and its value; further entries are ignored. Both flags are only stored here,
    // for _first_show and, with "-zoomed", also for deiconify.
    if (values.size() < 2 || !values[0].is_text()) {
        return;
    }
    const std::string& name = *values[0].get_if<std::string>();
    if (name == "-topmost") {
        _topmost = values[1].truthy();
    } else if (name == "-zoomed") {
        _want_max = values[1].truthy();
    }
}

void TopBase::iconbitmap(const Value& path, const Options&) {
    if (!path.truthy() || !host()) {
        return;
    }
    host()->setWindowIcon(QIcon(QString::fromStdString(path.to_text())));
}

void TopBase::iconphoto(const Value&, const std::vector<std::shared_ptr<PhotoImage>>& photos) {
    // The first photo that carries an image becomes the icon. Empty ones are skipped and later
    // ones are not looked at.
    for (const auto& photo : photos) {
        if (!photo || !photo->pil) {
            continue;
        }
        if (host()) {
            host()->setWindowIcon(QIcon(QPixmap::fromImage(_pil_to_qimage(*photo->pil))));
        }
        return;
    }
}

std::string TopBase::state() const {
    Host* q = host();
    // A window that has not been shown yet also reports "withdrawn", since it is not visible.
    if (_withdrawn || !q || !q->isVisible()) {
        return "withdrawn";
    }
    // Tested before maximized, because a Qt window can carry both states at once and the minimized
    // one is what the user sees.
    if (q->isMinimized()) {
        return "iconic";
    }
    return q->isMaximized() ? "zoomed" : "normal";
}

void TopBase::state(const Value& newstate) {
    const std::string s = newstate.to_text();
    Host* q = host();
    if (s == "zoomed") {
        // The wish is kept even for a hidden window, so that the next _first_show or deiconify
        // brings it up maximized.
        _want_max = true;
        if (q && q->isVisible()) {
            q->showMaximized();
        }
    } else if (s == "normal") {
        _want_max = false;
        if (q && q->isVisible()) {
            q->showNormal();
        }
    } else if (s == "iconic") {
        if (q) {
            q->showMinimized();
        }
    } else if (s == "withdrawn") {
        withdraw();
    }
}

void TopBase::withdraw() {
    // The flag also stops a first show that is still waiting in the timer: _first_show returns at
    // once for a withdrawn window.
    _withdrawn = true;
    if (host()) {
        host()->hide();
    }
}

void TopBase::deiconify() {
    // Must be cleared before _first_show, which would otherwise refuse to show the window.
    _withdrawn = false;
    if (!_shown_once) {
        _first_show();
        return;
    }
    Host* q = host();
    if (!q) {
        return;
    }
    if (_want_max) {
        q->showMaximized();
    } else {
        q->showNormal();
    }
    q->raise();
    q->activateWindow();
}

void TopBase::lift() {
    if (Host* q = host()) {
        q->raise();
        q->activateWindow();
    }
}

std::int64_t TopBase::winfo_screenheight() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? D(screen->geometry().height()) : 0;
}

QPoint centred_on_master(const QRect& master, QSize size, const QRect& available) {
    // A window 500 wide over a master at x 100 and 800 wide lands at 100 + 150 = 250. A wider one
    // gives a negative difference, rounded down: -5 becomes -3. The clamping below then brings it
    // back onto the area.
    std::int64_t x = master.x() + floor_div(static_cast<std::int64_t>(master.width()) - size.width(), 2);
    std::int64_t y = master.y() + floor_div(static_cast<std::int64_t>(master.height()) - size.height(), 2);
    if (available.isValid()) {
        auto keep_on = [](std::int64_t v, std::int64_t lo, std::int64_t extent, std::int64_t len) {
            // Too large for the area: its top-left corner stays reachable.
            if (len >= extent) {
                return lo;
            }
            return std::clamp(v, lo, lo + extent - len);
        };
        x = keep_on(x, available.x(), available.width(), size.width());
        y = keep_on(y, available.y(), available.height(), size.height());
    }
    return QPoint(to_qt_int(x), to_qt_int(y));
}

void TopBase::_first_show() {
    if (!_alive || _withdrawn || _shown_once) {
        return;
    }
    // Set before the work starts, so a second call arriving during the layout below, or from the
    // timer after mainloop has shown the window, returns at the top.
    _shown_once = true;
    Host* q = host();
    if (!q) {
        return;
    }
    std::int64_t w = 0;
    std::int64_t h = 0;
    // A stored size is scaled from design pixels; the measured request is used as it comes. Either
    // way the window gets at least 50 x 50 real pixels.
    if (_size) {
        w = S(static_cast<double>(_size->first));
        h = S(static_cast<double>(_size->second));
    } else {
        Size r = _req();
        w = r.w;
        h = r.h;
    }
    w = std::max<std::int64_t>(w, 50);
    h = std::max<std::int64_t>(h, 50);
    if (_topmost) {
        // Belongs before the show: changing window flags in Qt hides a window that is already
        // visible.
        q->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    if (_modal) {
        q->setWindowModality(Qt::ApplicationModal);
    }
    _appliquer_taille(w, h);
    auto m = master.lock();
    auto* top_master = dynamic_cast<TopBase*>(m.get());
    if (_pos) {
        q->move(to_qt_int(S(static_cast<double>(_pos->first))), to_qt_int(S(static_cast<double>(_pos->second))));
    } else if (top_master && top_master->host()) {
        QWidget* mq = top_master->host();
        QScreen* screen = mq->screen() ? mq->screen() : QGuiApplication::primaryScreen();
        QRect available = screen ? screen->availableGeometry() : QRect();
        // Takes q->size() after the sizing above, because a minimum size may have made the window
        // larger than asked.
        q->move(centred_on_master(mq->QWidget::geometry(), q->size(), available));
    }
    q->setWindowTitle(QString::fromStdString(_title));
    // Laid out before the show, so that the children are in place when the window appears.
    _do_layout();
    _flush_layouts();
    // The layouts can end in the window's destruction, after which q must not be used; the handle
    // is therefore asked for again.
    if (!host()) {
        return;
    }
    if (_want_max) {
        q->showMaximized();
    } else {
        q->show();
    }
    q->raise();
    q->activateWindow();
    // The size on screen can differ from the one laid out above, as it does for a maximized
    // window, so another layout is requested.
    _schedule_layout(this);
}

TitleColours title_colours(const Value& fg_color) {
    TitleColours out;
    auto col = _qc(fg_color);
    // A colour that cannot be resolved leaves the default TitleColours untouched.
    if (!col) {
        return out;
    }
    const std::int64_t r = col->red();
    const std::int64_t g = col->green();
    const std::int64_t b = col->blue();
    // Packed the way Windows expects a colour value, with red in the lowest byte: "#3B8ED0"
    // becomes 0xD08E3B.
    out.caption = r | (g << 8) | (b << 16);
    // 0.299 R + 0.587 G + 0.114 B < 140, in integers so the edge is exact.
    const bool light_text = 299 * r + 587 * g + 114 * b < 140000;
    out.text = light_text ? (248 | (250 << 8) | (252 << 16)) : (23 | (42 << 8) | (70 << 16));
    return out;
}

void TopBase::_appliquer_titre() {
    if (!_alive || !host()) {
        return;
    }
    TitleColours c = title_colours(cget("fg_color"));
#ifdef Q_OS_WIN
    // winId creates the native window when there is none yet, so the call has a real handle to
    // colour.
    const auto hwnd = static_cast<std::uintptr_t>(host()->winId());
#else
    // No frame of ours to colour here: never force a native window for it.
    const auto hwnd = static_cast<std::uintptr_t>(host()->internalWinId());
#endif
    _barre_titre_windows(hwnd, STATE().dark, c.caption, c.text);
}

void TopBase::_on_opt(const std::string& key, const Value&) {
    if (key == "fg_color") {
        _appliquer_titre();
    }
}

void TopBase::showEvent(QShowEvent* e) {
    W::showEvent(e);
    // Repeated on every show, because an earlier fg_color change may have come before the window
    // had a frame.
    _appliquer_titre();
}

void TopBase::paintEvent(QPaintEvent*) {
    auto col = _qc(cget("fg_color"));
    if (!col || !host()) {
        return;
    }
    QPainter p(host());
    p.fillRect(host()->rect(), *col);
}

void TopBase::closeEvent(QCloseEvent* e) {
    auto it = _protocols.find("WM_DELETE_WINDOW");
    if (it != _protocols.end() && it->second) {
        // With a handler the window stays open unless the handler itself destroys it.
        e->ignore();
        // A copy, since the handler may destroy the window or register another handler, either of
        // which would delete the stored callable while it runs.
        Callback fn = it->second;
        call_guarded([&] { fn(); });
        return;
    }
    e->accept();
    destroy();
}

void TopBase::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    // The keypad's Enter fires "<Return>" as well. A bound key ends here and does not reach the
    // base class; an unbound one does.
    if ((k == _iv(Qt::Key_Return) || k == _iv(Qt::Key_Enter)) && has_binding(*this, "<Return>")) {
        _fire("<Return>");
        return;
    }
    if (k == _iv(Qt::Key_Escape) && has_binding(*this, "<Escape>")) {
        _fire("<Escape>");
        return;
    }
    W::keyPressEvent(e);
}

void TopBase::moveEvent() {
    // The cheap test comes first, as a drag sends many moves and most windows need no event for
    // them. The event carries the window's size in real pixels.
    if (!has_binding(*this, "<Configure>") || !host()) {
        return;
    }
    QRect g = host()->QWidget::geometry();
    _fire("<Configure>", {{"width", static_cast<long long>(g.width())}, {"height", static_cast<long long>(g.height())}});
}

void TopBase::_on_scale(double old_k, double new_k) {
    Host* q = host();
    if (!q) {
        return;
    }
    // The minimum goes first: when the factor shrinks, the old, larger minimum would stop the
    // resize below.
    if (_minsize) {
        q->setMinimumSize(to_qt_int(S(static_cast<double>(_minsize->first))),
                          to_qt_int(S(static_cast<double>(_minsize->second))));
    }
    // Scales the size the window has now rather than the stored one, so a size chosen by the user
    // survives: 900 wide going from factor 1 to 1.5 becomes 1350. Maximized and full-screen sizes
    // belong to the window system and are left alone.
    if (_shown_once && q->isVisible() && !q->isMaximized() && !q->isFullScreen()) {
        const double r = new_k / old_k;
        const std::int64_t w = std::max<std::int64_t>(50, round_half_even_int(q->width() * r));
        const std::int64_t h = std::max<std::int64_t>(50, round_half_even_int(q->height() * r));
        _appliquer_taille(w, h);
    }
}

void TopBase::_mark_dead() {
    auto& list = TOPLEVELS();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::weak_ptr<W>& p) {
                                  auto s = p.lock();
                                  // Clears out expired entries along the way. That also covers
                                  // this window's own entry once its last owner is gone and lock
                                  // gives null.
                                  return !s || s.get() == this;
                              }),
               list.end());
    Container::_mark_dead();
}

void TopBase::destroy() {
    // Leaves the window list through _mark_dead, also when a master's
    // destruction marks this window dead.
    Container::destroy();
}

// ---------------------------------------------------------------- KitRoot

void set_dpr_probe(std::optional<DprProbe> probe) { dpr_probe() = std::move(probe); }

KitRoot::KitRoot(const Options& options) : TopBase(nullptr, options) {}

void KitRoot::_after_create() {
    TopBase::_after_create();
    if (Host* h = host()) {
        // A child of the host, so polling ends when the host is deleted; the weak pointer covers a
        // root that goes first.
        auto* timer = new QTimer(h);
        timer->setInterval(SCALE_POLL_MS);
        std::weak_ptr<W> weak = weak_from_this();
        QObject::connect(timer, &QTimer::timeout, h, [weak] {
            if (auto w = weak.lock()) {
                if (auto* root = dynamic_cast<KitRoot*>(w.get())) {
                    root->_check_scale();
                }
            }
        });
        timer->start();
        scale_timer_ = timer;
    }
}

void KitRoot::_check_scale() {
    if (!_alive) {
        return;
    }
    try {
        Host* q = host();
        if (!q) {
            return;
        }
        double ratio = 0;
        const auto& probe = dpr_probe();
        // A visible window is measured on the screen it is on, a hidden one by the primary screen.
        // A probe, when set, replaces each of the two measurements for which it has a function.
        if (q->isVisible()) {
            ratio = probe && probe->window_ratio ? probe->window_ratio(q) : q->devicePixelRatioF();
        } else if (probe && probe->primary_ratio) {
            ratio = probe->primary_ratio();
        } else {
            QScreen* screen = QGuiApplication::primaryScreen();
            // With no screen to measure, the present factor stays.
            if (!screen) {
                return;
            }
            ratio = screen->devicePixelRatio();
        }
        _set_scale(_k_pour_dpr(ratio));
    } catch (...) {
        // The next tick measures again.
    }
}

void KitRoot::mainloop(const Value&) {
    QApplication* app = _ensure_qapp();
    // Shows the root at once instead of waiting for the timer of _after_create, whose later call
    // then does nothing.
    if (!_withdrawn && !_shown_once) {
        _first_show();
    }
    if (app) {
        app->exec();
    }
}

void KitRoot::destroy() {
    TopBase::destroy();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Posted rather than called directly: the handler that destroyed the root can finish
        // first, and a root destroyed before mainloop still ends the loop, where a direct quit
        // before exec would have no effect.
        QTimer::singleShot(0, app, &QCoreApplication::quit);
    }
}

}  // namespace quenza::toolkit
