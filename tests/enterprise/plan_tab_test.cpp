// The filing-plan sub-tab of the Enterprise page and the Organise page's
// plan line.

#include "enterprise/plan_tab.h"

#include "plan/plan_fixture.h"
#include "texts/enterprise_texts.h"
#include "toolkit/entry.h"
#include "toolkit/toggle.h"
#include "workspace_fixture.h"

#include <gtest/gtest.h>

namespace quenza::enterprise {
namespace {

using namespace test_support;
using plan::test_support::regle;

// Joins the real plan storage, card and editor to the workspace, and replaces the sort-now card
// and the team banner with labels that the tests recognise by pointer.
class PlanTab : public WorkspaceTest {
protected:
    PlanTab() {
        AutoTeamSettings s;
        s.equipe.choix = "solo";
        // EXPECT rather than ASSERT, because ASSERT contains a return with a value of its own and
        // cannot be used in a constructor.
        EXPECT_TRUE(autosort::sauver_reglages(fichier(), s));
        vues_._ent_carte_lancer = [this](const std::shared_ptr<toolkit::W>& parent, const look::Palette&,
                                         const Json&) {
            lancer_ = creer<toolkit::KitLabel>(parent, {{"text", "carte lancer"}});
            lancer_->pack({{"fill", "x"}});
        };
        vues_._ent_bandeau_equipe = [this](const std::shared_ptr<toolkit::W>& parent, const look::Palette&,
                                           const Json&) {
            bandeau_ = creer<toolkit::KitLabel>(parent, {{"text", "bandeau"}});
            bandeau_->pack({{"fill", "x"}});
        };
        plan::StockagePlan::Params p;
        p.fichier = dir_ / "QUENZA" / "plan_rangement.json";
        // The storage works on the fixture's plan_ itself. A test can set plan_ before the start
        // and read it again after a save.
        p.plan_rangement = &plan_;
        stockage_ = std::make_unique<plan::StockagePlan>(std::move(p));
        plan::ServicesCartePlan cs;
        // Read through this at each call, so a later change of lang_ reaches the card. The editor
        // gets the same below.
        cs.lang = [this] { return lang_; };
        carte_ = std::make_unique<plan::CartePlan>(*stockage_, std::move(cs));
        plan::ServicesEditeurPlan es = services_editeur(espace());
        es.lang = [this] { return lang_; };
        editeur_ = plan::EditeurPlanIntegre::creer(*stockage_, std::move(es));
        // Set after the card and the editor exist, since the view is built from both.
        espace().vues()._ent_vue_plan = vue_plan(espace(), *carte_, editeur_);
        // The card is cleared, but the editor is told to retenir(). The tab-change test depends on
        // this difference, as unsaved text must still be there on return.
        espace().vues().effacer_carte_plan = [this] {
            carte_->effacer();
            editeur_->retenir();
        };
    }
    // The workspace belongs to the base class, so left alone it would be destroyed after this
    // class's members, while its views still refer to the card and the editor. Releasing it first
    // avoids that, and the editor then goes before the storage it was created on.
    ~PlanTab() override {
        espace_.reset();
        editeur_.reset();
    }
    // The cards of the sub-tab, top to bottom.
    std::vector<std::shared_ptr<toolkit::W>> cartes() {
        // The plan card's parent is the column that holds the cards, so its children give the
        // order on screen. Before the card is drawn there is no frame, and the list is empty.
        auto f = carte_->frame_plan_rangement();
        if (!f) return {};
        return f->master.lock()->winfo_children();
    }

    // Declared before the card and the editor, which are both built on it. Members are destroyed
    // in reverse order, so the storage goes last of the three.
    std::unique_ptr<plan::StockagePlan> stockage_;
    std::unique_ptr<plan::CartePlan> carte_;
    std::shared_ptr<plan::EditeurPlanIntegre> editeur_;
    std::shared_ptr<toolkit::KitLabel> lancer_, bandeau_;
};

TEST_F(PlanTab, OneComputerStacksThePlanCardWithoutEditButtonTheSortNowCardAndTheEditor) {
    plan_ = sorting::SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    demarrer();
    espace()._ent_changer_onglet(ONGLET_PLAN);
    tour();
    const auto c = cartes();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], carte_->frame_plan_rangement());
    EXPECT_EQ(c[1], lancer_);
    EXPECT_EQ(c[2], editeur_->carte());
    // The button exists but is not laid out, so the test looks at _managed and not at a null
    // pointer.
    EXPECT_FALSE(carte_->btn_plan_rangement_modifier()->_managed) << "the plan is edited below, not in a window";
    EXPECT_EQ(carte_->chk_plan_rangement()->cget("text").to_text(), "Use my filing plan");
    EXPECT_EQ(editeur_->lignes().at(0).dossier->get(), "Devis");
}

