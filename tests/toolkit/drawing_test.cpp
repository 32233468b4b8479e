/*
 * Checks box painting, text measurement and the reading of loosely typed option values. Box runs
 * _draw_box once on its own image and keeps both the pixels and the painter's final state, so a
 * test can compare single alpha values or the pen and brush left behind. Painting happens in the
 * Box constructor, so a test that depends on the scale has to set ScopedK first. _text_block is
 * checked mostly by comparing one measurement with another, which avoids tying the tests to one
 * font's metrics.
 */
#include "painted_support.h"

#include "toolkit/drawing.h"
#include "toolkit/fonts.h"

#include <QFontMetricsF>

using namespace painted;

namespace {

const QColor RED("#FF0000");

// Paints one box on a transparent image and gives the image and the
// painter's state after the call.
struct Box {
    QImage img;
    bool antialiased = false;
    Qt::PenStyle pen = Qt::SolidLine;
    Qt::BrushStyle brush = Qt::NoBrush;
    Box(int w, int h, double radius, std::optional<QColor> fill, double bw = 0, std::optional<QColor> bc = {},
        bool actual = false)
        : img(w, h, QImage::Format_ARGB32_Premultiplied) {
        // A new QImage starts with undefined pixels, so without this fill the zero-alpha checks
        // and empty() would read garbage.
        img.fill(Qt::transparent);
        QPainter p(&img);
        _draw_box(p, w, h, radius, fill, bw, bc, actual);
        // The state is read before anything restores the painter, so it shows what _draw_box left
        // set.
        antialiased = p.testRenderHint(QPainter::Antialiasing);
        pen = p.pen().style();
        brush = p.brush().style();
    }
    int alpha(int x, int y) const { return img.pixelColor(x, y).alpha(); }
    bool empty() const {
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                if (alpha(x, y) != 0) {
                    return false;
                }
            }
        }
        return true;
    }
};

}  // namespace

TEST(DrawBox, RadiusIsClampedToHalfTheSmallerSide) {
    ScopedK k(1.0);
    // A 40 x 10 box with radius 20 has round ends of radius 5: the pixel at
    // (4, 0) lies inside a circle of radius 5 but outside a 20 x 5 corner.
    Box b(40, 10, 20, RED);
    EXPECT_GT(b.alpha(4, 0), 128);
    EXPECT_LT(b.alpha(0, 0), 64);
    EXPECT_EQ(b.alpha(20, 5), 255);
    EXPECT_EQ(b.pen, Qt::NoPen);
    EXPECT_EQ(b.brush, Qt::SolidPattern);
    // A negative radius gives square corners.
    EXPECT_EQ(Box(40, 10, -3, RED).alpha(0, 0), 255);
}

TEST(DrawBox, BorderLiesInsideTheBox) {
    // 2 real pixels on 100 x 30 with radius 6: stroked along (1, 1, 98, 28).
    Box b(100, 30, 6, std::nullopt, 2, RED, true);
    // The 2 pixel pen is centred on x = 1 and so covers x from 0 to 2, which makes columns 0 and 1
    // opaque and leaves column 2 clear. At the bottom it is centred on y = 29 and covers rows 28
    // and 29.
    EXPECT_EQ(b.alpha(0, 15), 255);
    EXPECT_EQ(b.alpha(1, 15), 255);
    EXPECT_EQ(b.alpha(2, 15), 0);
    EXPECT_EQ(b.alpha(50, 29), 255);
    EXPECT_EQ(b.alpha(50, 27), 0);
    EXPECT_EQ(b.alpha(50, 15), 0);
    EXPECT_EQ(b.pen, Qt::SolidLine);
    EXPECT_EQ(b.brush, Qt::NoBrush);
}

TEST(DrawBox, ABorderNeedsBothAWidthAndAColour) {
    ScopedK k(1.0);
    EXPECT_TRUE(Box(20, 20, 0, std::nullopt, 0, RED).empty());
    EXPECT_TRUE(Box(20, 20, 0, std::nullopt, 3, std::nullopt).empty());
    Box nothing(20, 20, 0, std::nullopt);
    EXPECT_TRUE(nothing.empty());
    EXPECT_TRUE(nothing.antialiased);
}

