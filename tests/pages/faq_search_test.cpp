/*
 * Tests the FAQ page's helpers as plain function calls, with no window: query matching, open and
 * closed states, wrap widths and header text. The matching cases turn the raw entry and its
 * placeholder into a query, join question, answer and title into one haystack, then compare the
 * visibility verdict with the table. The state test keeps two FaqOpenStates side by side, and the
 * query text decides which of them a call reads or writes.
 */
#include "pages/faq_search.h"

#include <gtest/gtest.h>

using namespace quenza::pages;

namespace {

struct MatchCase {
    const char* name;
    const char* entry;
    const char* placeholder;
    const char* question;
    const char* answer;
    const char* title;
    bool visible;
};

class FaqMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(FaqMatch, QueryAgainstHaystack) {
    const auto& c = GetParam();
    const std::string query = faq_requete(c.entry, c.placeholder);
    const std::string hay = faq_haystack(c.question, c.answer, c.title);
    EXPECT_EQ(faq_question_visible(hay, query), c.visible) << c.name << " query='" << query << "'";
}

// Case folding is full, so "strasse" finds "Straße", but accents are kept, so "fevrier" does not
// find "février". Fields must not run together: "fin début" finds nothing although the question
// ends in "fin" and the answer starts with "début". An entry of spaces, or one equal to the
// placeholder, is an empty query and shows the question; a trailing space after the placeholder
// makes it a real query.
INSTANTIATE_TEST_SUITE_P(
    Table, FaqMatch,
    testing::Values(
        MatchCase{"case_and_spaces", "  DOUBLONS ", "Rechercher", "Que sont les doublons ?", "a", "Tri", true},
        MatchCase{"accent_counts", "fevrier", "Rechercher", "Mois de février", "a", "Tri", false},
        MatchCase{"accent_typed", "FÉVRIER", "Rechercher", "Mois de février", "a", "Tri", true},
        MatchCase{"sharp_s_full_folding", "strasse", "x", "Die Straße", "a", "t", true},
        MatchCase{"double_s_finds_capital_sharp_s", "STRASSE", "x", "DIE STRAẞE", "a", "t", true},
        MatchCase{"only_in_title", "annulation", "x", "Question", "Réponse", "Annulation", true},
        MatchCase{"across_question_and_answer", "fin début", "x", "la fin", "début ici", "t", false},
        MatchCase{"interior_space_kept", "les  doublons", "x", "les doublons", "a", "t", false},
        MatchCase{"no_match", "zzz", "x", "q", "a", "t", false},
        MatchCase{"spaces_only_is_empty", "   ", "x", "q", "a", "t", true},
        MatchCase{"placeholder_is_empty", "Rechercher…", "Rechercher…", "q", "a", "t", true},
        MatchCase{"placeholder_with_space_is_a_query", "Rechercher… ", "Rechercher…", "q", "a", "t", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaqStates, DefaultsAndSeparateViews) {
    FaqOpenStates normaux, recherche;
    // Normal view: categories open, answers closed.
    EXPECT_TRUE(faq_etat(normaux, recherche, "", "cat", "2"));
    EXPECT_FALSE(faq_etat(normaux, recherche, "", "q", "2:0"));
    // Search view: everything open.
    EXPECT_TRUE(faq_etat(normaux, recherche, "doublon", "q", "2:0"));
    faq_definir_etat(normaux, recherche, "doublon", "q", "2:0", false);
    faq_definir_etat(normaux, recherche, "doublon", "cat", "1", false);
    EXPECT_FALSE(faq_etat(normaux, recherche, "doublon", "q", "2:0"));
    EXPECT_FALSE(faq_etat(normaux, recherche, "doublon", "cat", "1"));
    // The normal map was never written.
    EXPECT_TRUE(normaux.q.empty());
    EXPECT_TRUE(normaux.cat.empty());
    faq_definir_etat(normaux, recherche, "", "q", "2:0", true);
    EXPECT_TRUE(faq_etat(normaux, recherche, "", "q", "2:0"));
    EXPECT_EQ(faq_cle_question(2, 0), "2:0");
}

// A width of 0 or 1 counts as not yet known: the current wrap is kept, or 820 is used when that is
// absent or 0. A known width ignores the current wrap, so 1000 gives 910 even with 700 in place.
TEST(FaqWrap, TargetWidths) {
    struct Row {
        const char* name;
        std::optional<std::int64_t> largeur, courant;
        std::int64_t cible;
    } rows[] = {
        {"unknown_width_no_wrap", 1, std::nullopt, 820},
        {"unknown_width_zero_wrap", 0, 0, 820},
        {"unknown_width_keeps_current", 1, 700, 700},
        {"narrow_clamped", 400, std::nullopt, 320},
        {"wide", 1000, 700, 910},
        {"missing_frame", std::nullopt, 640, 640},
    };
    for (const auto& r : rows) EXPECT_EQ(faq_wraplength_cible(r.largeur, r.courant), r.cible) << r.name;
}

// A difference of 11 in either direction leaves the wrap alone and 12 triggers a new one; with no
// current wrap, a rewrap is needed whatever the target.
TEST(FaqWrap, RewrapThreshold) {
    EXPECT_FALSE(faq_rewrap_necessaire(711, 700));
    EXPECT_FALSE(faq_rewrap_necessaire(689, 700));
    EXPECT_TRUE(faq_rewrap_necessaire(712, 700));
    EXPECT_TRUE(faq_rewrap_necessaire(688, 700));
    EXPECT_TRUE(faq_rewrap_necessaire(500, std::nullopt));
}

TEST(FaqHeader, Glyphs) {
    EXPECT_EQ(faq_entete(true, "Tri"), "▾  Tri");
    EXPECT_EQ(faq_entete(false, "Tri"), "▸  Tri");
}

}  // namespace
