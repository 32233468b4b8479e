#pragma once

// The drop-down selector: a painted rounded control showing the current
// value, with a chevron in a coloured arrow area. A left click opens a
// styled pop-up of the values; a choice becomes the current value, then is
// written to the bound variable, then the command runs: a ValueCallback with
// the chosen text, a Callback with no argument (get() gives the choice). The
// pop-up is built at each opening, does not block the caller, and is
// released once it closes or its widget goes.

#include "toolkit/drawing.h"
#include "toolkit/widget.h"

#include <QPointer>

#include <string>

class QMenu;

namespace quenza::toolkit {

class KitOptionMenu : public W {
public:
    static const WidgetClass& klass();

    // width, height: design pixels, 140 x 28 when none.
    explicit KitOptionMenu(const std::shared_ptr<W>& master, const Value& width = Value(),
                           const Value& height = Value(), const Options& options = {});
    KitOptionMenu(const std::shared_ptr<W>& master, const Options& options)
        : KitOptionMenu(master, Value(), Value(), options) {}

    std::string get() const { return _current; }
    // Never runs the command; a value outside the values is accepted.
    void set(const Value& value);

    void _var_changed();
    void _on_opt(const std::string& key, const Value& value) override;
    std::pair<double, double> _natural() override;
    // The room of the shown value left of the arrow, and the value as shown
    // there: one too long ends on a whole word and "…".
    double _text_room() const;
    FittedText _shown();
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void _mark_dead() override;
    void _after_create() override;
    // Opens the pop-up below the widget.
    void _open_menu();
    // A choice made in the pop-up.
    void _choose(const std::string& text);

    std::string _current;
    bool _hover = false;
    // The open pop-up, if any.
    QPointer<QMenu> _menu;
};

}  // namespace quenza::toolkit