TEST(DrawBox, ADesignBorderNeverVanishesButARealOneIsKept) {
    ScopedK k(0.4);  // S(1) would be 0
    Box scaled(20, 20, 0, std::nullopt, 1, RED);
    EXPECT_EQ(scaled.alpha(0, 10), 255);
    EXPECT_EQ(scaled.alpha(1, 10), 0);
    // A real width of 3 fills columns 0 to 2; scaled by 0.4 it would come to 1.2 and column 2
    // would not be opaque.
    Box real(20, 20, 0, std::nullopt, 3, RED, true);
    EXPECT_EQ(real.alpha(2, 10), 255);
    EXPECT_EQ(real.alpha(3, 10), 0);
}

struct BlockCase {
    const char* name;
    double rect_w, rect_h, line_h;
    Size block;
};

class BlockSize : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockSize, AddsItsMargin) {
    const BlockCase& c = GetParam();
    EXPECT_EQ(_block_size(c.rect_w, c.rect_h, c.line_h), c.block);
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockSize,
                         ::testing::Values(BlockCase{"hundred", 100.0, 15.0, 15.0, {106, 16}},
                                           BlockCase{"fifty", 50.0, 15.2, 15.0, {55, 17}},
                                           BlockCase{"half", 0.5, 10.0, 15.3, {4, 17}},
                                           BlockCase{"two_lines", 10.0, 30.0, 15.0, {14, 31}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextBlock, EmptyMeasuresNothingAndLineFeedsBreakLines) {
    const QFont font = _qfont(Value());
    EXPECT_EQ(_text_block(font, ""), (Size{0, 0}));
    Size one = _text_block(font, "ligne");
    Size two = _text_block(font, "ligne\nligne");
    EXPECT_EQ(two.w, one.w);
    EXPECT_GT(two.h, one.h + QFontMetricsF(font).height() / 2);
    // No wrap for 0 or a negative width.
    const std::string long_text = "un texte assez long pour passer sur plusieurs lignes";
    Size flat = _text_block(font, long_text);
    EXPECT_EQ(_text_block(font, long_text, 0), flat);
    EXPECT_EQ(_text_block(font, long_text, -5), flat);
    EXPECT_EQ(flat.h, one.h);
    Size wrapped = _text_block(font, long_text, 100);
    // The limit is the wrap width of 100 plus its margin, 106 as in the hundred case above.
    EXPECT_LE(wrapped.w, 106);
    EXPECT_GT(wrapped.h, flat.h);
}

struct TextCase {
    const char* name;
    Value v;
    std::string text;
};

class OptionText : public ::testing::TestWithParam<TextCase> {};

TEST_P(OptionText, ReadsNoneAsEmpty) { EXPECT_EQ(option_text(GetParam().v), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Texts, OptionText,
                         ::testing::Values(TextCase{"none", Value(), ""}, TextCase{"empty", "", ""},
                                           TextCase{"zero", 0, "0"}, TextCase{"number", 12, "12"},
                                           TextCase{"text", "Trier", "Trier"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole text has to be a number once outer spaces are dropped, so "0.25x" throws instead of
// giving 0.25.
TEST(ToReal, ReadsNumbersAndNumericTextsOnly) {
    EXPECT_DOUBLE_EQ(to_real(3), 3.0);
    EXPECT_DOUBLE_EQ(to_real(0.25), 0.25);
    EXPECT_DOUBLE_EQ(to_real(" 0.25 "), 0.25);
    EXPECT_DOUBLE_EQ(to_real("-2"), -2.0);
    EXPECT_THROW(to_real("0.25x"), std::invalid_argument);
    EXPECT_THROW(to_real(""), std::invalid_argument);
    EXPECT_THROW(to_real(Value()), std::invalid_argument);
    EXPECT_THROW(to_real(List{1, 2}), std::invalid_argument);
}
