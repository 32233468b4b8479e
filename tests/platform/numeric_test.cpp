#include "platform/numeric.h"

#include <gtest/gtest.h>

TEST(Rounding, HalfToEven) {
    const std::pair<double, double> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {12.5, 12}, {13.5, 14},
                                               {-0.5, -0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}};
    for (auto [in, out] : cases) {
        EXPECT_EQ(quenza::round_half_even(in), out) << in;
    }
}

TEST(FloorDivision, RoundsTowardMinusInfinity) {
    struct Case {
        std::int64_t a, b, q, r;
    };
    const Case cases[] = {{7, 2, 3, 1}, {-7, 2, -4, 1}, {7, -2, -4, -1}, {-7, -2, 3, -1}, {6, 3, 2, 0}, {-6, 3, -2, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(quenza::floor_div(c.a, c.b), c.q) << c.a << "/" << c.b;
        EXPECT_EQ(quenza::floor_mod(c.a, c.b), c.r) << c.a << "%" << c.b;
    }
}

TEST(Utf8, LengthCountsCodePoints) {
    EXPECT_EQ(quenza::utf8_length("abc"), 3u);
    EXPECT_EQ(quenza::utf8_length("Vidéos"), 6u);
    EXPECT_EQ(quenza::utf8_length("\xF0\x9F\x93\x81 x"), 3u);  // emoji, space, x
}

TEST(Utf8, PrefixNeverCutsACodePoint) {
    EXPECT_EQ(quenza::utf8_prefix("Vidéos", 4), "Vidé");
    EXPECT_EQ(quenza::utf8_prefix("\xF0\x9F\x93\x81 x", 1), "\xF0\x9F\x93\x81");
    EXPECT_EQ(quenza::utf8_prefix("abc", 3), "abc");
    EXPECT_EQ(quenza::utf8_prefix("abc", 10), "abc");
    EXPECT_EQ(quenza::utf8_prefix("abc", 0), "");
}

TEST(Utf8, Validity) {
    EXPECT_TRUE(quenza::is_valid_utf8("plain"));
    EXPECT_TRUE(quenza::is_valid_utf8("Août \xF0\x9F\x93\x81"));
    EXPECT_FALSE(quenza::is_valid_utf8("\xff"));
    EXPECT_FALSE(quenza::is_valid_utf8("caf\xe9"));       // Latin-1 é
    EXPECT_FALSE(quenza::is_valid_utf8("\xC0\xAF"));      // overlong "/"
    EXPECT_FALSE(quenza::is_valid_utf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(quenza::is_valid_utf8("\xE2\x82"));      // truncated
    // ASCII is passed over by blocks of 16 bytes and words of 8: a sequence
    // at any place of a block or a word, or one that its end cuts.
    for (std::size_t avant = 0; avant < 34; ++avant) {
        SCOPED_TRACE(avant);
        const std::string a(avant, 'a');
        EXPECT_TRUE(quenza::is_valid_utf8(a + "\xC3\xA9" + a + "\xF0\x9F\x93\x81" + a));
        EXPECT_FALSE(quenza::is_valid_utf8(a + "\xE2\x82"));
        EXPECT_FALSE(quenza::is_valid_utf8(a + "\xE2\x82" + a + "bbbbbbbb"));
        EXPECT_FALSE(quenza::is_valid_utf8(a + "\xC3\xA9" + a + "\xC0\xAF" + a));
        EXPECT_FALSE(quenza::is_valid_utf8(a + "\x80" + a));
    }
}

TEST(Utf8, InvalidBytesEscapedWellFormedTextKept) {
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "photo.jpg", "photo.jpg"},
        {"accents_kept", "Août \xF0\x9F\x93\x81", "Août \xF0\x9F\x93\x81"},
        {"latin1_e_acute", "caf\xe9.txt", "caf\\xE9.txt"},
        {"overlong_slash", "a\xC0\xAF" "b", "a\\xC0\\xAFb"},
        {"truncated_at_the_end", "x\xE2\x82", "x\\xE2\\x82"},
        {"valid_after_invalid", "\xff\xC3\xA9", "\\xFF\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string e = quenza::escape_invalid_utf8(c.in);
        EXPECT_EQ(e, c.out);
        EXPECT_TRUE(quenza::is_valid_utf8(e));
    }
}
