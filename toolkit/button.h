#pragma once

// The push button: a painted box with one line of text, coloured while the
// pointer is over it, that runs its command when a left click completes on
// it or when code calls invoke. It never takes keyboard focus.

#include "toolkit/drawing.h"
#include "toolkit/widget.h"

namespace quenza::toolkit {

// How buttons are drawn across the program: with pilule set, centred
// buttons up to 44 design pixels high are drawn as pills.
struct ButtonStyle {
    bool pilule = false;
};
ButtonStyle& BTN_STYLE();

class KitButton : public W {
public:
    static const WidgetClass& klass();

    // width, height: design pixels, 140 x 28 when none.
    explicit KitButton(const std::shared_ptr<W>& master, const Value& width = Value(), const Value& height = Value(),
                       const Options& options = {});
    KitButton(const std::shared_ptr<W>& master, const Options& options)
        : KitButton(master, Value(), Value(), options) {}

    // Runs the command as a click would: nothing when disabled or without one.
    void invoke();

    void _sync_cursor();
    void _on_opt(const std::string& key, const Value& value) override;
    // With the "wrap" option, a text too long for one line at the present
    // width asks for the height of two, so it wraps before it is shortened;
    // the height follows each change of width or text.
    std::pair<double, double> _natural() override;
    bool _deux_lignes() const;
    void resizeEvent(QResizeEvent* e) override;
    // The box the text is drawn in, real pixels, and the lines drawn there
    // at the present size: one line when it fits, else two when the button
    // is high enough for them, the last ending on a whole word and "…".
    QRectF _text_rect() const;
    FittedText _shown();
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

    bool _hover = false;
    bool _down = false;  // a left press that may still become a click
    bool _deux_lignes_demandees = false;
};

}  // namespace quenza::toolkit
