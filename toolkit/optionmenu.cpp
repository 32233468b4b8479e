/*
 * Keeps one current text, paints it beside an arrow area, and replaces it from three sources: set,
 * the bound variable and the pop-up. A click goes through mouseReleaseEvent to _open_menu, whose
 * actions call _choose, which uses set and then runs the command. _after_create must follow
 * construction, since it hooks the variable through a weak reference to the widget. _natural,
 * _text_room and paintEvent share the same arrow and margin widths and have to change together.
 */
#include "toolkit/optionmenu.h"

#include "toolkit/appearance.h"
#include "toolkit/drawing.h"
#include "toolkit/fonts.h"
#include "toolkit/variables.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quenza::toolkit {

namespace {

std::shared_ptr<Var> variable_of(const Value& v) {
    const auto* p = v.get_if<std::shared_ptr<Var>>();
    return p ? *p : nullptr;
}

// A value that is not a list gives no texts, which leaves the control with an empty current text
// and no choices.
std::vector<std::string> value_texts(const Value& v) {
    std::vector<std::string> out;
    if (const List* l = v.get_if<List>()) {
        for (const auto& item : *l) {
            out.push_back(item.to_text());
        }
    }
    return out;
}

std::string px(std::int64_t v) { return std::to_string(v) + "px"; }

}  // namespace

const WidgetClass& KitOptionMenu::klass() {
    static const WidgetClass cls = [] {
        WidgetClass c;
        c.name = "KitOptionMenu";
        c.def_w = 140;
        c.def_h = 28;
        c.defaults = {{"values", List{"KitOptionMenu"}},
                      {"fg_color", List{"#3B8ED0", "#1F6AA5"}},
                      {"button_color", List{"#36719F", "#144870"}},
                      {"button_hover_color", List{"#27577D", "#203A4F"}},
                      {"text_color", List{"#DCE4EE", "#DCE4EE"}},
                      {"text_color_disabled", List{"#A5A5A5", "#8A8A8A"}},
                      {"dropdown_fg_color", List{"#DBDBDB", "#2B2B2B"}},
                      {"dropdown_text_color", Value()},
                      {"corner_radius", 6},
                      {"state", "normal"},
                      {"font", Value()},
                      {"command", Value()},
                      {"variable", Value()}};
        return c;
    }();
    return cls;
}

KitOptionMenu::KitOptionMenu(const std::shared_ptr<W>& master, const Value& width, const Value& height,
                             const Options& options)
    : W(master, klass(), width, height, options) {
    // The first value is only a starting point; a bound variable with a non-empty text replaces it
    // in _after_create.
    auto values = value_texts(cget("values"));
    _current = values.empty() ? std::string() : values.front();
    if (QWidget* q = qw()) {
        q->setFocusPolicy(Qt::NoFocus);
    }
}

void KitOptionMenu::_after_create() {
    if (auto var = variable_of(cget("variable"))) {
        const std::string text = var->get().to_text();
        // An empty variable does not erase the first value here, whereas _var_changed later
        // accepts an empty text.
        if (!text.empty()) {
            _current = text;
        }
        // A weak reference to the widget exists only once a shared_ptr owns it, so this cannot
        // move into the constructor. The hook holds no strong reference, so the variable does not
        // keep the widget alive.
        std::weak_ptr<W> weak = weak_from_this();
        bind_variable_hook(*var, *this, [weak] {
            if (auto w = weak.lock()) {
                static_cast<KitOptionMenu*>(w.get())->_var_changed();
            }
        });
    }
    sync_hand_cursor(*this);
}

void KitOptionMenu::set(const Value& value) {
    // _current is stored before the variable is written, so a hook run by that write finds the
    // same text in _var_changed and does nothing more.
    _current = value.to_text();
    if (auto var = variable_of(cget("variable"))) {
        var->set(Value(_current));
    }
    if (QWidget* q = qw()) {
        q->update();
    }
}

void KitOptionMenu::_var_changed() {
    auto var = variable_of(cget("variable"));
    if (!var) {
        return;
    }
    const std::string text = var->get().to_text();
    if (text != _current) {
        _current = text;
        if (QWidget* q = qw()) {
            q->update();
        }
    }
}

