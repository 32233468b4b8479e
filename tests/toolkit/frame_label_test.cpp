/*
 * Renders frames and labels off screen and checks single pixels, requested sizes and fitted text,
 * with buttons and checkboxes joining in for the shortening of long text. Tests that depend on
 * scale fix K first, since sizes and drawing both follow it. Text is mostly checked through its
 * measured block or by finding the first column of a given colour, so the tests do not depend on
 * exact glyph shapes.
 */
#include "painted_support.h"

#include "toolkit/drawing.h"
#include "toolkit/fonts.h"
#include "toolkit/images.h"
#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/toggle.h"

#include <QFontMetricsF>

#include <functional>

using namespace painted;

namespace {

// An appearance mode, a scale factor and the fill colour a default frame must then show.
struct ModeCase {
    const char* name;
    bool dark;
    double k;
    const char* fill;
};

class FrameLook : public Painted, public ::testing::WithParamInterface<ModeCase> {};

}  // namespace

// The width and height options stay 200 under a factor of 0.75 too, as they are kept in design
// pixels. The frame is rendered at 60 by 40, so a pixel halfway down the left edge shows whether
// there is a border, and the corner pixel shows the rounding.
TEST_P(FrameLook, DefaultFrameIsARoundedFilledBoxWithoutBorder) {
    ScopedMode mode(GetParam().dark);
    ScopedK k(GetParam().k);
    auto f = W::make<KitFrame>(root);
    EXPECT_EQ(f->cget("width"), Value(200));
    EXPECT_EQ(f->cget("height"), Value(200));
    QImage img = render(*f, 60, 40);
    EXPECT_EQ(px(img, 30, 20), opaque(GetParam().fill));
    EXPECT_EQ(px(img, 0, 20), opaque(GetParam().fill));  // no border
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);          // rounded corner
}

