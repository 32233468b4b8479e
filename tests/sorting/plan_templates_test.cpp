/*
 * Checks the built-in sorting plan templates, per language and template key, from the raw table
 * through to the rule a file name ends up with. The first test walks PLAN_MODELES() in step with
 * shapes(), LANGUES_DISPONIBLES() and PLAN_MODELES_ORDRE(), so these lists have to agree on order
 * as well as content. The later tests go through plan_modele(), feed its rules to
 * plan_trouver_regle(), and compare the display and folder names with fixed wording.
 */
#include "sorting/plan_templates.h"

#include "sorting/plan_rules.h"
#include "sorting/plan_text.h"
#include "sorting/settings.h"
#include "sorting/tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace quenza::sorting;

namespace {

struct Shape {
    bool images;  // type "Images & Photos" (else "all")
    bool annee;
};

// Row by row, the type and year flag every language shares.
const std::vector<std::pair<std::string, std::vector<Shape>>>& shapes() {
    // Entries are found by position, not by key: shapes()[t] is compared with template t of every
    // language. A template that is moved, or a row added to one, has to change here at the same
    // index. The static keeps the returned reference valid after the call.
    static const std::vector<std::pair<std::string, std::vector<Shape>>> s = {
        {"artisan",
         {{false, true}, {false, true}, {false, false}, {false, true}, {false, false}, {true, true}, {false, false},
          {false, true}}},
        {"immobilier",
         {{false, true}, {false, false}, {false, true}, {false, false}, {true, false}, {false, true}, {false, false}}},
        {"independant",
         {{false, true}, {false, true}, {false, false}, {false, false}, {false, false}, {false, true}, {true, true}}},
        {"boutique",
         {{false, true}, {false, true}, {false, true}, {false, true}, {false, false}, {true, false}, {false, true}}},
        {"association", {{false, true}, {false, true}, {false, true}, {false, true}, {false, false}, {true, true}}},
        {"vide", {}},
    };
    return s;
}

}  // namespace

TEST(PlanTemplates, EveryLanguageHasTheSixTemplatesWithTheSameShape) {
    const auto& table = PLAN_MODELES();
    // Five matches the available languages, and the loop uses the same index l in
    // LANGUES_DISPONIBLES(), so a wrong size has to stop the test before that lookup.
    ASSERT_EQ(table.size(), 5u);
    for (std::size_t l = 0; l < table.size(); ++l) {
        const auto& [lang, templates] = table[l];
        EXPECT_EQ(lang, quenza::LANGUES_DISPONIBLES()[l]);
        // Fatal on purpose: t indexes shapes() below, and r indexes the expected rows in the same
        // way after the next size check.
        ASSERT_EQ(templates.size(), shapes().size()) << lang;
        for (std::size_t t = 0; t < templates.size(); ++t) {
            const auto& [key, rows] = templates[t];
            EXPECT_EQ(key, quenza::PLAN_MODELES_ORDRE()[t]) << lang;
            const auto& expected = shapes()[t].second;
            ASSERT_EQ(rows.size(), expected.size()) << lang << " " << key;
            for (std::size_t r = 0; r < rows.size(); ++r) {
                // Failures report the row counted from one, so rows[0] shows up as "row 1"
                // together with its folder name.
                SCOPED_TRACE(lang + " " + key + " row " + std::to_string(r + 1) + " " + rows[r].dossier);
                EXPECT_EQ(rows[r].type, expected[r].images ? quenza::CAT_IMAGES : "all");
                EXPECT_EQ(rows[r].annee, expected[r].annee);
                // Image rows match on type alone; the others need a keyword.
                EXPECT_EQ(rows[r].mots.empty(), expected[r].images);
                // Text that isn't empty can still hold no usable keyword: "!!!" normalises to an
                // empty list. Such a row would never match by keyword, so the parsed list is
                // checked as well as the raw text.
                EXPECT_EQ(_plan_mots_cles(rows[r].mots).empty(), expected[r].images);
                // Template texts are already in their stored form.
                SortingPlan p;
                // Each row is wrapped in a plan of its own, so that a change made by
                // plan_normaliser() can be traced to that row.
                p.regles = {PlanRule{rows[r].dossier, rows[r].mots, rows[r].type, rows[r].annee, false, std::nullopt}};
                EXPECT_EQ(plan_normaliser(p), p);
            }
        }
    }
}

TEST(PlanTemplates, InstantiationPicksTheLanguageOrEnglish) {
    const auto fr = plan_modele("artisan", "FR");
    ASSERT_EQ(fr.size(), 8u);
    EXPECT_EQ(fr[0].dossier, "Devis");
    EXPECT_EQ(fr[0].mots, "devis, estimation, chiffrage");
    EXPECT_EQ(fr[5].dossier, "Photos chantiers");
    EXPECT_EQ(fr[7].mots, "relevé, bilan, tva, compta, grand livre");
    // Leaving the language out gives the French rules.
    EXPECT_EQ(plan_modele("artisan"), fr);

    const auto en = plan_modele("artisan", "EN");
    EXPECT_EQ(en[0].mots, "quote, estimate, devis");
    EXPECT_EQ(en[1].mots, "invoice, inv, credit note, facture");
    // An unknown language gets the English rules here, whereas plan_template_name() and the folder
    // name functions fall back to French, as the last test shows.
    EXPECT_EQ(plan_modele("artisan", "DE"), en);
    EXPECT_EQ(plan_modele("boutique", "IT")[3].dossier, "Cassa e vendite");
    EXPECT_EQ(plan_modele("immobilier", "PT")[2].dossier, "CPCV e escrituras");
    EXPECT_EQ(plan_modele("association", "ES")[1].mots, "asamblea, acta, orden del dia");

    // An unknown key gives an empty list, the same result as the known key "vide", so callers
    // can't tell the two apart from the rules alone.
    EXPECT_TRUE(plan_modele("inconnu", "FR").empty());
    for (const auto& lang : quenza::LANGUES_DISPONIBLES()) {
        EXPECT_TRUE(plan_modele("vide", lang).empty()) << lang;
        for (const auto& key : quenza::PLAN_MODELES_ORDRE()) {
            // No template in any language asks for a month folder.
            for (const auto& r : plan_modele(key, lang)) EXPECT_FALSE(r.mois) << lang << " " << key;
        }
    }
}