void KitOptionMenu::_on_opt(const std::string& key, const Value&) {
    if (key == "state") {
        sync_hand_cursor(*this);
    }
}

std::pair<double, double> KitOptionMenu::_natural() {
    const QFont font = _qfont(cget("font"));
    auto values = value_texts(cget("values"));
    if (values.empty()) {
        values.emplace_back();
    }
    std::int64_t widest = 0;
    for (const auto& v : values) {
        widest = std::max(widest, _text_block(font, v).w);
    }
    // S(44) is the widest arrow area, S(30), plus the S(14) of text margins. If S leaves numbers
    // unchanged, a widest text of 96 asks for 140, and _text_room gives 96 back at that width, so
    // the longest value fits. The height comes from a fixed sample, so it does not vary with the
    // values.
    return {static_cast<double>(widest + S(44)), static_cast<double>(_text_block(font, "Ag").h + S(8))};
}

double KitOptionMenu::_text_room() const {
    QWidget* q = qw();
    if (!q) return 0.0;
    // The arrow area is a little wider than the control is high, up to S(30): a height of 20 gives
    // 28 and a height of 28 gives 30 when S changes nothing. paintEvent computes the same width,
    // and the two must agree.
    const auto aw = static_cast<double>(std::min<std::int64_t>(q->height() + S(8), S(30)));
    return std::max(q->width() - aw - static_cast<double>(S(14)), 0.0);
}

FittedText KitOptionMenu::_shown() {
    const QString t = QString::fromStdString(_current);
    if (t.isEmpty() || !qw()) return FittedText{{t}, true};
    return _fit_each_line(_qfont(cget("font")), t, _text_room());
}

