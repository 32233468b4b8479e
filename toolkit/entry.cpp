#include "toolkit/entry.h"

#include "toolkit/appearance.h"
#include "toolkit/drawing.h"
#include "toolkit/fonts.h"
#include "toolkit/qapp.h"
#include "toolkit/variables.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>

#include <algorithm>
#include <climits>

namespace quenza::toolkit {

namespace {

// An integer-valued size option: none, false, 0 and "" give 0.
std::int64_t int_option(const Value& v) { return v.truthy() ? v.to_int() : 0; }

bool is_text(const Value& v, const char* text) {
    const auto* s = v.get_if<std::string>();
    return s && *s == text;
}

// Slice positions: past the end counts as the end, a negative one counts
// back from it.
std::int64_t slice_pos(std::int64_t p, std::int64_t n) {
    if (p > n) {
        return n;
    }
    if (p < 0) {
        return std::max<std::int64_t>(0, n + p);
    }
    return p;
}

std::shared_ptr<Var> variable_of(const Value& v) {
    const auto* p = v.get_if<std::shared_ptr<Var>>();
    return p ? *p : nullptr;
}

Options without_construction_options(const Options& options) {
    Options out;
    for (const auto& kv : options) {
        if (kv.first != "validate" && kv.first != "validatecommand") {
            out.push_back(kv);
        }
    }
    return out;
}

class EntryFilter : public QObject {
public:
    EntryFilter(QObject* parent, std::weak_ptr<W> entry) : QObject(parent), entry_(std::move(entry)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* ev) override {
        if (watched == parent()) {
            if (auto w = entry_.lock()) {
                if (auto* e = dynamic_cast<KitEntry*>(w.get())) {
                    call_logged([&] { e->_filter(ev); });
                }
            }
        }
        return false;
    }

private:
    std::weak_ptr<W> entry_;
};

}  // namespace

std::map<std::string, ValidateCommand>& VALIDATE_REG() {
    static std::map<std::string, ValidateCommand> reg;
    return reg;
}

std::string register_validate(W& widget, ValidateCommand func) {
    ValidateCommand f = func;
    // The token is an ordinary command too; run as one it checks the empty text.
    std::string token = widget.register_([f] {
        if (f) {
            (void)f(std::string());
        }
    });
    VALIDATE_REG()[token] = std::move(func);
    return token;
}

void popup_edit_menu(QWidget* editor, QMenu* menu, const QPoint& global_pos) {
    if (!menu) {
        return;
    }
    // Owned by the window, not the editor: it stays a pop-up, and closing
    // it releases it even when the editor is gone by then.
    menu->setParent(editor->window(), menu->windowFlags());
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    menu->popup(global_pos);
}

// ---------------------------------------------------------------- validator

EntryValidator::EntryValidator(ValidateCommand func, QObject* parent) : QValidator(parent), _func(std::move(func)) {}

QValidator::State EntryValidator::validate(QString& text, int&) const {
    try {
        return _func && !_func(text.toStdString()) ? Invalid : Acceptable;
    } catch (...) {
        return Acceptable;
    }
}

// ---------------------------------------------------------------- line edit

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent) { setAttribute(Qt::WA_DontCreateNativeAncestors, true); }

void LineEdit::contextMenuEvent(QContextMenuEvent* e) {
    try {
        popup_edit_menu(this, createStandardContextMenu(), e->globalPos());
    } catch (...) {
        QLineEdit::contextMenuEvent(e);
    }
}

// ---------------------------------------------------------------- entry

const WidgetClass& KitEntry::klass() {
    static const WidgetClass cls = [] {
        WidgetClass c;
        c.name = "KitEntry";
        c.def_w = 140;
        c.def_h = 28;
        c.style_keys = {"text_color", "placeholder_text_color", "font"};
        c.defaults = {{"fg_color", List{"#F9F9FA", "#343638"}},
                      {"border_color", List{"#979DA2", "#565B5E"}},
                      {"text_color", List{"#1A1A1A", "#DCE4EE"}},
                      {"placeholder_text_color", List{"#7A7A7A", "#9EA0A3"}},
                      {"border_width", 2},
                      {"corner_radius", 6},
                      {"placeholder_text", ""},
                      {"font", Value()},
                      {"state", "normal"},
                      {"textvariable", Value()}};
        return c;
    }();
    return cls;
}

