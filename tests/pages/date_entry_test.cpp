/*
 * Covers typing a date into an entry, plus the text shown for a minimum size. Typing passes
 * through two stages: a filter accepts or refuses the text a key would produce, then the key's
 * release rewrites the accepted text with hyphens in place. A small tracker remembers the last
 * known text, so that releases which changed nothing leave the cursor where it is. The tests check
 * each stage alone, then chained, then on a real entry widget.
 */
#include "pages/date_entry.h"

#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/toplevel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quenza::pages {
namespace {

// A text passes if more typing could still make it a date from 1900 to 2099. "2024-1" may become
// October to December, and either hyphen may be missing, as in "2024-0615".
TEST(ValiderSaisieDate, AcceptsBeginningsOfPlausibleDates) {
    const std::vector<std::string> acceptes = {
        "",         "2",          "19",         "2024",       "2024-",      "20240",      "2024-1",
        "2024-10",  "2024-12-",   "2024-12-3",  "2024-06-1",  "2024-0615",  "202406-15",  "20240615",
        "2024-06-15", "1900-01-01", "2099-12-31", "2024-02-29", "2000-02-29", "2024-06-1",
    };
    for (const auto& t : acceptes) EXPECT_TRUE(_valider_saisie_date(t)) << "'" << t << "'";
}

// Refusal comes at the first hopeless character: "2024-2" fails because no month starts with 2,
// and "2024-12-4" because no day starts with 4. Complete days are checked against the calendar, so
// 1900-02-29 fails while 2000-02-29 passes above.
TEST(ValiderSaisieDate, RefusesWhatCannotBecomeADate) {
    const std::vector<std::string> refuses = {
        "3",          "0",          "18",         "21",         "2100",       "1899",       "2024-2",
        "2024-6",     "2024-00",    "2024-13",    "2024-19",    "2024-1-",    "2024-12-4",  "2024-06-00",
        "2024-06-31", "2023-02-29", "1900-02-29", "2024-06-150", "2024/06",   "-2024",      "2024--06",
        "202-4",      " 2024",      "2024-6-15",  "024-06-15",  "２０２４",     "2024-06-15-",
    };
    for (const auto& t : refuses) EXPECT_FALSE(_valider_saisie_date(t)) << "'" << t << "'";
}

struct CasReecriture {
    const char* nom;
    std::string avant;
    std::int64_t curseur;
    std::string apres;
    std::int64_t curseur_apres;
};

// The cursor is placed by counting the digits to its left. In "20240" with the cursor at 5, five
// digits precede it, and the fifth digit of "2024-0" ends at 6. In "2024-06-15" at 5, four digits
// precede it, so it lands at 4, before the hyphen.
TEST(ReecrireSaisieDate, HyphensInPlaceAndCursorAfterTheSameDigits) {
    const std::vector<CasReecriture> cas = {
        {"year", "2024", 4, "2024", 4},
        {"typed hyphen dropped", "2024-", 5, "2024", 4},
        {"fifth digit", "20240", 5, "2024-0", 6},
        {"seventh digit", "2024-061", 8, "2024-06-1", 9},
        {"pasted digits", "20240615", 8, "2024-06-15", 10},
        {"first hyphen deleted", "202406", 4, "2024-06", 4},
        {"after first hyphen", "2024-06-15", 5, "2024-06-15", 4},
        {"after second hyphen", "2024-06-15", 8, "2024-06-15", 7},
        {"empty", "", 0, "", 0},
        {"digits past eight dropped", "2024061599", 10, "2024-06-15", 10},
        {"cursor past the end", "2024", 40, "2024", 4},
    };
    for (const auto& c : cas) {
        const auto r = reecrire_saisie_date(c.avant, c.curseur);
        EXPECT_EQ(r.texte, c.apres) << c.nom;
        EXPECT_EQ(r.curseur, c.curseur_apres) << c.nom;
    }
}

// Typing key by key: the text each key leaves (when the filter lets it in),
// then the rewrite at its release.
TEST(SuiviSaisieDate, TypingOneKeyAtATimeBuildsTheDate) {
    SuiviSaisieDate suivi;
    // Declares the empty box as the known text, so the first key counts as a change from it.
    suivi.connaitre("");
    std::string texte;
    std::int64_t curseur = 0;
    std::vector<std::string> apres_relachement;
    for (char c : std::string("20240615")) {
        std::string propose = texte;
        propose.insert(static_cast<std::size_t>(curseur), 1, c);
        // The filter sees the proposed text before it is taken, so each rewritten text must also
        // accept the next digit. "2024-0" followed by 6 gives "2024-06".
        ASSERT_TRUE(_valider_saisie_date(propose)) << propose;
        texte = propose;
        ++curseur;
        // A hyphen arrives with the digit after it: "2024" stays bare and "20240" becomes
        // "2024-0".
        if (auto r = suivi.relachement(texte, curseur)) {
            texte = r->texte;
            curseur = r->curseur;
        }
        apres_relachement.push_back(texte);
    }
    EXPECT_EQ(apres_relachement, (std::vector<std::string>{"2", "20", "202", "2024", "2024-0", "2024-06", "2024-06-1",
                                                           "2024-06-15"}));
    EXPECT_EQ(curseur, 10);
}

TEST(SuiviSaisieDate, KeysThatChangeNothingLeaveTheBoxAlone) {
    SuiviSaisieDate suivi;
    suivi.connaitre("2024-06-15");
    // Right arrow past a hyphen, Ctrl+A, Shift, a refused digit: same text.
    EXPECT_FALSE(suivi.relachement("2024-06-15", 5).has_value());
    EXPECT_FALSE(suivi.relachement("2024-06-15", 10).has_value());
    // Select all and retype: the new text is rewritten.
    auto r = suivi.relachement("2", 1);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->texte, "2");
    // Unknown earlier text: rewritten as a change.
    SuiviSaisieDate neuf;
    // Without a call to connaitre there is no earlier text to compare with, so even a text already
    // in its final form is reported.
    EXPECT_TRUE(neuf.relachement("2024", 4).has_value());
}