void KitOptionMenu::paintEvent(QPaintEvent*) {
    QWidget* q = qw();
    if (!q) {
        return;
    }
    const bool disabled = is_disabled_state(cget("state"));
    const double w = q->width();
    const double h = q->height();
    const Value radius_opt = cget("corner_radius");
    const double radius = radius_opt.truthy() ? radius_opt.to_double() : 0.0;
    QPainter p(q);
    _draw_box(p, w, h, radius, _qc(cget("fg_color")));
    const auto aw = static_cast<double>(std::min<std::int64_t>(q->height() + S(8), S(30)));
    // A disabled control keeps the plain arrow colour even under the pointer.
    auto arrow = _qc(cget(_hover && !disabled ? "button_hover_color" : "button_color"));
    if (arrow) {
        // The full box is drawn a second time but clipped to the right strip, so the arrow area
        // follows the rounded right corners and has a straight left edge.
        p.setClipRect(QRectF(w - aw, 0, aw, h));
        _draw_box(p, w, h, radius, arrow);
        p.setClipping(false);
    }
    const QColor text = _qc(cget(disabled ? "text_color_disabled" : "text_color")).value_or(QColor("#FFFFFF"));
    p.setFont(_qfont(cget("font")));
    p.setRenderHint(TAA, true);
    p.setPen(text);
    p.setClipRect(QRectF(0, 0, std::max(w - aw, 0.0), h));
    const FittedText shown = _shown();
    _note_shortened(*this, QString::fromStdString(_current), shown.whole);
    // The S(14) is S(10) before the text and about S(4) between it and the arrow area.
    p.drawText(QRectF(static_cast<double>(S(10)), 0, std::max(w - aw - static_cast<double>(S(14)), 0.0), h),
               AL_LEFT | AL_VCENTER, shown.joined());
    p.setClipping(false);
    p.setRenderHint(AA, true);
    const double k = K;
    const double cx = w - aw / 2.0;
    const double cy = h / 2.0;
    QPainterPath path;
    // The chevron is centred in the arrow area and scales with K: at 1 it is 8 wide and 4.5 high.
    // The pen below never gets thinner than 1.2.
    path.moveTo(cx - 4 * k, cy - 2 * k);
    path.lineTo(cx, cy + 2.5 * k);
    path.lineTo(cx + 4 * k, cy - 2 * k);
    QPen pen(text, std::max(1.2, 1.6 * k));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void KitOptionMenu::enterEvent(QEnterEvent* e) {
    _hover = true;
    if (QWidget* q = qw()) {
        q->update();
    }
    W::enterEvent(e);
}

void KitOptionMenu::leaveEvent(QEvent* e) {
    _hover = false;
    if (QWidget* q = qw()) {
        q->update();
    }
    W::leaveEvent(e);
}

void KitOptionMenu::mouseReleaseEvent(QMouseEvent* e) {
    QWidget* q = qw();
    // The pop-up opens on release, and only if the pointer is still inside, so dragging off the
    // control cancels the click.
    if (q && e->button() == Qt::LeftButton && !is_disabled_state(cget("state")) &&
        q->rect().contains(e->position().toPoint())) {
        _open_menu();
    }
    W::mouseReleaseEvent(e);
}

void KitOptionMenu::_open_menu() {
    QWidget* q = qw();
    if (!q || !_alive) {
        return;
    }
    // Closing hides the earlier pop-up, which schedules its deletion, so two never stay open for
    // one widget. _menu becomes null by itself once the menu is deleted.
    if (_menu) {
        _menu->close();
    }
    // The window is the parent, so the pop-up would outlive this widget without the destroyed
    // connection made below.
    auto* menu = new QMenu(q->window());
    const std::string bg = _hex(cget("dropdown_fg_color"), "#2B2B2B");
    const Value dtc = cget("dropdown_text_color");
    // An unset drop-down text colour falls back on the control's own text colour, and the
    // highlight likewise on the button colour.
    const std::string fg = _hex(dtc.truthy() ? dtc : cget("text_color"), "#FFFFFF");
    const Value bhc = cget("button_hover_color");
    const std::string hv = _hex(bhc.truthy() ? bhc : cget("button_color"), "#3B8ED0");
    menu->setStyleSheet(QString::fromStdString(
        "QMenu{background:" + bg + ";color:" + fg + ";border:1px solid " + hv + ";padding:" + px(S(4)) +
        ";}QMenu::item{padding:" + px(S(6)) + " " + px(S(18)) + ";border-radius:" + px(S(5)) +
        ";}QMenu::item:selected{background:" + hv + ";color:#FFFFFF;}"));
    menu->setFont(_qfont(cget("font")));
    menu->setMinimumWidth(q->width());
    std::weak_ptr<W> weak = weak_from_this();
    // The texts are taken now: a choice applies what the pop-up showed.
    for (const auto& text : value_texts(cget("values"))) {
        QAction* action = menu->addAction(QString::fromStdString(text));
        QObject::connect(action, &QAction::triggered, q, [weak, text] {
            // The locked pointer keeps the object alive while the choice and its command run, even
            // if the command drops the other owners. A widget already marked dead ignores the
            // choice.
            if (auto w = weak.lock(); w && w->_alive) {
                call_logged([&] { static_cast<KitOptionMenu*>(w.get())->_choose(text); });
            }
        });
    }
    // Released after each use, and with the widget if that goes first.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    QObject::connect(q, &QObject::destroyed, menu, &QObject::deleteLater);
    _menu = menu;
    menu->popup(q->mapToGlobal(QPoint(0, q->height() + static_cast<int>(S(2)))));
}

// The command runs from here and not from set, so changing the value from code does not trigger
// it. An empty callback or a command of another type leaves just the value changed.
void KitOptionMenu::_choose(const std::string& text) {
    set(Value(text));
    const Value cmd = cget("command");
    if (const auto* fn = cmd.get_if<Callback>(); fn && *fn) {
        Callback run = *fn;
        call_guarded(run);
    } else if (const auto* avec_texte = cmd.get_if<ValueCallback>(); avec_texte && *avec_texte) {
        ValueCallback run = *avec_texte;
        call_guarded([&] { run(Value(text)); });
    }
}

void KitOptionMenu::_mark_dead() {
    W::_mark_dead();
    // The pop-up belongs to the window and would otherwise stay on screen after the widget is
    // dead. Closing it also triggers its release.
    if (_menu) {
        _menu->close();
    }
}

}  // namespace quenza::toolkit
