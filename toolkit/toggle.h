#pragma once

// The on/off widgets: the shared toggle base, the check box and the switch.
// A toggle turns over on a left click released inside it (or invoke), runs
// its command afterwards, and keeps an optional variable equal to its state
// in both directions. select, deselect and changes of the variable never
// run the command. It never takes keyboard focus.

#include "toolkit/drawing.h"
#include "toolkit/widget.h"

namespace quenza::toolkit {

class Var;

class Toggle : public W {
public:
    Toggle(const std::shared_ptr<W>& master, const WidgetClass& cls, const Value& width, const Value& height,
           const Options& options);

    void _sync_cursor();
    // Follows the linked variable; never runs the command.
    void _var_changed();
    void _on_opt(const std::string& key, const Value& value) override;
    // 1 when on, 0 when off.
    int get() const { return _on ? 1 : 0; }
    void select() { _set(true); }
    void deselect() { _set(false); }
    // The one place the state changes from the widget's side; writes the
    // variable on every call.
    void _set(bool on);
    // Turns over and runs the command, whatever the state option says.
    void toggle();
    // What a click does: toggle unless disabled.
    void invoke();

    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

    bool _on = false;
    bool _hover = false;

    // Links the variable given at construction (the hook needs the handle).
    void _after_create() override;

private:
    void link(const std::shared_ptr<Var>& var);
};

class KitCheckBox : public Toggle {
public:
    static const WidgetClass& klass();
    // width, height: design pixels, 100 x 24 when none.
    explicit KitCheckBox(const std::shared_ptr<W>& master, const Value& width = Value(),
                         const Value& height = Value(), const Options& options = {});
    KitCheckBox(const std::shared_ptr<W>& master, const Options& options)
        : KitCheckBox(master, Value(), Value(), options) {}

    std::pair<double, double> _natural() override;
    // The text's room right of the box and what it shows there: a text
    // wider than the room ends on a whole word and "…".
    double _text_room() const;
    FittedText _shown();
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    // Lines the text takes at the present width; the height asks for them.
    int _lines_needed();
    int _wrapped_lines = 1;
};

class KitSwitch : public Toggle {
public:
    static const WidgetClass& klass();
    // width, height: design pixels, 100 x 24 when none.
    explicit KitSwitch(const std::shared_ptr<W>& master, const Value& width = Value(), const Value& height = Value(),
                       const Options& options = {});
    KitSwitch(const std::shared_ptr<W>& master, const Options& options)
        : KitSwitch(master, Value(), Value(), options) {}

    std::pair<double, double> _natural() override;
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace quenza::toolkit