TEST(GererSaisieDate, RewritesTheBoxOnlyWhenItsTextChanged) {
    auto root = toolkit::W::make<toolkit::KitToplevel>();
    auto box = toolkit::W::make<toolkit::KitEntry>(root);
    SuiviSaisieDate suivi;
    suivi.connaitre("");
    box->insert(0, "20240");
    box->icursor(5);
    EXPECT_TRUE(_gerer_saisie_date(*box, suivi));
    EXPECT_EQ(box->get(), "2024-0");
    EXPECT_EQ(box->index("insert"), 6);

    // An arrow key moves the cursor after the hyphen; the release keeps it.
    box->icursor(5);
    // This also shows that the tracker kept the rewritten "2024-0" and not the typed "20240".
    // Otherwise the release would count as a change and pull the cursor back from 5 to 4.
    EXPECT_FALSE(_gerer_saisie_date(*box, suivi));
    EXPECT_EQ(box->index("insert"), 5);
    root->destroy();
}

TEST(TexteTailleMin, KoBelowOneMegabyteAndMoWithOneDecimal) {
    const std::vector<std::pair<double, std::string>> cas = {
        {0, "0 Ko"},       {512, "512 Ko"},   {1023.9, "1023 Ko"}, {1024, "1.0 Mo"},
        {1280, "1.2 Mo"},  {1536, "1.5 Mo"},  {1331.2, "1.3 Mo"},
    };
    for (const auto& [v, t] : cas) EXPECT_EQ(_texte_taille_min(v), t) << v;
    EXPECT_THROW(_texte_taille_min(std::nan("")), std::invalid_argument);
}

}  // namespace
}  // namespace quenza::pages
