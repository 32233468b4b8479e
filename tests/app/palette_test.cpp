/*
 * Checks the built-in colour table by value: 22 uniquely named light and dark pairs in uppercase
 * hex, a fixed first and last entry, and lookup by name.
 */
#include "app/palette.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <set>
#include <string>

namespace quenza::app {
namespace {

TEST(Palette, TwentyTwoHexPairsHandedOutAsCopies) {
    Palette p = _palette();
    ASSERT_EQ(p.size(), 22u);
    const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    std::set<std::string> names;
    for (const auto& [name, pair] : p) {
        names.insert(name);
        EXPECT_TRUE(hex.match(QString::fromStdString(pair.light)).hasMatch()) << name;
        EXPECT_TRUE(hex.match(QString::fromStdString(pair.dark)).hasMatch()) << name;
    }
    EXPECT_EQ(names.size(), 22u);
    EXPECT_EQ(p.front().first, "bg");
    EXPECT_EQ(p.back().first, "business");
    ASSERT_NE(palette_find(p, "pause"), nullptr);
    EXPECT_EQ(*palette_find(p, "pause"), (ColourPair{"#FCA5A5", "#E98D8D"}));
    // Writes to the local table, then reads a fresh one: "bg" must still be #0B1220, so no caller
    // can recolour another's palette.
    p[0].second.dark = "#000000";
    EXPECT_EQ(palette_find(_palette(), "bg")->dark, "#0B1220");
    EXPECT_EQ(palette_find(p, "nope"), nullptr);
}

}  // namespace
}  // namespace quenza::app
