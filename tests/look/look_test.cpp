/*
 * Checks how a colour name becomes a value, and how those values end up in fonts, frames and
 * buttons. The first tests are plain lookups on small palettes and on a font. Those on the Styles
 * fixture build real toolkit widgets from the option sets and read the options back with cget, so
 * they cover both the style functions and what the widget keeps of them.
 */
#include "look/look.h"

#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/qapp.h"
#include "toolkit/toplevel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quenza::look {
namespace {

using toolkit::List;
using toolkit::Value;

TEST(Colour, ThePaletteThenTheProgramsPaletteThenTheLastResort) {
    Palette c{{"accent", List{"#111111", "#222222"}}, {"business", Value("#F4B183")}};
    struct Row {
        const char* name;
        Value want;
    } rows[] = {
        {"accent", List{"#111111", "#222222"}},  // the palette's own, over the fallback's
        {"business", Value("#F4B183")},          // a single text stays a single text
        {"bg", List{"#F8FAFC", "#0B1220"}},      // missing: the program's palette's
        {"pause", List{"#FCA5A5", "#E98D8D"}},   // any of its 22 colours
        {"nope", Value("#FFFFFF")},              // in neither: white
    };
    for (const Row& r : rows) EXPECT_EQ(couleur(c, r.name), r.want) << r.name;
    EXPECT_EQ(couleur(c, "nope", Value("#A78BFA")), Value("#A78BFA"));
    // The literal form skips the program's palette.
    EXPECT_EQ(couleur_ou(c, "bg", Value("#22C55E")), Value("#22C55E"));
    // The extra parentheses keep the comma between the two colours from being read as a macro
    // argument separator.
    EXPECT_EQ(couleur_ou(c, "accent", Value("#22C55E")), (List{"#111111", "#222222"}));
}

TEST(Colour, CompletingAPaletteNeverOverwritesItsOwnColours) {
    // danger is in both arguments, success only in the second, so the result has 2 entries and not
    // 3: the first argument wins and the second fills its gaps.
    const Palette c = completee({{"danger", Value("#FCA5A5")}},
                                {{"danger", Value("#EF4444")}, {"success", Value("#22C55E")}});
    EXPECT_EQ(c.at("danger"), Value("#FCA5A5"));
    EXPECT_EQ(c.at("success"), Value("#22C55E"));
    EXPECT_EQ(c.size(), 2u);
}

TEST(Font, SizeAndWeightAsAsked) {
    auto gras = police(13, "bold");
    ASSERT_TRUE(gras);
    EXPECT_EQ(gras->cget("size"), Value(13));
    EXPECT_EQ(gras->cget("weight"), Value("bold"));
    EXPECT_EQ(police(12)->cget("weight"), Value("normal"));
    // Compares the pointers, not the options, which are equal here.
    EXPECT_NE(police(12), police(12)) << "each widget gets a font of its own";
}

class Styles : public testing::Test {
protected:
    Styles() { root_ = toolkit::W::make<toolkit::KitRoot>(); }
    ~Styles() override {
        // A root that is already destroyed must not be destroyed a second time.
        if (root_ && root_->_alive) root_->destroy();
    }
    std::shared_ptr<toolkit::KitButton> bouton(const toolkit::Options& o) {
        return toolkit::W::make<toolkit::KitButton>(root_, avec({{"text", "Modifier"}}, o));
    }
    std::shared_ptr<toolkit::KitRoot> root_;
    // The two pairs given first win over the entries of the same name in palette(), which pins the
    // business and white values that the button tests expect.
    const Palette c_ = completee({{"business", List{"#F4B183", "#F4B183"}}, {"white", List{"#FFFFFF", "#FFFFFF"}}},
                                palette());
};

TEST_F(Styles, ACardIsTheSurfaceWithTheCornersAskedAndAThinBorder) {
    for (const int rayon : {9, 16}) {
        // Two radii show that the corners follow the argument while the colours and the border
        // width do not.
        auto f = toolkit::W::make<toolkit::KitFrame>(root_, carte(palette(), rayon));
        EXPECT_EQ(f->cget("fg_color"), (List{"#FFFFFF", "#16233A"})) << rayon;
        EXPECT_EQ(f->cget("corner_radius"), Value(rayon));
        EXPECT_EQ(f->cget("border_width"), Value(1));
        EXPECT_EQ(f->cget("border_color"), (List{"#D9E3F0", "#2B3D5B"}));
    }
}

TEST_F(Styles, TheBusinessOutlineIsTransparentWithABorderAndTextInTheBusinessColour) {
    auto b = bouton(bouton_contour_metier(c_, 12));
    EXPECT_EQ(b->cget("text"), Value("Modifier"));
    EXPECT_EQ(b->cget("corner_radius"), Value(9));
    EXPECT_EQ(b->cget("fg_color"), Value("transparent"));
    EXPECT_EQ(b->cget("hover_color"), (List{"#F1F5FB", "#1D2B45"}));
    EXPECT_EQ(b->cget("border_width"), Value(1));
    EXPECT_EQ(b->cget("border_color"), (List{"#F4B183", "#F4B183"}));
    EXPECT_EQ(b->cget("text_color"), (List{"#F4B183", "#F4B183"}));
    const Value f = b->cget("font");
    // The font comes back inside a Value, so get_if gives a pointer to the shared_ptr, or null
    // when the option holds another type. Both levels are checked before the double dereference
    // below.
    const auto* font = f.get_if<std::shared_ptr<toolkit::KitFont>>();
    ASSERT_TRUE(font && *font);
    EXPECT_EQ((*font)->cget("size"), Value(12));
    EXPECT_EQ((*font)->cget("weight"), Value("bold"));
}

TEST_F(Styles, TheChosenModeIsFilledWithTheAccentAndTheOtherIsPale) {
    struct Row {
        bool choisi;
        List fond, survol, texte, texte_inactif;
    } rows[] = {
        {true, {"#A78BFA", "#A78BFA"}, {"#9270E8", "#8B6FE8"}, {"#FFFFFF", "#FFFFFF"}, {"#FFFFFF", "#FFFFFF"}},
        {false, {"#F1F5FB", "#1D2B45"}, {"#D9E3F0", "#2B3D5B"}, {"#A78BFA", "#A78BFA"}, {"#70819A", "#91A4BF"}},
    };
    for (const Row& r : rows) {
        auto b = bouton(bouton_mode(c_, r.choisi));
        EXPECT_EQ(b->cget("corner_radius"), Value(8)) << r.choisi;
        EXPECT_EQ(b->cget("fg_color"), Value(r.fond)) << r.choisi;
        EXPECT_EQ(b->cget("hover_color"), Value(r.survol)) << r.choisi;
        EXPECT_EQ(b->cget("text_color"), Value(r.texte)) << r.choisi;
        // Restyled for the other mode, every colour follows, the disabled text too.
        b->configure(couleurs_bouton_mode(c_, !r.choisi));
        // There and back again: if one mode's set left out a colour that the other one sets, the
        // other mode's value would stay behind and show in these checks.
        b->configure(couleurs_bouton_mode(c_, r.choisi));
        EXPECT_EQ(b->cget("fg_color"), Value(r.fond)) << r.choisi;
        EXPECT_EQ(b->cget("text_color_disabled"), Value(r.texte_inactif)) << r.choisi;
    }
}

}  // namespace
}  // namespace quenza::look
