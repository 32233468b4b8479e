/*
 * Checks the wording offered when a watched folder already holds files. One test walks the whole
 * table for its shape; the other goes through the language lookup and compares exact texts.
 */
#include "texts/auto_existing_texts.h"

#include <gtest/gtest.h>

namespace quenza::texts {
namespace {

TEST(AutoExistingTexts, FiveLanguagesEachWithTheCountAndTwoParagraphs) {
    const auto& table = V47_AUTO_EXISTANTS();
    std::vector<std::string> codes;
    for (const auto& [code, t] : table) {
        codes.push_back(code);
        EXPECT_NE(t.message.find("{n}"), std::string::npos) << code;
        // The assert has to stop here when there is no blank line: npos + 2 wraps round to 1, and
        // the next search would start near the beginning. With a gap found, gap + 2 skips both
        // newlines, so even a single later one fails.
        const auto gap = t.message.find("\n\n");
        ASSERT_NE(gap, std::string::npos) << code;
        EXPECT_EQ(t.message.find('\n', gap + 2), std::string::npos) << code << ": exactly two paragraphs";
        EXPECT_FALSE(t.titre.empty()) << code;
        EXPECT_FALSE(t.action.empty()) << code;
    }
    // The comparison is ordered, so the table must iterate as FR, EN, ES, IT, PT; alphabetical
    // order would put EN first and fail.
    EXPECT_EQ(codes, (std::vector<std::string>{"FR", "EN", "ES", "IT", "PT"}));
}

TEST(AutoExistingTexts, ReadsTheLanguageElseFrench) {
    struct Row {
        const char* lang;
        const char* titre;
        const char* action;
    } rows[] = {
        {"FR", "Fichiers déjà présents", "Les ranger aussi"},
        {"EN", "Files already there", "Sort them too"},
        {"PT", "Ficheiros já presentes", "Organizá-los também"},
        {"DE", "Fichiers déjà présents", "Les ranger aussi"},
        {"", "Fichiers déjà présents", "Les ranger aussi"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(_auto_textes_existants(texts::Language(r.lang)).titre, r.titre) << r.lang;
        EXPECT_EQ(_auto_textes_existants(texts::Language(r.lang)).action, r.action) << r.lang;
    }
    // The lookup returns {n} unfilled, so putting in the count is left to its caller.
    EXPECT_EQ(_auto_textes_existants(texts::EN).message,
              "{n} file(s) are already in the watched folder. Automatic sorting handles files that arrive from now "
              "on.\n\nDo you also want to sort the ones already there? (Subfolders are not touched.)");
}

}  // namespace
}  // namespace quenza::texts