TEST_F(PlanTab, InTeamModeTheBannerSitsBetweenTheSortNowCardAndTheEditor) {
    // The settings file written by the constructor still says "solo". The banner appears all the
    // same, so it follows the team's mode and not the saved choice.
    equipe_->mode = "equipe";
    demarrer();
    espace()._ent_changer_onglet(ONGLET_PLAN);
    const auto c = cartes();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[1], lancer_);
    EXPECT_EQ(c[2], bandeau_);
    EXPECT_EQ(c[3], editeur_->carte());
}

TEST_F(PlanTab, ATabChangeAndBackKeepsWhatWasTypedAndTheHelpButtonsArriveOnTheNextTurn) {
    demarrer();
    espace()._ent_changer_onglet(ONGLET_PLAN);
    // The Help button is only added on the loop's next turn, so looking for it before this call
    // would fail.
    tour();
    EXPECT_TRUE(trouver<toolkit::KitButton>(editeur_->carte(), "?  Help"));
    // Typed but not saved. plan_ is still empty, so the text found after the two tab changes can
    // only come from the editor, not from the plan.
    editeur_->lignes().at(0).dossier->insert(0, "Quotes");
    espace()._ent_changer_onglet(ONGLET_ENSEMBLE);
    espace()._ent_changer_onglet(ONGLET_PLAN);
    EXPECT_EQ(editeur_->lignes().at(0).dossier->get(), "Quotes");
}

TEST_F(PlanTab, ASaveRebuildsThePageTenMillisecondsLaterFromTheSavedPlan) {
    demarrer();
    espace()._ent_changer_onglet(ONGLET_PLAN);
    // The spaces around the slash are there to be removed: the save stores "Invoices/2026".
    // Reading that form back from the field shows that the editor was refilled from the saved plan
    // and no longer shows what was typed.
    editeur_->lignes().at(0).dossier->insert(0, "Invoices / 2026");
    editeur_->lignes().at(0).mots->insert(0, "invoice");
    trouver<toolkit::KitButton>(page(), "Save the plan")->invoke();
    ASSERT_EQ(plan_.regles.size(), 1u);
    // Taken after the save and before the timer. A rebuild done at once by the click would already
    // be in this number, and the check for one more would fail.
    const int avant = espace()._ent_act_generation;
    // Fires the delayed call by hand, so the test does not wait for real time.
    hote_->fire(RECONSTRUCTION_DIFFEREE_MS);
    EXPECT_EQ(espace()._ent_act_generation, avant + 1);
    EXPECT_EQ(editeur_->lignes().at(0).dossier->get(), "Invoices/2026");
    EXPECT_TRUE(contient(vus(), "1 rule(s) · files without a rule: usual QUENZA sorting"));
}

TEST_F(PlanTab, TheTeamConfirmationIsTheEnterpriseDialog) {
    auto equipe_plan = std::make_shared<plan::test_support::FakeEquipe>();
    equipe_plan->code = false;
    // The fake team works on the same plan_ as the storage. It is attached before the start so
    // that the save below goes through it.
    equipe_plan->plan_local = &plan_;
    stockage_->set_equipe(equipe_plan);
    demarrer();
    espace()._ent_changer_onglet(ONGLET_PLAN);
    editeur_->lignes().at(0).dossier->insert(0, "Quotes");
    editeur_->lignes().at(0).mots->insert(0, "quote");
    trouver<toolkit::KitButton>(page(), "Save the plan")->invoke();
    tour();
    std::shared_ptr<toolkit::KitToplevel> dialogue;
    // The list holds weak pointers, and a closed window may still be in it. Expired entries, other
    // widget types and windows no longer _alive are skipped, and the last one that fits is kept.
    for (auto& w : toolkit::TOPLEVELS()) {
        if (auto t = std::dynamic_pointer_cast<toolkit::KitToplevel>(w.lock()); t && t->_alive) dialogue = t;
    }
    ASSERT_TRUE(dialogue);
    EXPECT_TRUE(contient(textes(dialogue), "Shared plan"));
    // Opening the dialog must not write anything. The shared plan is written once, and only after
    // Confirm.
    EXPECT_TRUE(equipe_plan->ecritures.empty());
    trouver<toolkit::KitButton>(dialogue, "Confirm")->invoke();
    ASSERT_EQ(equipe_plan->ecritures.size(), 1u);
    EXPECT_EQ(equipe_plan->partage.regles.at(0).dossier, "Quotes");
}

