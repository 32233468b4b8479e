/*
 * Pins down the text rules that decide whether a keyword fits a file name.
 * _plan_normaliser_texte() reduces text to lower-case ASCII words, _plan_mots_cles() splits a
 * keyword field and normalises each item, and _plan_mot_correspond() compares one keyword with one
 * name. The matcher's cases are written in normalised form, so they test the comparison alone.
 */
#include "sorting/plan_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenza::sorting;

namespace {

struct NormCase {
    const char* name;
    std::string input;
    std::string expected;
};

}  // namespace

TEST(PlanText, NormalisesToWordsOfLettersOrDigits) {
    // Compatibility forms are taken apart first, then anything that isn't an ASCII letter or digit
    // becomes a gap. "m²" turns into "m2" and is split at the letter-digit boundary into "m 2".
    // "Œ" and "ß" have no such decomposition, so "Œuvre Straße" leaves "uvre stra e".
    const NormCase cases[] = {
        {"accents and symbol", "Relevé de compte n°12", "releve de compte n 12"},
        {"letter digit boundary and extension", "Devis12_Durand.PDF", "devis 12 durand pdf"},
        {"runs of punctuation and ends", "  Facture---2024__v2 ", "facture 2024 v 2"},
        {"full-width forms", "ＡＢＣ１２３", "abc 123"},
        {"apostrophe", "Offre d'achat", "offre d achat"},
        {"empty", "", ""},
        {"ligature", "ﬁche", "fiche"},
        {"superscript", "m²", "m 2"},
        {"fraction", "½", "1 2"},
        {"letters without ascii form", "Œuvre Straße", "uvre stra e"},
        {"digit then letter", "2024facture", "2024 facture"},
        {"single letter and digits", "F24", "f 24"},
        {"tilde", "Año ñandú", "ano nandu"},
        {"only punctuation", "!!! , ; ", ""},
        {"non-latin script", "Счёт 2024", "2024"},
        {"carriage return and tab", "a\r\tb", "a b"},
    };
    for (const auto& c : cases) {
        const std::string out = _plan_normaliser_texte(c.input);
        EXPECT_EQ(out, c.expected) << c.name;
        // A second pass must change nothing, so text that is already normalised can go through
        // again without drifting.
        EXPECT_EQ(_plan_normaliser_texte(out), out) << "not stable: " << c.name;
    }
}

TEST(PlanText, KeywordListsAreDistinctNormalisedAndInOrder) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> expected;
    };
    // Comma, semicolon and newline separate items. A carriage return doesn't; it becomes a space
    // inside the item, so "a\rb;c" gives "a b" and "c". Repeats are judged after normalisation and
    // the first one keeps its place, which is why "Relevé, releve, RELEVÉ" leaves a single
    // "releve".
    const Case cases[] = {
        {"repeats and empty items", "Facture, fact; avoir\nFACTURE,,  ;  Acompte",
         {"facture", "fact", "avoir", "acompte"}},
        {"multi-word keyword", "bon de commande, bdc, BL", {"bon de commande", "bdc", "bl"}},
        {"punctuation only", "!!!", {}},
        {"separators only", " , ; ", {}},
        {"carriage return is no separator", "a\rb;c", {"a b", "c"}},
        {"accent variants count once", "Relevé, releve, RELEVÉ", {"releve"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_plan_mots_cles(c.input), c.expected) << c.name;
    }
}

TEST(PlanText, KeywordListKeepsFiftyDistinctAfterRemovingRepeats) {
    std::string sixty_distinct;
    std::vector<std::string> first_fifty;
    for (int i = 0; i < 60; ++i) {
        // The words are already in normalised form, so they can serve as the expected output
        // unchanged.
        const std::string w = "mot " + std::to_string(i);
        sixty_distinct += w + ",";
        if (i < 50) first_fifty.push_back(w);
    }
    EXPECT_EQ(_plan_mots_cles(sixty_distinct), first_fifty);

    // 60 items, the last 20 repeating earlier ones: 40 distinct remain.
    std::string with_repeats;
    for (int i = 0; i < 40; ++i) with_repeats += "mot " + std::to_string(i) + ";";
    // Upper case makes these differ as typed but not once normalised, so they count as repeats.
    for (int i = 0; i < 20; ++i) with_repeats += "MOT " + std::to_string(i) + ";";
    const auto list = _plan_mots_cles(with_repeats);
    ASSERT_EQ(list.size(), 40u);
    EXPECT_EQ(list.front(), "mot 0");
    EXPECT_EQ(list.back(), "mot 39");

    // Repeats before the cut do not use up places.
    std::string repeats_first;
    // Thirty copies of "dup" take one place, leaving 49 for "m 0" to "m 48". Cutting to fifty
    // before removing repeats would keep only "dup" and "m 0" to "m 19", 21 entries.
    for (int i = 0; i < 30; ++i) repeats_first += "dup,";
    for (int i = 0; i < 60; ++i) repeats_first += "m " + std::to_string(i) + ",";
    const auto cut = _plan_mots_cles(repeats_first);
    ASSERT_EQ(cut.size(), 50u);
    EXPECT_EQ(cut[0], "dup");
    EXPECT_EQ(cut[49], "m 48");
}

TEST(PlanText, ShortKeywordsMatchWholeWordsLongOnesWordStarts) {
    struct Case {
        const char* mot;
        const char* nom;
        bool expected;
    };
    // Keywords of two or three characters need a whole word; from four on, the start of a word is
    // enough. Spaces count towards the length, so "f 24" has four and also matches "f 245", while
    // "12" doesn't match "devis 123". In "xab ab" the first hit lies inside a word, so the search
    // has to go on to the second. An empty keyword matches nothing rather than everything.
    const Case cases[] = {
        {"tva", "releve tva 2024", true},
        {"tva", "tva", true},
        {"tva", "tvaq 2024", false},
        {"bl", "bl 123", true},
        {"bl", "blanc", false},
        {"fact", "facture 2024", true},
        {"fact", "mafacture", false},
        {"f 24", "f 24 mars", true},
        {"f 24", "f 245", true},
        {"12", "devis 12", true},
        {"12", "devis 123", false},
        {"2024", "20241", true},
        {"bon de commande", "bon de commandes 12", true},
        {"bon de commande", "bon de livraison commande", false},
        {"de", "bon de commande", true},
        {"ab", "xab ab", true},
        {"", "facture", false},
        {"facture", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_plan_mot_correspond(c.mot, c.nom), c.expected) << "'" << c.mot << "' in '" << c.nom << "'";
    }
}
