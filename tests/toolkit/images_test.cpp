/*
 * Checks how toolkit images are copied, sized, cached and chosen by appearance mode, using small
 * plain-coloured pictures. A KitImage fits its picture into a box scaled by the device ratio and
 * the global K, and keeps one rendered pixmap. Mode and K are shared by the whole process, so
 * scoped guards set them and put them back.
 */
#include "toolkit/images.h"

#include "toolkit/core.h"

#include <gtest/gtest.h>

using namespace quenza::toolkit;

namespace {

// The fill is needed because a new QImage holds uninitialised pixels.
ImageRef image(int w, int h, QColor colour, QImage::Format format = QImage::Format_RGB32) {
    auto img = std::make_shared<QImage>(w, h, format);
    img->fill(colour);
    return img;
}

// The initialiser of saved runs before the constructor body, so it holds the value from before the
// change. Guards nest, each restoring what it found.
struct ScopedMode {
    bool saved = STATE().dark;
    explicit ScopedMode(bool dark) { STATE().dark = dark; }
    ~ScopedMode() { STATE().dark = saved; }
};

struct ScopedK {
    double saved = K;
    explicit ScopedK(double k) { K = k; }
    ~ScopedK() { K = saved; }
};

}  // namespace

// Four bytes for each of 3 pixels make lines of 12. The buffers are compared through constBits
// because bits would detach a shared image and hide the sharing.
TEST(PilToQImage, GivesAnOwnedRgbaCopy) {
    auto rgb = image(3, 2, QColor(10, 20, 30), QImage::Format_RGB888);
    QImage q = _pil_to_qimage(*rgb);
    EXPECT_EQ(q.width(), 3);
    EXPECT_EQ(q.height(), 2);
    EXPECT_EQ(q.bytesPerLine(), 12);
    EXPECT_EQ(q.format(), QImage::Format_RGBA8888);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(q.pixelColor(x, y), QColor(10, 20, 30, 255));
        }
    }
    EXPECT_NE(q.constBits(), rgb->constBits());
}

// Without a picture, nothing is cached. Setting the size drops the cache even when the value is
// unchanged, while a light_image given as text leaves it. A rejected size leaves the old one in
// place.
TEST(KitImage, DefaultsAndSizeConfiguration) {
    KitImage none;
    EXPECT_EQ(none._size, (std::pair<double, double>{20, 20}));
    EXPECT_FALSE(none._cache.has_value());
    EXPECT_EQ(none.pixmap(), nullptr);
    EXPECT_FALSE(none._cache.has_value());

    KitImage img(image(10, 10, Qt::red));
    img.configure({{"size", Value{32, 32}}});
    EXPECT_EQ(img._size, (std::pair<double, double>{32, 32}));
    ASSERT_NE(img.pixmap(1.0), nullptr);
    img.configure({{"light_image", "autre"}});
    EXPECT_TRUE(img._cache.has_value());
    img.configure({{"size", Value{32, 32}}});
    EXPECT_FALSE(img._cache.has_value());
    EXPECT_THROW(img.configure({{"size", 5}}), std::invalid_argument);
    EXPECT_EQ(img._size, (std::pair<double, double>{32, 32}));
}

// The box is 20 * 2 = 40 pixels a side, and the 2:1 picture fits it as 40 by 20. A side of 25 *
// 1.5 = 37.5 is cut to 37.
TEST(KitImage, PixmapFitsTheBoxAtTheDeviceRatio) {
    ScopedK k(1.0);
    KitImage wide(image(100, 50, Qt::blue));
    const QPixmap* pm = wide.pixmap(2.0);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->size(), QSize(40, 20));
    EXPECT_EQ(pm->devicePixelRatio(), 2.0);
    EXPECT_EQ(pm->deviceIndependentSize(), QSizeF(20, 10));

    KitImage square(image(100, 100, Qt::blue), nullptr, {25, 25});
    EXPECT_EQ(square.pixmap(1.5)->size(), QSize(37, 37));
}

// Ratio 1.004 shares the entry of 1.0, but 1.01 does not. The key is kept rather than the pointer,
// since a later call may replace the single entry.
TEST(KitImage, OneEntryCacheKeyedByRatioAndFactor) {
    ScopedK k(1.0);
    KitImage img(image(40, 40, Qt::green));
    const QPixmap* first = img.pixmap(1.0);
    qint64 key = first->cacheKey();
    EXPECT_EQ(img.pixmap(1.0)->cacheKey(), key);
    EXPECT_EQ(img.pixmap(1.004)->cacheKey(), key);
    EXPECT_NE(img.pixmap(1.01)->cacheKey(), key);
    qint64 at101 = img.pixmap(1.01)->cacheKey();
    K = 0.8;
    EXPECT_NE(img.pixmap(1.01)->cacheKey(), at101);
}

TEST(KitImage, EachModeFallsBackToTheOtherImage) {
    ScopedK k(1.0);
    KitImage only_dark(nullptr, image(8, 8, Qt::black));
    KitImage only_light(image(8, 8, Qt::white));
    {
        ScopedMode light(false);
        EXPECT_EQ(only_dark.pixmap(1.0)->toImage().pixelColor(4, 4), QColor(Qt::black));
    }
    {
        ScopedMode dark(true);
        EXPECT_EQ(only_light.pixmap(1.0)->toImage().pixelColor(4, 4), QColor(Qt::white));
    }
    KitImage both(image(8, 8, Qt::white), image(8, 8, Qt::black));
    // The guard also undoes the direct assignment below it. The same object must follow the mode
    // without being configured again, so a pixmap cached for one mode may not be served in the
    // other.
    ScopedMode dark(true);
    EXPECT_EQ(both.pixmap(1.0)->toImage().pixelColor(4, 4), QColor(Qt::black));
    STATE().dark = false;
    EXPECT_EQ(both.pixmap(1.0)->toImage().pixelColor(4, 4), QColor(Qt::white));
}

TEST(PhotoImage, KeepsTheImageByReference) {
    auto img = image(2, 2, Qt::red);
    PhotoImage p(img);
    EXPECT_EQ(p.pil.get(), img.get());
}