// ------------------------------------------------------------------ Organise line

class OrganiseLine : public ::testing::Test {
protected:
    // Builds the line on a bare window without the workspace. avant_ is packed first, to give the
    // line a neighbour whose place can be compared.
    OrganiseLine() {
        root_ = toolkit::W::make<toolkit::KitRoot>();
        page_ = creer<toolkit::KitFrame>(root_, {{"fg_color", "transparent"}});
        page_->pack({{"fill", "both"}, {"expand", true}});
        avant_ = creer<toolkit::KitLabel>(page_, {{"text", "avant"}});
        avant_->pack();
        LignePlanOrganiser::Services s;
        s.lang = [this] { return lang_; };
        // Null means that there is no plan at all, which the line must treat like a plan without
        // rules.
        s.plan = [this]() -> const sorting::SortingPlan* { return avec_plan_ ? &plan_ : nullptr; };
        s.afficher_entreprise = [this] { ++ouvertures_; };
        ligne_ = std::make_unique<LignePlanOrganiser>(std::move(s));
    }
    // The line goes before the window that holds its widgets, and tour() then runs what the
    // destruction left pending.
    ~OrganiseLine() override {
        ligne_.reset();
        root_->destroy();
        tour();
    }
    // Reads the packing list, which gives the order on screen. Creation order would not show that
    // a line was hidden and placed again.
    std::vector<std::shared_ptr<toolkit::W>> emballes() {
        std::vector<std::shared_ptr<toolkit::W>> out;
        for (const auto& w : page_->_pk) {
            if (auto s = w.lock()) out.push_back(s);
        }
        return out;
    }

    std::shared_ptr<toolkit::KitRoot> root_;
    std::shared_ptr<toolkit::KitFrame> page_;
    std::shared_ptr<toolkit::KitLabel> avant_;
    std::unique_ptr<LignePlanOrganiser> ligne_;
    sorting::SortingPlan plan_;
    bool avec_plan_ = true;
    // Left at its default, which the text test below expects to be French.
    texts::Language lang_;
    int ouvertures_ = 0;
};

// The refresh may be called before the page has been built. It must neither create the frame nor
// mark the line as visible.
TEST_F(OrganiseLine, ARefreshBeforeTheLineExistsDoesNothing) {
    ligne_->_maj_ligne_plan_organiser();
    EXPECT_FALSE(ligne_->frame_plan_organiser());
    EXPECT_FALSE(ligne_->_ligne_plan_visible);
}

TEST_F(OrganiseLine, ShownWhileThePlanHoldsRulesWhetherOnOrOff) {
    struct Cas {
        const char* nom;
        bool avec_plan;
        sorting::SortingPlan plan;
        bool visible;
    };
    // The same line goes through the rows in this order: shown, hidden, still hidden, shown again.
    // Only the presence of rules counts: the first plan is off and shows the line, the second is
    // on and does not.
    const std::vector<Cas> cas = {
        {"two rules, off", true, sorting::SortingPlan{1, false, "quenza", {regle("A", "a"), regle("B", "b")}}, true},
        {"on, no rule", true, sorting::SortingPlan{1, true, "quenza", {}}, false},
        {"no plan", false, sorting::SortingPlan{}, false},
        {"one rule, on", true, sorting::SortingPlan{1, true, "quenza", {regle("A", "a")}}, true},
    };
    ligne_->_creer_ligne_plan_organiser(page_, look::palette());
    for (const auto& c : cas) {
        avec_plan_ = c.avec_plan;
        plan_ = c.plan;
        ligne_->_maj_ligne_plan_organiser();
        EXPECT_EQ(ligne_->_ligne_plan_visible, c.visible) << c.nom;
        // Compares the widget's real state as well as the flag, so the two cannot drift apart
        // unnoticed.
        EXPECT_EQ(ligne_->frame_plan_organiser()->_managed, c.visible) << c.nom;
    }
}

