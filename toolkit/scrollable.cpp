/*
 * Shows child widgets through a QScrollArea and keeps the frame, the area inside its border and
 * the inner content widget in step. _after_create builds the inner widget, and from then on _cm
 * and _content point to it. A changed child reaches ScrollInner::_child_changed, which schedules
 * the inner layout and, through _inner_changed, the frame's. _do_layout then places the area,
 * measures the content, resizes it and schedules its layout. The frame owns the inner widget,
 * which refers back only weakly, so the two do not keep each other alive.
 */
#include "toolkit/scrollable.h"

#include "toolkit/frame.h"
#include "toolkit/textbox.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace quenza::toolkit {

const WidgetClass& ScrollInner::klass() {
    static const WidgetClass cls = [] {
        WidgetClass c;
        c.name = "ScrollInner";
        return c;
    }();
    return cls;
}

// Built with no master and a nominal 10 x 10 size; _after_create links it to the frame.
ScrollInner::ScrollInner(KitScrollableFrame&) : Container(nullptr, klass(), Value(10), Value(10)) {}

void ScrollInner::_child_changed() {
    // The cached size request is stale once a child changes, so it goes before any layout is
    // scheduled.
    _req_cache.reset();
    _schedule_layout(this);
    if (auto outer = _outer.lock()) {
        if (auto* frame = dynamic_cast<KitScrollableFrame*>(outer.get())) {
            frame->_inner_changed();
        }
    }
}

const WidgetClass& KitScrollableFrame::klass() {
    static const WidgetClass cls = [] {
        WidgetClass c;
        c.name = "KitScrollableFrame";
        c.def_w = 200;
        c.def_h = 200;
        c.defaults = KitFrame::klass().defaults;  // a copy of its own
        return c;
    }();
    return cls;
}

KitScrollableFrame::KitScrollableFrame(const std::shared_ptr<W>& master, const Value& width, const Value& height,
                                       const Options& options)
    : W(master, klass(), width, height, options) {
    Host* h = host();
    // Without a host _sa stays null, and the methods that need the area test for that.
    if (!h) {
        return;
    }
    _sa = new QScrollArea(h);
    _sa->setAttribute(Qt::WA_DontCreateNativeAncestors, true);
    _sa->viewport()->setAttribute(Qt::WA_DontCreateNativeAncestors, true);
    _sa->setFrameShape(QFrame::NoFrame);
    _sa->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _sa->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // _do_layout sizes the content itself, so the area must not stretch it.
    _sa->setWidgetResizable(false);
    _sa->verticalScrollBar()->setSingleStep(20);
}

// Separate from the constructor because weak_from_this yields nothing until a shared_ptr owns the
// object.
void KitScrollableFrame::_after_create() {
    if (!_sa) {
        return;
    }
    _inner = W::make<ScrollInner>(*this);
    _inner->master = weak_from_this();
    _inner->_outer = weak_from_this();
    if (QWidget* iq = _inner->qw()) {
        _sa->setWidget(iq);
        // Must follow setWidget, which turns background filling on.
        iq->setAutoFillBackground(false);
        iq->show();
    }
    _sa->viewport()->setAutoFillBackground(false);
    _sa->setAutoFillBackground(false);
    _refresh_style();
}

W* KitScrollableFrame::_cm() { return _inner ? static_cast<W*>(_inner.get()) : this; }

W* KitScrollableFrame::_content() { return _inner ? static_cast<W*>(_inner.get()) : this; }

void KitScrollableFrame::_refresh_style() {
    if (_sa) {
        _sa->setStyleSheet(QString::fromStdString("QScrollArea{background:transparent;border:none;}" + _scrollbar_qss()));
    }
}

void KitScrollableFrame::_inner_changed() { _schedule_layout(this); }

void KitScrollableFrame::_do_layout() {
    if (!_alive || !_sa || !_inner || !qw()) {
        return;
    }
    const std::int64_t W_ = qw()->width();
    const std::int64_t H_ = qw()->height();
    const Value bw_opt = cget("border_width");
    const std::int64_t bw = S1(static_cast<double>(bw_opt.truthy() ? bw_opt.to_int() : 0));
    // Clamped at 0: a width of 10 with a border of 6 would otherwise give -2.
    _sa->setGeometry(static_cast<int>(bw), static_cast<int>(bw), static_cast<int>(std::max<std::int64_t>(W_ - 2 * bw, 0)),
                     static_cast<int>(std::max<std::int64_t>(H_ - 2 * bw, 0)));
    std::int64_t vw = 0;
    // A hidden area has not laid out its viewport yet, so the width is computed instead. If S(12)
    // is 12 and S(2) is 2, a borderless 200 px frame gives 184.
    if (_sa->isVisible()) {
        vw = std::max<std::int64_t>(_sa->viewport()->width(), 1);
    } else {
        // The always-shown bar and its margins, as the bar style sets them.
        vw = std::max<std::int64_t>(W_ - 2 * bw - (S(12) + 2 * S(2)), 1);
    }
    // Dropped so that the height is measured afresh.
    _inner->_req_cache.reset();
    const std::int64_t nat_h = _inner->_req().h;
    if (QWidget* iq = _inner->qw()) {
        iq->resize(static_cast<int>(vw), static_cast<int>(std::max<std::int64_t>(nat_h, 1)));
    }
    _schedule_layout(_inner);
}

void KitScrollableFrame::resizeEvent(QResizeEvent* e) {
    W::resizeEvent(e);
    QWidget* q = qw();
    // A visible frame is laid out at once, so content follows the resize without lag; a hidden one
    // waits, and showEvent schedules a pass with the real viewport width.
    if (q && q->isVisible()) {
        _layout_pending = false;
        _do_layout();
    } else {
        _schedule_layout(this);
    }
}

void KitScrollableFrame::showEvent(QShowEvent* e) {
    W::showEvent(e);
    _schedule_layout(this);
}

void KitScrollableFrame::paintEvent(QPaintEvent*) { paint_frame_box(*this); }

void KitScrollableFrame::_mark_dead() {
    W::_mark_dead();
    if (_inner) {
        _inner->_mark_dead();
    }
}

}  // namespace quenza::toolkit
