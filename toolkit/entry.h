#pragma once

// The single-line text field: a painted rounded box holding a frameless,
// transparent Qt line edit. Its text follows a StringVar both ways, key
// validation runs a registered command on the text an edit would leave, and
// the classic editing calls take positions as integers, "end" or "insert".
// Positions count UTF-16 code units, as Qt does.

#include "toolkit/widget.h"

#include <QLineEdit>
#include <QPointer>
#include <QValidator>

#include <functional>
#include <map>
#include <string>

class QMenu;

namespace quenza::toolkit {

// Decides whether the field may hold the text an edit would leave.
using ValidateCommand = std::function<bool(const std::string& proposed)>;

// Registers a validate command under a new "quenza_cmd_N" token of REG()
// (through the widget's register_); a field built with validate "key" and
// validatecommand (token, "%P") checks every edit with it.
std::string register_validate(W& widget, ValidateCommand func);
// The validate commands by token.
std::map<std::string, ValidateCommand>& VALIDATE_REG();

// Shows an editor's standard edit menu at the pointer, owned by the
// editor's window and released once it closes.
void popup_edit_menu(QWidget* editor, QMenu* menu, const QPoint& global_pos);

class EntryValidator : public QValidator {
public:
    explicit EntryValidator(ValidateCommand func, QObject* parent = nullptr);
    // A command that throws lets the edit through.
    State validate(QString& text, int& pos) const override;

    ValidateCommand _func;
};

class LineEdit : public QLineEdit {
public:
    explicit LineEdit(QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
};

class KitEntry : public W {
public:
    static const WidgetClass& klass();

    // width, height: design pixels, 140 x 28 when none. The options may
    // carry validate and validatecommand, which are not kept as options.
    explicit KitEntry(const std::shared_ptr<W>& master, const Value& width = Value(), const Value& height = Value(),
                      const Options& options = {});
    KitEntry(const std::shared_ptr<W>& master, const Options& options) : KitEntry(master, Value(), Value(), options) {}

    std::string get() const;
    void insert(const Value& index, const Value& text);
    // Removes [first, last); last none removes the one character at first.
    // A range that ends before it starts removes nothing.
    void delete_(const Value& first, const Value& last = Value());
    std::int64_t index(const Value& index) const;
    void icursor(const Value& index);
    void focus_set() override;
    void focus_force() override;

    void _var_changed();
    void _text_changed(const QString& text);
    void _on_opt(const std::string& key, const Value& value) override;
    void _refresh_style() override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Line-edit events as bound sequences; never consumes one.
    void _filter(QEvent* ev);
    void _after_create() override;

    QPointer<LineEdit> _le;
    bool _loop = false;

private:
    Value validate_;
    Value validatecommand_;
};

}  // namespace quenza::toolkit
