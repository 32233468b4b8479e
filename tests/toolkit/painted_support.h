#pragma once

// Shared by the tests of the painted widgets: a shown root frame to put
// widgets in, the interface factor and appearance held for one test,
// rendering to an image, synthetic mouse input, and a watched error log.

#include "platform/error_log.h"
#include "support/temp_dir.h"
#include "toolkit/core.h"
#include "toolkit/diag.h"
#include "toolkit/frame.h"
#include "toolkit/widget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace painted {

using namespace quenza::toolkit;

struct ScopedK {
    double saved = K;
    explicit ScopedK(double k) { K = k; }
    ~ScopedK() { K = saved; }
};

struct ScopedMode {
    bool saved = STATE().dark;
    explicit ScopedMode(bool dark) { STATE().dark = dark; }
    ~ScopedMode() { STATE().dark = saved; }
};

inline void turn_event_loop() { QCoreApplication::processEvents(); }
inline void delete_later_now() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A widget rendered alone at a given real size on a transparent image.
inline QImage render(W& w, int width, int height) {
    QWidget* q = w.qw();
    q->resize(width, height);
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    q->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    return img;
}

inline std::string hex(QColor c) { return c.name(QColor::HexArgb).toStdString(); }
// The colour of one pixel as "#aarrggbb", so a failure shows what was there.
inline std::string px(const QImage& img, int x, int y) { return hex(img.pixelColor(x, y)); }
inline std::string opaque(const char* rgb) { return hex(QColor(rgb)); }

// Left-most column holding a pixel of this colour (within 40 per channel),
// or -1.
inline int leftmost(const QImage& img, QColor c, int y0 = 0, int y1 = -1) {
    if (y1 < 0) {
        y1 = img.height();
    }
    for (int x = 0; x < img.width(); ++x) {
        for (int y = y0; y < y1; ++y) {
            QColor p = img.pixelColor(x, y);
            if (p.alpha() > 200 && std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 &&
                std::abs(p.blue() - c.blue()) < 40) {
                return x;
            }
        }
    }
    return -1;
}

inline void mouse(W& w, QEvent::Type type, Qt::MouseButton button, QPointF pos,
                  Qt::MouseButtons held = Qt::NoButton) {
    QMouseEvent e(type, pos, w.qw()->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(w.qw(), &e);
}
inline void press(W& w, QPointF pos = {5, 5}, Qt::MouseButton b = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, b, pos, b);
}
inline void release(W& w, QPointF pos = {5, 5}, Qt::MouseButton b = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonRelease, b, pos);
}
inline void double_click(W& w, QPointF pos = {5, 5}) {
    mouse(w, QEvent::MouseButtonDblClick, Qt::LeftButton, pos, Qt::LeftButton);
}
inline void drag(W& w, QPointF pos, Qt::MouseButtons held = Qt::LeftButton) {
    mouse(w, QEvent::MouseMove, Qt::NoButton, pos, held);
}
inline void click(W& w, QPointF pos = {5, 5}) {
    press(w, pos);
    release(w, pos);
}
inline void enter(W& w) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w.qw()->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w.qw(), &e);
}
inline void leave(W& w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w.qw(), &e);
}

// The error log of the test, read back on demand.
struct Logs {
    quenza::test::TempDir dir;
    quenza::test::ScopedEnv env{"LOCALAPPDATA", dir.path().string()};
    std::filesystem::path errors = dir / "erreurs.log";
    Logs() {
        std::filesystem::create_directories(diag_log_path().parent_path());
        quenza::init_error_log(errors);
    }
    ~Logs() { quenza::close_error_log(); }
    std::string error_log() {
        quenza::close_error_log();
        std::string t = std::filesystem::exists(errors) ? quenza::test::read_file(errors) : "";
        quenza::init_error_log(errors);
        return t;
    }
    int count(const std::string& needle) {
        std::string t = error_log();
        int n = 0;
        for (auto p = t.find(needle); p != std::string::npos; p = t.find(needle, p + 1)) {
            ++n;
        }
        return n;
    }
};

// Each test gets a shown root frame; everything is destroyed and deleted
// when it ends.
class Painted : public ::testing::Test {
protected:
    void SetUp() override {
        root = W::make<KitFrame>(nullptr, 400, 300);
        root->qw()->resize(400, 300);
        root->qw()->show();
    }
    void TearDown() override {
        root->destroy();
        _flush_layouts();
        turn_event_loop();
        delete_later_now();
        LAYOUT_QUEUE().clear();
    }
    std::shared_ptr<KitFrame> root;
};

}  // namespace painted
