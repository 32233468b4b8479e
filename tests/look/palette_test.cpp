/*
 * Checks that the palette holds 22 names, each with two upper-case hex colours, and that each call
 * to palette() hands out an independent copy.
 */
#include "look/palette.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <string>

namespace quenza::look {
namespace {

using toolkit::List;
using toolkit::Value;

TEST(Palette, TwentyTwoHexPairsHandedOutAsCopies) {
    Palette p = palette();
    ASSERT_EQ(p.size(), 22u);
    const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    for (const auto& [name, colour] : p) {
        const List* pair = colour.get_if<List>();
        // The test stops here on a bad entry, because the at() calls below need two elements.
        ASSERT_TRUE(pair && pair->size() == 2) << name;
        EXPECT_TRUE(hex.match(QString::fromStdString(pair->at(0).to_text())).hasMatch()) << name;
        EXPECT_TRUE(hex.match(QString::fromStdString(pair->at(1).to_text())).hasMatch()) << name;
    }
    EXPECT_EQ(p.count("bg"), 1u);
    EXPECT_EQ(p.count("business"), 1u);
    ASSERT_EQ(p.count("pause"), 1u);
    EXPECT_EQ(p.at("pause"), (List{"#FCA5A5", "#E98D8D"}));
    p["bg"] = List{"#F8FAFC", "#000000"};
    // The write above reached p alone: a fresh call still gives #0B1220.
    EXPECT_EQ(palette().at("bg"), (List{"#F8FAFC", "#0B1220"}));
    EXPECT_EQ(p.count("nope"), 0u);
}

}  // namespace
}  // namespace quenza::look