TEST_F(OrganiseLine, ARepeatedRefreshOnlyReTextsAndAReShownLineGoesLast) {
    plan_ = sorting::SortingPlan{1, true, "quenza", {regle("A", "a")}};
    ligne_->_creer_ligne_plan_organiser(page_, look::palette());
    // No refresh has been called yet: creating the line already shows it when the plan holds
    // rules.
    EXPECT_EQ(emballes(), (std::vector<std::shared_ptr<toolkit::W>>{avant_, ligne_->frame_plan_organiser()}));
    auto apres = creer<toolkit::KitLabel>(page_, {{"text", "après"}});
    apres->pack();
    // The line is already visible, so only its texts may change. Packing it again would move it
    // behind apres.
    ligne_->_maj_ligne_plan_organiser();
    EXPECT_EQ(emballes(), (std::vector<std::shared_ptr<toolkit::W>>{avant_, ligne_->frame_plan_organiser(), apres}));

    // Hiding takes the line out of the packing order. When a rule returns it is packed anew and
    // lands after apres, so its first place is not restored.
    plan_.regles.clear();
    ligne_->_maj_ligne_plan_organiser();
    plan_.regles = {regle("A", "a")};
    ligne_->_maj_ligne_plan_organiser();
    EXPECT_EQ(emballes(), (std::vector<std::shared_ptr<toolkit::W>>{avant_, apres, ligne_->frame_plan_organiser()}));
}

TEST_F(OrganiseLine, ItsTextsFollowTheLanguageAndItsButtonOpensTheEnterprisePage) {
    plan_ = sorting::SortingPlan{1, true, "quenza", {regle("A", "a")}};
    ligne_->_creer_ligne_plan_organiser(page_, look::palette());
    EXPECT_EQ(ligne_->lbl_plan_organiser()->cget("text").to_text(),
              "\u25C6  Le plan de rangement ne s’applique pas ici : la page Organiser fait le tri QUENZA habituel. "
              "Pour ranger avec votre plan, utilisez l’onglet Entreprise.");
    EXPECT_EQ(ligne_->btn_plan_organiser()->cget("text").to_text(), "Voir l’onglet Entreprise");
    struct Cas {
        const char* lang;
        std::string ligne, bouton;
    };
    const std::vector<Cas> cas = {
        {"EN",
         "The filing plan does not apply here: the Organize page does the usual QUENZA sorting. To file with your "
         "plan, use the Business tab.",
         "Open the Business tab"},
        {"ES",
         "El plan de organización no se aplica aquí: la página Organizar hace el orden habitual de QUENZA. Para "
         "ordenar con tu plan, usa la pestaña Empresa.",
         "Ver la pestaña Empresa"},
        {"IT",
         "Il piano di archiviazione non si applica qui: la pagina Organizza fa il riordino QUENZA abituale. Per "
         "riordinare con il tuo piano, usa la scheda Azienda.",
         "Apri la scheda Azienda"},
        {"PT",
         "O plano de arrumação não se aplica aqui: a página Organizar faz a arrumação habitual do QUENZA. Para "
         "arrumar com o seu plano, use o separador Empresa.",
         "Ver o separador Empresa"},
    };
    for (const auto& c : cas) {
        lang_ = texts::Language(c.lang);
        // Changing lang_ alone does not touch the widgets. The texts are set again by this call.
        ligne_->_maj_ligne_plan_organiser();
        // The rows leave out the diamond and its two spaces, which are the same in each language.
        EXPECT_EQ(ligne_->lbl_plan_organiser()->cget("text").to_text(), "\u25C6  " + c.ligne) << c.lang;
        EXPECT_EQ(ligne_->btn_plan_organiser()->cget("text").to_text(), c.bouton) << c.lang;
    }
    // Clicked after four refreshes, and still one call: a refresh must not attach the action
    // again.
    ligne_->btn_plan_organiser()->invoke();
    EXPECT_EQ(ouvertures_, 1);
}

}  // namespace
}  // namespace quenza::enterprise
