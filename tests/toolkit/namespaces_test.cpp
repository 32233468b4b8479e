/*
 * Checks that the kit, kitcore and kitimage namespaces expose the toolkit's own types and
 * functions, types at compile time and functions by address.
 */
#include "toolkit/namespaces.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

// The namespaces hand out the toolkit's own classes, not copies.
static_assert(std::is_same_v<kit::StringVar, quenza::toolkit::StringVar>);
static_assert(std::is_same_v<kitcore::StringVar, kit::StringVar>);
static_assert(std::is_same_v<kitcore::BooleanVar, kit::BooleanVar>);
static_assert(std::is_same_v<kit::KitFont, quenza::toolkit::KitFont>);
static_assert(std::is_same_v<kit::KitImage, quenza::toolkit::KitImage>);
static_assert(std::is_same_v<kitimage::PhotoImage, quenza::toolkit::PhotoImage>);

TEST(Namespaces, FunctionsAreTheToolkitsOwn) {
    EXPECT_EQ(&kit::set_appearance_mode, &quenza::toolkit::set_appearance_mode);
    EXPECT_EQ(&kit::set_default_color_theme, &quenza::toolkit::set_default_color_theme);
}

// The variable is stored as a pointer to its base Var, so get_if must ask for that type and not
// for StringVar. KitError has to derive from std::exception, or it would escape the handler and
// fail the test.
TEST(Namespaces, VariablesAndFontsTravelAsOptionValues) {
    auto var = std::make_shared<kit::StringVar>("texte");
    quenza::toolkit::Value opt = var;
    const auto* held = opt.get_if<std::shared_ptr<quenza::toolkit::Var>>();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->get(), var.get());
    quenza::toolkit::Value font = std::make_shared<kit::KitFont>();
    EXPECT_TRUE(font.truthy());
    try {
        throw kitcore::KitError("bad window path name");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "bad window path name");
    }
}