KitEntry::KitEntry(const std::shared_ptr<W>& master, const Value& width, const Value& height, const Options& options)
    : W(master, klass(), width, height, without_construction_options(options)) {
    if (const Value* v = find_option(options, "validate")) {
        validate_ = *v;
    }
    if (const Value* v = find_option(options, "validatecommand")) {
        validatecommand_ = *v;
    }
    if (Host* h = host()) {
        _le = new LineEdit(h);
        _le->setFrame(false);
        _le->setAttribute(Qt::WA_MacShowFocusRect, false);
    }
}

void KitEntry::_after_create() {
    if (!_le) {
        return;
    }
    if (is_text(validate_, "key")) {
        const List* cmd = validatecommand_.get_if<List>();
        if (cmd && !cmd->empty() && (*cmd)[0].is_text()) {
            const std::string& token = *(*cmd)[0].get_if<std::string>();
            auto it = VALIDATE_REG().find(token);
            if (REG().count(token) && it != VALIDATE_REG().end()) {
                _le->setValidator(new EntryValidator(it->second, _le));
            }
        }
    }
    std::weak_ptr<W> weak = weak_from_this();
    QObject::connect(_le, &QLineEdit::textChanged, _le, [weak](const QString& text) {
        if (auto w = weak.lock()) {
            call_logged([&] { static_cast<KitEntry*>(w.get())->_text_changed(text); });
        }
    });
    _le->installEventFilter(new EntryFilter(_le, weak));
    if (auto var = variable_of(cget("textvariable"))) {
        _le->setText(QString::fromStdString(var->get().to_text()));
        bind_variable_hook(*var, *this, [weak] {
            if (auto w = weak.lock()) {
                static_cast<KitEntry*>(w.get())->_var_changed();
            }
        });
    }
    _le->setPlaceholderText(QString::fromStdString(option_text(cget("placeholder_text"))));
    _le->setEnabled(!is_disabled_state(cget("state")));
    _refresh_style();
}

void KitEntry::_text_changed(const QString& text) {
    auto var = variable_of(cget("textvariable"));
    if (!var || _loop) {
        return;
    }
    _loop = true;
    try {
        var->set(Value(text.toStdString()));
    } catch (...) {
        _loop = false;
        throw;
    }
    _loop = false;
}

void KitEntry::_var_changed() {
    auto var = variable_of(cget("textvariable"));
    if (!var || _loop || !_le) {
        return;
    }
    const QString text = QString::fromStdString(var->get().to_text());
    if (_le->text() == text) {
        return;  // cursor, selection and undo history stay
    }
    _loop = true;
    _le->setText(text);
    _loop = false;
}

void KitEntry::_on_opt(const std::string& key, const Value& value) {
    if (!_le) {
        return;
    }
    if (key == "placeholder_text") {
        _le->setPlaceholderText(QString::fromStdString(option_text(value)));
    } else if (key == "state") {
        _le->setEnabled(!is_disabled_state(value));
    } else if (key == "textvariable") {
        if (auto var = variable_of(value)) {
            std::weak_ptr<W> weak = weak_from_this();
            bind_variable_hook(*var, *this, [weak] {
                if (auto w = weak.lock()) {
                    static_cast<KitEntry*>(w.get())->_var_changed();
                }
            });
            _le->setText(QString::fromStdString(var->get().to_text()));
        }
    }
}

void KitEntry::_refresh_style() {
    if (!_le) {
        return;
    }
    const std::string txt = _hex(cget("text_color"), "#000000");
    const std::string ph = _hex(cget("placeholder_text_color"), "#888888");
    _le->setStyleSheet(QString::fromStdString(
        "QLineEdit{background:transparent;border:none;color:" + txt +
        ";selection-background-color:#7C5CE0;}QLineEdit:disabled{color:" + ph + ";}"));
    _le->setFont(_qfont(cget("font")));
    QPalette pal = _le->palette();
    pal.setColor(QPalette::PlaceholderText, _qc(cget("placeholder_text_color")).value_or(QColor("#888888")));
    _le->setPalette(pal);
}

