/*
 * Puts a QPlainTextEdit over the whole host widget and turns the options into a Qt style sheet for
 * it. The constructor creates the editor, styles it and applies wrap and state; later,
 * _refresh_style rebuilds the look, _on_opt follows state and resizeEvent keeps the editor at full
 * size. insert and delete_ lift the read-only flag while they work, so the program can change a
 * disabled box. _te is null when there is no host, and the methods then do nothing or return an
 * empty text. _scrollbar_qss also styles KitScrollableFrame.
 */
#include "toolkit/textbox.h"

#include "toolkit/appearance.h"
#include "toolkit/drawing.h"
#include "toolkit/entry.h"
#include "toolkit/fonts.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QResizeEvent>

namespace quenza::toolkit {

namespace {

// None and other falsy values count as 0 and are never converted.
std::int64_t int_option(const Value& v) { return v.truthy() ? v.to_int() : 0; }

std::string px(std::int64_t v) { return std::to_string(v) + "px"; }

}  // namespace

// Reads the theme and the scale at the time of the call, so the text must be built and applied
// again after either changes. KitScrollableFrame::_do_layout repeats the S(12) width and S(2)
// margins for a frame not yet visible; change them together.
std::string _scrollbar_qss() {
    const bool dark = STATE().dark;
    const std::string handle = dark ? "#3A4A66" : "#C5D0E0";
    const std::string hover = dark ? "#4B5F82" : "#A9B8CF";
    const std::string e = px(S(12));
    const std::string m = px(S(2));
    const std::string r = px(S(4));
    // The least handle length, so that a very long content still leaves something to grab.
    const std::string mn = px(S(36));
    // Zero-sized add-line and sub-line parts remove the arrow buttons. The horizontal rules mirror
    // the vertical ones, with width and height swapped.
    return "QScrollBar:vertical{background:transparent;width:" + e + ";margin:" + m +
           ";}QScrollBar::handle:vertical{background:" + handle + ";border-radius:" + r + ";min-height:" + mn +
           ";}QScrollBar::handle:vertical:hover{background:" + hover +
           ";}QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
           "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"
           "QScrollBar:horizontal{background:transparent;height:" +
           e + ";margin:" + m + ";}QScrollBar::handle:horizontal{background:" + handle + ";border-radius:" + r +
           ";min-width:" + mn + ";}QScrollBar::handle:horizontal:hover{background:" + hover +
           ";}QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0;}"
           "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:transparent;}";
}

PlainTextEdit::PlainTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setAttribute(Qt::WA_DontCreateNativeAncestors, true);
}

// If building or showing the toolkit's menu throws, Qt's own context menu opens instead.
void PlainTextEdit::contextMenuEvent(QContextMenuEvent* e) {
    try {
        popup_edit_menu(this, createStandardContextMenu(), e->globalPos());
    } catch (...) {
        QPlainTextEdit::contextMenuEvent(e);
    }
}

const WidgetClass& KitTextbox::klass() {
    static const WidgetClass cls = [] {
        WidgetClass c;
        c.name = "KitTextbox";
        c.def_w = 200;
        c.def_h = 200;
        // wrap and state are not part of the style sheet: wrap is read once in the constructor,
        // and state goes through _on_opt.
        c.style_keys = {"fg_color", "border_color", "text_color", "border_width", "corner_radius", "font"};
        c.defaults = {{"fg_color", List{"#F9F9FA", "#343638"}},
                      {"border_color", List{"#979DA2", "#565B5E"}},
                      {"text_color", List{"#1A1A1A", "#DCE4EE"}},
                      {"border_width", 0},
                      {"corner_radius", 6},
                      {"wrap", "char"},
                      {"font", Value()},
                      {"state", "normal"}};
        return c;
    }();
    return cls;
}

KitTextbox::KitTextbox(const std::shared_ptr<W>& master, const Value& width, const Value& height,
                       const Options& options)
    : W(master, klass(), width, height, options) {
    Host* h = host();
    if (!h) {
        return;
    }
    _te = new PlainTextEdit(h);
    _te->setFrameShape(QFrame::NoFrame);
    _refresh_style();
    // Any value but "none" leaves the editor's default, which wraps at its right edge.
    if (option_text(cget("wrap")) == "none") {
        _te->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    _te->setReadOnly(is_disabled_state(cget("state")));
}

void KitTextbox::_refresh_style() {
    if (!_te) {
        return;
    }
    // Both converted before anything changes: a bad value keeps the old look.
    const std::int64_t bw = S1(static_cast<double>(int_option(cget("border_width"))));
    const std::int64_t radius = S(static_cast<double>(int_option(cget("corner_radius"))));
    // The second argument of each _hex call is the fallback colour. The scroll bar rules are
    // appended because this one sheet replaces the editor's previous one entirely.
    const std::string sheet = "QPlainTextEdit{background:" + _hex(cget("fg_color"), "#FFFFFF") +
                              ";color:" + _hex(cget("text_color"), "#000000") + ";border:" + px(bw) + " solid " +
                              _hex(cget("border_color"), "#888888") + ";border-radius:" + px(radius) +
                              ";padding:" + px(S(6)) + ";selection-background-color:#7C5CE0;}" + _scrollbar_qss();
    _te->setStyleSheet(QString::fromStdString(sheet));
    _te->setFont(_qfont(cget("font")));
}

void KitTextbox::_on_opt(const std::string& key, const Value& value) {
    // Works from the value passed in. Other keys are ignored here.
    if (key == "state" && _te) {
        _te->setReadOnly(is_disabled_state(value));
    }
}

void KitTextbox::resizeEvent(QResizeEvent* e) {
    if (_te) {
        _te->setGeometry(0, 0, e->size().width(), e->size().height());
    }
    W::resizeEvent(e);
}

// The position and the tags are ignored: text is added at the end wherever the cursor was.
void KitTextbox::insert(const Value&, const Value& text, const List&) {
    if (!_te) {
        return;
    }
    // Remembered and put back, so a box the user may not edit stays that way afterwards.
    const bool ro = _te->isReadOnly();
    _te->setReadOnly(false);
    // Moving the cursor also drops any selection, which insertPlainText would otherwise replace.
    _te->moveCursor(QTextCursor::End);
    _te->insertPlainText(QString::fromStdString(text.to_text()));
    _te->setReadOnly(ro);
}

// The range is ignored and the whole text returned, with lines separated by "\n" and no newline
// added at the end.
std::string KitTextbox::get(const List&) const { return _te ? _te->toPlainText().toStdString() : std::string(); }

void KitTextbox::delete_(const List&) {
    if (!_te) {
        return;
    }
    const bool ro = _te->isReadOnly();
    _te->setReadOnly(false);
    // The arguments are ignored and everything goes, including the editor's undo history, so the
    // user cannot bring the text back with undo.
    _te->clear();
    _te->setReadOnly(ro);
}

}  // namespace quenza::toolkit
