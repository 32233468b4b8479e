/*
 * Builds rule rows directly from LignesRegles, with no editor around them, and checks their
 * widths, states, callbacks and the rules read back. The fixture's dessin() supplies the names,
 * texts, colours and callbacks that construire takes, and each callback adds a line to appels_, so
 * a test presses controls and then compares the calls in order. Rows exist once construire has
 * run, and a second call replaces them all. The template and test lines, the swap of neighbours
 * and the rules of a template are checked as separate functions, the last two without widgets.
 */
#include "plan/plan_row_list.h"

#include "plan_fixture.h"
#include "sorting/plan_texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/toggle.h"
#include "toolkit/variables.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quenza::plan {
namespace {

using sorting::PlanRule;
using test_support::regle;
using test_support::tour;

// Sets the four widths and leaves the other fields at their defaults, which give editable rows
// with buttons. cases serves both the year and the month column.
FormeLignes forme(int dossier, int mots, int type, int cases) {
    FormeLignes f;
    f.largeur_dossier = dossier;
    f.largeur_mots = mots;
    f.largeur_type = type;
    f.largeur_case = cases;
    return f;
}

class PlanRowList : public ::testing::Test {
protected:
    PlanRowList() {
        root_ = toolkit::W::make<toolkit::KitRoot>();
        zone_ = toolkit::W::make<toolkit::KitFrame>(root_);
        zone_->pack();
    }
    // The queued events are run after the destruction, while the fixture's members, which the row
    // callbacks use, still exist.
    ~PlanRowList() override {
        root_->destroy();
        tour();
    }

    // Each call makes a new set of callbacks writing to the same appels_. Moving row 2 up, for
    // instance, is logged as "deplacer 2 -1".
    DessinLignes dessin() {
        RappelsLignes r;
        r.test = [this] { appels_.push_back("test"); };
        r.deplacer = [this](std::size_t i, int sens) {
            appels_.push_back("deplacer " + std::to_string(i) + " " + std::to_string(sens));
        };
        r.supprimer = [this](std::size_t i) { appels_.push_back("supprimer " + std::to_string(i)); };
        return {aff_, sorting::_plan_textes("FR"), couleurs_, std::move(r)};
    }