void KitEntry::resizeEvent(QResizeEvent* e) {
    const std::int64_t bw = S1(static_cast<double>(int_option(cget("border_width"))));
    const std::int64_t pad = bw + S(6);
    if (_le) {
        const std::int64_t w = e->size().width();
        const std::int64_t h = e->size().height();
        _le->setGeometry(static_cast<int>(pad), static_cast<int>(bw),
                         static_cast<int>(std::max<std::int64_t>(w - 2 * pad, 0)),
                         static_cast<int>(std::max<std::int64_t>(h - 2 * bw, 0)));
    }
    W::resizeEvent(e);
}

void KitEntry::paintEvent(QPaintEvent*) {
    QWidget* q = qw();
    if (!q) {
        return;
    }
    const std::int64_t bw = int_option(cget("border_width"));
    QPainter p(q);
    _draw_box(p, q->width(), q->height(), static_cast<double>(int_option(cget("corner_radius"))),
              _qc(cget("fg_color")), static_cast<double>(bw),
              bw != 0 ? _qc(cget("border_color")) : std::nullopt);
}

void KitEntry::keyPressEvent(QKeyEvent* e) {
    // The line edit passes Return on to its parents after the entry's own
    // "<Return>" ran: a field that answers Return keeps it from the window,
    // so one press never runs both.
    const int k = e->key();
    if ((k == _iv(Qt::Key_Return) || k == _iv(Qt::Key_Enter))) {
        auto it = _binds.find("<Return>");
        if (it != _binds.end() && !it->second.empty()) {
            e->accept();
            return;
        }
    }
    W::keyPressEvent(e);
}

void KitEntry::_filter(QEvent* ev) {
    switch (ev->type()) {
        case QEvent::FocusIn:
            _fire("<FocusIn>");
            break;
        case QEvent::FocusOut:
            _fire("<FocusOut>");
            break;
        case QEvent::KeyPress: {
            const int k = static_cast<QKeyEvent*>(ev)->key();
            if (k == _iv(Qt::Key_Return) || k == _iv(Qt::Key_Enter)) {
                _fire("<Return>");
            }
            break;
        }
        case QEvent::KeyRelease:
            _fire("<KeyRelease>", {{"keysym", static_cast<QKeyEvent*>(ev)->text().toStdString()}});
            break;
        default:
            break;
    }
}

std::string KitEntry::get() const { return _le ? _le->text().toStdString() : std::string(); }

void KitEntry::insert(const Value& index, const Value& text) {
    if (!_le) {
        return;
    }
    const QString t = _le->text();
    const std::int64_t n = t.size();
    const std::int64_t i = is_text(index, "end") ? n : std::clamp<std::int64_t>(index.to_int(), 0, n);
    const QString add = QString::fromStdString(text.to_text());
    _le->setText(t.left(static_cast<qsizetype>(i)) + add + t.mid(static_cast<qsizetype>(i)));
}

void KitEntry::delete_(const Value& first, const Value& last) {
    if (!_le) {
        return;
    }
    const QString t = _le->text();
    const std::int64_t n = t.size();
    std::int64_t a = 0;
    if (is_text(first, "end")) {
        a = n;
    } else if (!first.is_none() && !is_text(first, "")) {
        a = first.to_int();
    }
    std::optional<std::int64_t> b_raw;
    if (!last.is_none()) {
        b_raw = is_text(last, "end") ? n : last.to_int();
    }
    a = slice_pos(a, n);
    const std::int64_t b = b_raw ? slice_pos(*b_raw, n) : std::min(a + 1, n);
    if (b <= a) {
        return;  // an empty or reversed range removes nothing
    }
    _le->setText(t.left(static_cast<qsizetype>(a)) + t.mid(static_cast<qsizetype>(b)));
}

std::int64_t KitEntry::index(const Value& index) const {
    if (is_text(index, "insert")) {
        return _le ? _le->cursorPosition() : 0;
    }
    if (is_text(index, "end")) {
        return _le ? _le->text().size() : 0;
    }
    return index.to_int();
}

void KitEntry::icursor(const Value& index) {
    if (!_le) {
        return;
    }
    const std::int64_t i = is_text(index, "end") ? _le->text().size() : index.to_int();
    _le->setCursorPosition(static_cast<int>(std::clamp<std::int64_t>(i, INT_MIN, INT_MAX)));
}

void KitEntry::focus_set() {
    if (_le) {
        _le->setFocus();
    }
}

void KitEntry::focus_force() {
    if (_le) {
        if (QWidget* win = _le->window()) {
            win->activateWindow();
        }
        _le->setFocus();
    }
}

}  // namespace quenza::toolkit