INSTANTIATE_TEST_SUITE_P(Modes, FrameLook,
                         ::testing::Values(ModeCase{"light", false, 1.0, "#DBDBDB"},
                                           ModeCase{"dark", true, 1.0, "#2B2B2B"},
                                           ModeCase{"light_075", false, 0.75, "#DBDBDB"},
                                           ModeCase{"dark_075", true, 0.75, "#2B2B2B"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The border width is cut to whole pixels, not rounded: 1.7 paints column 0 only, where rounding
// would paint column 1 as well. The first column past the border must stay fully transparent.
TEST_F(Painted, TransparentFrameShowsOnlyItsWholeBorderWidth) {
    ScopedK k(1.0);
    ScopedMode light(false);
    auto f = W::make<KitFrame>(root, Options{{"fg_color", "transparent"}, {"border_width", 0}});
    QImage none = render(*f, 40, 40);
    for (int x = 0; x < 40; x += 3) {
        ASSERT_EQ(none.pixelColor(x, 20).alpha(), 0) << x;
    }
    f->configure({{"border_width", 2}});
    QImage two = render(*f, 40, 40);
    EXPECT_EQ(px(two, 0, 20), opaque("#979DA2"));
    EXPECT_EQ(px(two, 1, 20), opaque("#979DA2"));
    EXPECT_EQ(two.pixelColor(2, 20).alpha(), 0);
    f->configure({{"border_width", 1.7}});
    QImage one = render(*f, 40, 40);
    EXPECT_EQ(px(one, 0, 20), opaque("#979DA2"));
    EXPECT_EQ(one.pixelColor(1, 20).alpha(), 0);
}

// ---------------------------------------------------------------- label

TEST_F(Painted, EmptyLabelRequestsItsPaddingAndDefaultHeight) {
    // With nothing to show, the natural size is just 2 by 2 of padding. The request then raises
    // the height to 28 but leaves the width at 2.
    ScopedK k(1.0);
    auto l = W::make<KitLabel>(root);
    EXPECT_EQ(l->_block(), (Size{0, 0}));
    EXPECT_EQ(l->_natural(), (std::pair<double, double>{2, 2}));
    EXPECT_EQ(l->_req(), (Size{2, 28}));
}

// The 8 by 8 picture takes the size given to KitImage, not its own: 20 at 1.25 is 25, and the
// padding adds 2 to make 27. Once there is text the image counts neither in the measure nor in the
// drawing, so the centre pixel is no longer green.
TEST_F(Painted, ImageLabelMeasuresTheScaledImageUnlessItHasText) {
    ScopedK k(1.25);
    auto pic = std::make_shared<QImage>(8, 8, QImage::Format_RGBA8888);
    pic->fill(QColor("#00FF00"));
    auto image = std::make_shared<KitImage>(pic, pic, std::pair<double, double>{20, 20});
    auto l = W::make<KitLabel>(root, Options{{"image", image}});
    EXPECT_EQ(l->_block(), (Size{25, 25}));
    EXPECT_EQ(l->_natural(), (std::pair<double, double>{27, 27}));
    QImage shown = render(*l, 40, 40);
    EXPECT_EQ(px(shown, 20, 20), opaque("#00FF00"));
    l->configure({{"text", "Texte"}});
    EXPECT_EQ(l->_block(), _text_block(_qfont(Value()), "Texte"));
    QImage text = render(*l, 40, 40);
    EXPECT_NE(px(text, 20, 20), opaque("#00FF00"));
}

struct LabelTextCase {
    const char* name;
    Value text;
    std::string shown;
};

class LabelText : public Painted, public ::testing::WithParamInterface<LabelTextCase> {};

// Values that count as false, here 0, false and none, show nothing, while 12 shows as "12". The
// block sizes are compared, and a label that showed "0" would measure wider than the empty text.
TEST_P(LabelText, ShowsTheTextFormOfATrueValue) {
    auto l = W::make<KitLabel>(root, Options{{"text", GetParam().text}});
    EXPECT_EQ(l->_block(), _text_block(_qfont(Value()), GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Texts, LabelText,
                         ::testing::Values(LabelTextCase{"zero", 0, ""}, LabelTextCase{"twelve", 12, "12"},
                                           LabelTextCase{"false", false, ""}, LabelTextCase{"none", Value(), ""},
                                           LabelTextCase{"text", "Dossier", "Dossier"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An anchor word, and whether it must put the text at the left edge.
struct AnchorCase {
    const char* name;
    const char* anchor;
    bool left;
};

class LabelAnchor : public Painted, public ::testing::WithParamInterface<AnchorCase> {};

// The solid block characters make the red easy to find. In a label 200 wide, text at the left
// starts before 10, while centred or right-aligned text starts past 80. "W" works like "w", and
// the unknown word "milieu" centres.
TEST_P(LabelAnchor, PlacesTheBlockAnyCaseAndCentresOnAMiss) {
    ScopedK k(1.0);
    auto l = W::make<KitLabel>(root, Options{{"text", "██"}, {"text_color", "#FF0000"}, {"anchor", GetParam().anchor}});
    QImage img = render(*l, 200, 28);
    int x = leftmost(img, QColor("#FF0000"));
    ASSERT_GE(x, 0);
    if (GetParam().left) {
        EXPECT_LT(x, 10);
    } else {
        EXPECT_GT(x, 80);
    }
}

INSTANTIATE_TEST_SUITE_P(Anchors, LabelAnchor,
                         ::testing::Values(AnchorCase{"w", "w", true}, AnchorCase{"W_upper", "W", true},
                                           AnchorCase{"nw", "nw", true}, AnchorCase{"center", "center", false},
                                           AnchorCase{"unknown", "milieu", false}, AnchorCase{"e", "e", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One glyph stands above six, so for a glyph width w the short line starts at 0 when left-aligned,
// 2.5w when centred and 5w when right-aligned. "Left" with a capital is not recognised and
// centres. The "w" anchor keeps the block itself at the left, so only the justification moves the
// lines.
TEST_F(Painted, JustifyAlignsOnlyForTheExactLowerCaseWords) {
    ScopedK k(1.0);
    auto line_starts = [&](const char* justify) {
        auto l = W::make<KitLabel>(root, Options{{"text", "█\n██████"}, {"text_color", "#FF0000"},
                                                {"justify", justify}, {"anchor", "w"}});
        // At a height of 60 each line falls in its own half, which lets the two searches see one
        // line each.
        QImage img = render(*l, 200, 60);
        return std::pair{leftmost(img, QColor("#FF0000"), 0, 30), leftmost(img, QColor("#FF0000"), 30, 60)};
    };
    auto left = line_starts("left");
    EXPECT_EQ(left.first, left.second);
    auto capital = line_starts("Left");
    EXPECT_GT(capital.first, capital.second + 10);
    auto right = line_starts("right");
    EXPECT_GT(right.first, capital.first);
}

// "transparent" is accepted as an option but cannot paint text, so the glyphs come out black
// rather than vanish.
TEST_F(Painted, AnUnpaintableTextColourDrawsBlack) {
    ScopedK k(1.0);
    auto l = W::make<KitLabel>(root, Options{{"text", "██"}, {"text_color", "transparent"}});
    QImage img = render(*l, 100, 28);
    EXPECT_GE(leftmost(img, QColor("#000000")), 0);
}

// The wrap width must reach the measure as well as the drawing, or the label would request the
// height of a single line and have no room for the others.
TEST_F(Painted, WrappedLabelMeasuresInItsColumn) {
    ScopedK k(1.0);
    const std::string text = "un texte assez long pour passer sur plusieurs lignes";
    auto l = W::make<KitLabel>(root, Options{{"text", text}, {"wraplength", 100}});
    EXPECT_EQ(l->_block(), _text_block(_qfont(Value()), text, 100));
    EXPECT_GT(l->_block().h, _text_block(_qfont(Value()), text).h);
}

// A text given less room than it needs is never cut in a word: it ends on
// its last whole word that fits, followed by "…", and shows whole as the
// widget's tooltip; given the room again it is whole and the tooltip goes.
TEST_F(Painted, ATextTooNarrowEndsOnAWholeWordWithAnEllipsisAndATooltip) {
    ScopedK k(1.0);
    const std::string text = "Supprimer les sous-dossiers vides du dossier source";
    const QFont f = _qfont(Value());
    const double whole = QFontMetricsF(f).horizontalAdvance(QString::fromStdString(text));
    // Pairs each widget with a call to its own _shown(), so the loop can treat three different
    // types alike.
    struct Case {
        const char* name;
        std::shared_ptr<W> widget;
        std::function<FittedText()> shown;
    };
    auto label = W::make<KitLabel>(root, Options{{"text", text}});
    auto button = W::make<KitButton>(root, Options{{"text", text}});
    auto box = W::make<KitCheckBox>(root, Options{{"text", text}});
    const Case cases[] = {{"label", label, [&] { return label->_shown(); }},
                          {"button", button, [&] { return button->_shown(); }},
                          {"checkbox", box, [&] { return box->_shown(); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is fitted to the size being rendered, so render() has to come before shown().
        // Half the full advance is too narrow, and a height of 24 leaves room for one line only.
        render(*c.widget, static_cast<int>(whole / 2), 24);
        const FittedText narrow = c.shown();
        ASSERT_EQ(narrow.lines.size(), 1u);
        EXPECT_FALSE(narrow.whole);
        const QString line = narrow.lines[0];
        ASSERT_TRUE(line.endsWith(QStringLiteral("\u2026"))) << line.toStdString();
        // Without the ellipsis, the kept part must be followed by a space in the full text:
        // "Supprimer les" passes, "Supprimer le" does not.
        const QString kept = line.left(line.size() - 1);
        EXPECT_TRUE(QString::fromStdString(text).startsWith(kept + " ")) << line.toStdString();
        EXPECT_LE(QFontMetricsF(f).horizontalAdvance(line), whole / 2);
        EXPECT_EQ(c.widget->qw()->toolTip().toStdString(), text);

        // The extra 60 leaves room for what a button or a checkbox draws around its text.
        render(*c.widget, static_cast<int>(whole) + 60, 24);
        EXPECT_TRUE(c.shown().whole);
        EXPECT_EQ(c.shown().joined().toStdString(), text);
        EXPECT_TRUE(c.widget->qw()->toolTip().isEmpty());
    }
    // A button high enough for two lines shows its words on two lines.
    render(*button, static_cast<int>(whole * 0.7), 48);
    // At 0.7 of the full width one line cannot hold the text, but two offer 1.4 times that width,
    // so nothing is cut.
    const FittedText two = button->_shown();
    EXPECT_TRUE(two.whole);
    ASSERT_EQ(two.lines.size(), 2u);
    // The line break takes the place of one space, so joining the lines with a space must give
    // back the text.
    EXPECT_EQ((two.lines[0] + " " + two.lines[1]).toStdString(), text);
}
