#pragma once

// The vertically scrolling container. Children made with the frame as
// master live in an inner content widget that a scroll area shows: the
// content is as wide as the visible area and as tall as its children need;
// the vertical bar is always shown and steps 20 px.

#include "toolkit/widget.h"

#include <QPointer>

#include <memory>
#include <string>

class QScrollArea;

namespace quenza::toolkit {

class KitScrollableFrame;

class ScrollInner : public Container {
public:
    static const WidgetClass& klass();
    explicit ScrollInner(KitScrollableFrame& outer);

    // A child was managed, changed or removed: relayout the content and
    // let the frame resize it; the frame's own master is not told.
    void _child_changed() override;

    std::weak_ptr<W> _outer;
};

class KitScrollableFrame : public W {
public:
    static const WidgetClass& klass();

    // width, height: design pixels, 200 x 200 when none.
    explicit KitScrollableFrame(const std::shared_ptr<W>& master, const Value& width = Value(),
                                const Value& height = Value(), const Options& options = {});
    KitScrollableFrame(const std::shared_ptr<W>& master, const Options& options)
        : KitScrollableFrame(master, Value(), Value(), options) {}

    W* _cm() override;
    W* _content() override;
    void _refresh_style() override;
    void _inner_changed();
    bool _is_layout_participant() const override { return true; }
    void _do_layout() override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void _mark_dead() override;
    void _after_create() override;

    // Calls written for a canvas-based frame: accepted, and nothing changes.
    struct Canvas {
        void configure(const Options& = {}) {}
        void yview(const List& = {}) {}
    };
    struct Scrollbar {
        void configure(const Options& = {}) {}
    };

    QPointer<QScrollArea> _sa;
    std::shared_ptr<ScrollInner> _inner;
    Canvas _parent_canvas;
    Scrollbar _scrollbar;
    std::string _orientation = "vertical";
};

}  // namespace quenza::toolkit