TEST(PlanTemplates, RulesAreTriedTopToBottom) {
    struct Case {
        const char* lang;
        const char* key;
        const char* file;
        const char* categorie;
        const char* expected;  // nullptr: no rule
    };
    // The first matching row wins. "devis_chantier.jpg" is an image, but the keyword "devis" in
    // row 1 takes it before the image row, the sixth, is reached; "IMG_0042.jpg" has no keyword
    // and gets that far. "blanc.pdf" stays without a rule because a keyword as short as "bl" needs
    // a whole word, which "BL 1234.pdf" has. The English plan still files "devis 12.pdf" under
    // Quotes, since its first row lists "devis" too.
    const Case cases[] = {
        {"FR", "artisan", "devis_chantier.jpg", quenza::CAT_IMAGES, "Devis"},
        {"FR", "artisan", "IMG_0042.jpg", quenza::CAT_IMAGES, "Photos chantiers"},
        {"FR", "artisan", "Factures mars.pdf", quenza::CAT_DOCUMENTS, "Factures"},
        {"FR", "artisan", "BL 1234.pdf", quenza::CAT_DOCUMENTS, "Fournisseurs"},
        {"FR", "artisan", "blanc.pdf", quenza::CAT_DOCUMENTS, nullptr},
        {"FR", "boutique", "BDC-77.pdf", quenza::CAT_DOCUMENTS, "Commandes"},
        {"FR", "association", "PV AG 2024.pdf", quenza::CAT_DOCUMENTS, "Assemblées générales"},
        {"FR", "association", "agenda.pdf", quenza::CAT_DOCUMENTS, nullptr},
        {"EN", "artisan", "devis 12.pdf", quenza::CAT_DOCUMENTS, "Quotes"},
        {"IT", "artisan", "F24_marzo.pdf", quenza::CAT_DOCUMENTS, "Amministrazione"},
    };
    for (const auto& c : cases) {
        SortingPlan p;
        p.regles = plan_modele(c.key, c.lang);
        const PlanRule* r = plan_trouver_regle(p, c.file, c.categorie);
        if (c.expected == nullptr) {
            EXPECT_EQ(r, nullptr) << c.file;
        } else {
            // Fatal, because the next line dereferences r.
            ASSERT_NE(r, nullptr) << c.file;
            EXPECT_EQ(r->dossier, c.expected) << c.file;
        }
    }
}

TEST(PlanTemplates, NamesAndFolderTextsInEveryLanguage) {
    EXPECT_EQ(plan_template_name("FR", "artisan"), "Artisan / Bâtiment");
    EXPECT_EQ(plan_template_name("EN", "independant"), "Freelancer / Office");
    EXPECT_EQ(plan_template_name("IT", "independant"), "Libero professionista / Ufficio");
    EXPECT_EQ(plan_template_name("PT", "vide"), "Começar do zero");
    EXPECT_EQ(plan_template_name("DE", "vide"), "Partir de zéro");
    // An unknown key comes back unchanged as its own name.
    EXPECT_EQ(plan_template_name("FR", "inconnu"), "inconnu");
    for (const auto& lang : quenza::LANGUES_DISPONIBLES()) {
        // A set drops repeats, so a size of six proves that the six names differ within the
        // language and a user can tell them apart.
        std::set<std::string> names;
        for (const auto& key : quenza::PLAN_MODELES_ORDRE()) names.insert(plan_template_name(lang, key));
        EXPECT_EQ(names.size(), 6u) << lang;
    }

    // Both lists follow the order of LANGUES_DISPONIBLES(): French, English, Spanish, Italian,
    // Portuguese. The loop pairs them by index.
    const std::vector<std::string> a_classer = {"À classer", "To sort", "Por clasificar", "Da archiviare", "Por arrumar"};
    const std::vector<std::string> sans_client = {"Sans client", "No client", "Sin cliente", "Senza cliente",
                                                  "Sem cliente"};
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& lang = quenza::LANGUES_DISPONIBLES()[i];
        EXPECT_EQ(plan_unsorted_folder_name(lang), a_classer[i]);
        EXPECT_EQ(plan_no_client_name(lang), sans_client[i]);
        // They become folders on disk as they stand.
        EXPECT_EQ(_plan_nettoyer_segment(a_classer[i]), a_classer[i]);
    }
    // Unknown and empty language codes both fall back to the French names.
    EXPECT_EQ(plan_unsorted_folder_name("DE"), "À classer");
    EXPECT_EQ(plan_no_client_name(""), "Sans client");
}
