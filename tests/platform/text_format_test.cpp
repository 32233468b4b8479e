/*
 * Checks the filling of named {placeholders} in a text, with optional format specs, and the
 * listing of their names.
 */
#include "platform/text_format.h"

#include <gtest/gtest.h>

using quenza::format_text;

TEST(FormatText, Table) {
    struct Case {
        const char* name;
        std::string tmpl;
        std::vector<quenza::FormatArg> args;
        std::string expected;
    };
    // What cannot be filled stays in the text as written: an unknown name, a bad spec, a lone
    // brace. 12.25 is exact in binary, so one decimal is a true tie and goes to the even 12.2. The
    // width in 03d includes the sign, giving "-05".
    const std::vector<Case> cases = {
        {"named", "{n} fichiers", {{"n", 3}}, "3 fichiers"},
        {"zero padded", "{h}h{m:02d}", {{"h", 1}, {"m", 5}}, "1h05"},
        {"text value", "Dossier : {d}", {{"d", "Vidéos"}}, "Dossier : Vidéos"},
        {"unknown left alone", "{n} et {x}", {{"n", 1}}, "1 et {x}"},
        {"repeated", "{a}-{a}", {{"a", "z"}}, "z-z"},
        {"escaped braces", "{{n}} = {n}", {{"n", 2}}, "{n} = 2"},
        {"float precision", "{p:.1f} %", {{"p", 12.25}}, "12.2 %"},
        {"thousands", "{n:,}", {{"n", 1234567}}, "1,234,567"},
        {"bad spec left alone", "{n:q}", {{"n", 1}}, "{n:q}"},
        {"not a name", "{ n }", {{"n", 1}}, "{ n }"},
        {"lone brace", "a { b", {}, "a { b"},
        {"negative padded", "{v:03d}", {{"v", -5}}, "-05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_text(c.tmpl, c.args), c.expected) << c.name;
    }
}

TEST(PlaceholderNames, InOrder) {
    // The doubled braces around b are an escape, not a placeholder. Specs are dropped and repeats
    // kept.
    auto names = quenza::placeholder_names("{a} {{b}} {c:02d} {a}");
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "a"}));
}