    std::shared_ptr<toolkit::KitRoot> root_;
    std::shared_ptr<toolkit::KitFrame> zone_;
    AffichagesPlan aff_ = affichages_plan(texts::Language());
    look::Palette couleurs_ = look::palette();
    std::vector<std::string> appels_;
};

// Each editor's rows and headers line up: the five columns take the widths
// the editor gives, in the same order, in the headers and in every row.
TEST_F(PlanRowList, RowsAndHeadersShareTheEditorsColumnWidths) {
    const struct {
        const char* nom;
        FormeLignes forme;
    } cas[] = {{"embedded", forme(220, 280, 160, 66)}, {"window", forme(230, 300, 170, 70)}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        LignesRegles lignes(c.forme);
        auto entetes = toolkit::W::make<toolkit::KitFrame>(root_);
        lignes.entetes(entetes, sorting::_plan_textes("FR"), couleurs_, toolkit::List{0, 6});
        lignes.construire(zone_, {regle("Devis", "devis"), regle("", "")}, dessin());

        // The last width appears twice, once for the year and once for the month.
        const std::vector<std::int64_t> attendu = {c.forme.largeur_dossier, c.forme.largeur_mots,
                                                   c.forme.largeur_type, c.forme.largeur_case,
                                                   c.forme.largeur_case};
        std::vector<std::int64_t> titres;
        // Children are listed in the order they were made, so comparing the vectors checks the
        // order of the columns as well as their widths.
        for (const auto& w : entetes->winfo_children()) titres.push_back(w->_cw);
        EXPECT_EQ(titres, attendu);
        ASSERT_EQ(lignes.lignes().size(), 2u);
        for (const PlanRuleRow& row : lignes.lignes()) {
            EXPECT_EQ((std::vector<std::int64_t>{row.dossier->_cw, row.mots->_cw, row.menu_type->_cw,
                                                 row.chk_annee->_cw, row.chk_mois->_cw}),
                      attendu);
        }
        // The next pass builds its rows in the same zone_, so this pass takes its own away first.
        lignes.vider();
        entetes->destroy();
    }
}

TEST_F(PlanRowList, ReadOnlyRowsShowTheirRuleDisabledAndWithoutButtons) {
    FormeLignes f = forme(220, 280, 160, 66);
    f.etat = "disabled";
    f.sans_boutons = true;
    LignesRegles lignes(f);
    lignes.construire(zone_, {regle("Factures", "facture, fact", "Documents & Bureautique", true, false)}, dessin());

    ASSERT_EQ(lignes.lignes().size(), 1u);
    const PlanRuleRow& row = lignes.lignes()[0];
    EXPECT_EQ(row.dossier->get(), "Factures");
    EXPECT_EQ(row.mots->get(), "facture, fact");
    for (const auto& w : std::vector<std::shared_ptr<toolkit::W>>{row.dossier, row.mots, row.menu_type,
                                                                  row.chk_annee, row.chk_mois}) {
        EXPECT_EQ(w->cget("state").to_text(), "disabled");
    }
    // Without buttons the three pointers stay null, so code that uses them has to test them first.
    EXPECT_FALSE(row.haut || row.bas || row.supprimer);
    // Two entries, a menu and two checkboxes: the buttons are not created at all, rather than
    // hidden.
    EXPECT_EQ(row.cadre->winfo_children().size(), 5u);
    // Disabled controls still read back to the full rule they were built from.
    EXPECT_EQ(lignes.lire(aff_),
              (std::vector<PlanRule>{regle("Factures", "facture, fact", "Documents & Bureautique", true, false)}));
}

// The buttons of a row call back with the index the row was built at; a
// rebuild replaces every row, so the indexes follow the new order.
TEST_F(PlanRowList, RowControlsCallBackWithTheirRowsIndex) {
    LignesRegles lignes(forme(230, 300, 170, 70));
    lignes.construire(zone_, {regle("A", "a"), regle("B", "b"), regle("C", "c")}, dessin());
    ASSERT_EQ(lignes.lignes().size(), 3u);
    // Refers into the list that the second construire replaces, so it is used before that call and
    // not after.
    const PlanRuleRow& derniere = lignes.lignes()[2];
    EXPECT_EQ(derniere.dossier->cget("state").to_text(), "normal");
    derniere.haut->invoke();
    lignes.lignes()[0].bas->invoke();
    lignes.lignes()[1].supprimer->invoke();
    lignes.lignes()[1].mots->_fire("<KeyRelease>");
    lignes.lignes()[0].chk_mois->invoke();
    // Direction -1 is up and 1 is down. The two "test" entries come from the key release and the
    // month checkbox: both change what the live test would show.
    EXPECT_EQ(appels_, (std::vector<std::string>{"deplacer 2 -1", "deplacer 0 1", "supprimer 1", "test", "test"}));

    // Keeps the old frame's object reachable after the rebuild, so that its _alive flag can still
    // be read.
    const auto ancien = lignes.lignes()[0].cadre;
    lignes.construire(zone_, {regle("C", "c"), regle("A", "a")}, dessin());
    EXPECT_FALSE(ancien->_alive);
    ASSERT_EQ(lignes.lignes().size(), 2u);
    appels_.clear();
    // "A" was built at index 0 the first time and at 1 now; the callback must report 1, not the
    // index of the earlier build.
    lignes.lignes()[1].supprimer->invoke();
    EXPECT_EQ(appels_, (std::vector<std::string>{"supprimer 1"}));
}

TEST_F(PlanRowList, ReadBackTrimsTheEntriesAndTakesAnUnknownTypeAsAll) {
    LignesRegles lignes(forme(230, 300, 170, 70));
    lignes.construire(zone_, {regle("", "", "Images & Photos")}, dessin());
    const PlanRuleRow& row = lignes.lignes()[0];
    // The no-break space at the end has to be trimmed like an ordinary one.
    row.dossier->insert(0, "  Photos\u00a0");
    row.mots->insert(0, " photo, vacances ");
    row.mois->set(true);
    EXPECT_EQ(lignes.lire(aff_),
              (std::vector<PlanRule>{regle("Photos", "photo, vacances", "Images & Photos", false, true)}));
    // A name that matches no known type falls back to "all" instead of failing or being stored as
    // it is.
    row.type->set("not a type");
    EXPECT_EQ(lignes.lire(aff_)[0].type, "all");
}

TEST_F(PlanRowList, TemplateAndTestLinesTakeTheirEditorsSizes) {
    const Json& textes = sorting::_plan_textes("FR");
    auto choix = std::make_shared<toolkit::StringVar>(aff_.noms_modeles.at(1));
    int appliques = 0;
    auto modeles = ligne_modele(root_, {{"fill", "x"}}, textes, couleurs_, 230, aff_.noms_modeles, choix,
                                [&appliques] { ++appliques; });
    const auto enfants = modeles->winfo_children();
    ASSERT_EQ(enfants.size(), 3u);
    // Child 1 is the menu, given the 230 passed in, and child 2 the button that applies the
    // choice.
    EXPECT_EQ(enfants[1]->_cw, 230);
    EXPECT_EQ(enfants[1]->cget("values").get_if<toolkit::List>()->size(), aff_.noms_modeles.size());
    std::dynamic_pointer_cast<toolkit::KitButton>(enfants[2])->invoke();
    EXPECT_EQ(appliques, 1);

    const LigneTest essai = ligne_test(root_, {{"fill", "x"}}, textes, couleurs_, 300, 480, "facture.pdf");
    EXPECT_EQ(essai.entree->_cw, 300);
    EXPECT_EQ(essai.entree->get(), "facture.pdf");
    EXPECT_EQ(essai.resultat->cget("wraplength").to_int(), 480);
    // The entry is filled in from the start, yet the result shows the hint: drawing the line does
    // not work out a destination.
    EXPECT_EQ(essai.resultat->cget("text").to_text(), textes.at("test_hint").get<std::string>());
}

TEST(PlanRowSwap, OnlyTwoPlacesInsideTheListAreSwapped) {
    const struct {
        std::size_t i;
        int sens;
        bool fait;
        // Both places must be in the list. From 0 going up and from 2 going down the neighbour is
        // missing; from 5 the row itself is. These return false and leave "ABC" as it was. From 1,
        // up gives "BAC" and down "ACB".
        std::string ordre;
    } cas[] = {{0, -1, false, "ABC"}, {2, 1, false, "ABC"}, {5, -1, false, "ABC"},
               {1, -1, true, "BAC"},  {1, 1, true, "ACB"},  {0, 1, true, "BAC"}};
    for (const auto& c : cas) {
        SCOPED_TRACE(std::to_string(c.i) + " " + std::to_string(c.sens));
        std::vector<PlanRule> regles = {regle("A", ""), regle("B", ""), regle("C", "")};
        EXPECT_EQ(echanger_voisin(regles, c.i, c.sens), c.fait);
        std::string ordre;
        for (const auto& r : regles) ordre += r.dossier;
        EXPECT_EQ(ordre, c.ordre);
    }
}

TEST(PlanRowTemplates, ATemplateWithoutRulesGivesOneBlankRule) {
    // An empty template and an unknown name end the same way, with one blank rule, so an editor
    // applying either has a row to type in.
    EXPECT_EQ(regles_du_modele("vide", "FR"), std::vector<PlanRule>{PlanRule{}});
    EXPECT_EQ(regles_du_modele("no such template", "EN"), std::vector<PlanRule>{PlanRule{}});
    EXPECT_EQ(regles_du_modele("artisan", "FR").size(), 8u);
}

}  // namespace
}  // namespace quenza::plan
