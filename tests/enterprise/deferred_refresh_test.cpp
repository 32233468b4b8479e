// The Enterprise page's rebuild after automatic batches: one per burst, a
// fixed wait after the first call, and only when it can do no harm (the
// page still shown on a sub-tab that follows automatic sorting, no
// operation running). The plan editor with unsaved rows is the case that
// matters: a rebuild must never come down on it.

#include "enterprise/auto_host.h"
#include "enterprise/plan_tab.h"

#include "plan/plan_fixture.h"
#include "toolkit/entry.h"
#include "workspace_fixture.h"

#include <gtest/gtest.h>

namespace quenza::enterprise {
namespace {

using namespace test_support;

class Rafraichissement : public WorkspaceTest {
protected:
    Rafraichissement() {
        AutoTeamSettings s;
        s.equipe.choix = "solo";
        EXPECT_TRUE(autosort::sauver_reglages(fichier(), s));
        plan::StockagePlan::Params p;
        p.fichier = dir_ / "QUENZA" / "plan_rangement.json";
        p.plan_rangement = &plan_;
        stockage_ = std::make_unique<plan::StockagePlan>(std::move(p));
        plan::ServicesCartePlan cs;
        cs.lang = [this] { return lang_; };
        carte_ = std::make_unique<plan::CartePlan>(*stockage_, std::move(cs));
        plan::ServicesEditeurPlan es = services_editeur(espace());
        es.lang = [this] { return lang_; };
        editeur_ = plan::EditeurPlanIntegre::creer(*stockage_, std::move(es));
        espace().vues()._ent_vue_plan = vue_plan(espace(), *carte_, editeur_);
        espace().vues().effacer_carte_plan = [this] {
            carte_->effacer();
            editeur_->retenir();
        };
        demarrer();
        espace()._ent_changer_onglet(ONGLET_ACTIVITE);
        hote_->timers.clear();
    }
    ~Rafraichissement() override {
        espace_.reset();
        editeur_.reset();
    }
    int armes() const {
        const std::vector<int> d = hote_->delais();
        return static_cast<int>(std::count(d.begin(), d.end(), RAFRAICHISSEMENT_DIFFERE_MS));
    }

    std::unique_ptr<plan::StockagePlan> stockage_;
    std::unique_ptr<plan::CartePlan> carte_;
    std::shared_ptr<plan::EditeurPlanIntegre> editeur_;
};

TEST_F(Rafraichissement, ABurstOfBatchesGivesOneRebuildAfterTheFirst) {
    const int g = espace()._ent_act_generation;
    // Batches end at 0 s, 1 s and 2.5 s: the later calls are absorbed.
    for (int k = 0; k < 3; ++k) espace()._ent_rafraichir_differe();
    EXPECT_EQ(armes(), 1);
    EXPECT_TRUE(espace()._ent_rafraichissement_prevu);
    hote_->fire(RAFRAICHISSEMENT_DIFFERE_MS);
    EXPECT_EQ(espace()._ent_act_generation, g + 1);
    EXPECT_FALSE(espace()._ent_rafraichissement_prevu);
    // One more after it came: a new cycle.
    espace()._ent_rafraichir_differe();
    EXPECT_EQ(armes(), 1);
    hote_->fire(RAFRAICHISSEMENT_DIFFERE_MS);
    EXPECT_EQ(espace()._ent_act_generation, g + 2);
}

TEST_F(Rafraichissement, ItIsDroppedWhenItCannotComeSafely) {
    struct Cas {
        const char* nom;
        std::function<void()> entre_temps;
    };
    const std::vector<Cas> cas = {
        {"the user left the page", [this] { page_ = "home"; }},
        {"an operation runs", [this] { hote_->operation = true; }},
        {"the team sub-tab was opened", [this] { espace()._ent_onglet = ONGLET_EQUIPE; }},
    };
    for (const Cas& c : cas) {
        page_ = "entreprise";
        hote_->operation = false;
        espace()._ent_onglet = ONGLET_ACTIVITE;
        espace()._ent_rafraichir_differe();
        c.entre_temps();
        const int g = espace()._ent_act_generation;
        hote_->fire(RAFRAICHISSEMENT_DIFFERE_MS);
        EXPECT_EQ(espace()._ent_act_generation, g) << c.nom;
        // Dropped, not kept for later: the next batch arms a new one.
        EXPECT_FALSE(espace()._ent_rafraichissement_prevu) << c.nom;
        EXPECT_EQ(armes(), 0) << c.nom;
    }
}

// The end of an enterprise batch asks for the rebuild only while the page
// shows a sub-tab that follows automatic sorting.
TEST_F(Rafraichissement, ABatchAsksForItOnlyOnTheSubTabsThatShowAutomaticSorting) {
    ServicesAutoApplication s;
    s.page_courante = [this] { return page_; };
    HoteAutoEntreprise hote(s);
    hote.set_espace(&espace());
    struct Cas {
        const char* nom;
        const char* page;
        int onglet;
        bool arme;
    };
    const std::vector<Cas> cas = {
        {"overview", "entreprise", ONGLET_ENSEMBLE, true},
        {"automatic", "entreprise", ONGLET_AUTO, true},
        {"activity", "entreprise", ONGLET_ACTIVITE, true},
        {"filing plan", "entreprise", ONGLET_PLAN, false},
        {"team", "entreprise", ONGLET_EQUIPE, false},
        {"another page", "home", ONGLET_ACTIVITE, false},
    };
    for (const Cas& c : cas) {
        hote_->timers.clear();
        espace()._ent_rafraichissement_prevu = false;
        page_ = c.page;
        espace()._ent_onglet = c.onglet;
        hote.rafraichir_apres_lot();
        EXPECT_EQ(armes(), c.arme ? 1 : 0) << c.nom;
        EXPECT_EQ(espace()._ent_rafraichissement_prevu, c.arme) << c.nom;
    }
    hote.set_espace(nullptr);
}

// The batch a user action brought forward rebuilds the page at once, on
// the same sub-tabs and with the same care as the deferred rebuild.
TEST_F(Rafraichissement, AfterAUserActionTheRebuildComesAtOnceOnTheSameSubTabs) {
    ServicesAutoApplication s;
    s.page_courante = [this] { return page_; };
    s.operation_en_cours = [this] { return hote_->operation; };
    HoteAutoEntreprise hote(s);
    hote.set_espace(&espace());
    struct Cas {
        const char* nom;
        const char* page;
        int onglet;
        bool operation;
        bool reconstruit;
    };
    const std::vector<Cas> cas = {
        {"overview", "entreprise", ONGLET_ENSEMBLE, false, true},
        {"automatic", "entreprise", ONGLET_AUTO, false, true},
        {"activity", "entreprise", ONGLET_ACTIVITE, false, true},
        {"filing plan", "entreprise", ONGLET_PLAN, false, false},
        {"team", "entreprise", ONGLET_EQUIPE, false, false},
        {"another page", "home", ONGLET_ACTIVITE, false, false},
        {"an operation runs", "entreprise", ONGLET_ACTIVITE, true, false},
    };
    for (const Cas& c : cas) {
        hote_->timers.clear();
        espace()._ent_rafraichissement_prevu = false;
        espace()._ent_onglet = c.onglet;
        page_ = c.page;
        hote_->operation = c.operation;
        const int g = espace()._ent_act_generation;
        hote.rafraichir_apres_action();
        EXPECT_EQ(espace()._ent_act_generation, c.reconstruit ? g + 1 : g) << c.nom;
        EXPECT_EQ(armes(), 0) << c.nom << ": nothing waits for later";
    }
    hote_->operation = false;
    page_ = "entreprise";
    hote.set_espace(nullptr);
}

// Edits typed into the plan editor after a batch asked for a refresh stay
// on screen, in the very fields the user typed them into.
TEST_F(Rafraichissement, UnsavedPlanRowsAreNeverRebuiltUnderTheUser) {
    espace()._ent_rafraichir_differe();
    espace()._ent_changer_onglet(ONGLET_PLAN);
    editeur_->ajouter();
    ASSERT_FALSE(editeur_->lignes().empty());
    std::shared_ptr<toolkit::KitEntry> champ = editeur_->lignes().back().dossier;
    champ->insert("end", "Clients/Dupont");
    ASSERT_TRUE(editeur_->modifications_non_enregistrees());
    const int g = espace()._ent_act_generation;

    hote_->fire(RAFRAICHISSEMENT_DIFFERE_MS);
    EXPECT_EQ(espace()._ent_act_generation, g) << "the plan sub-tab was rebuilt";
    EXPECT_TRUE(champ->_alive);
    EXPECT_EQ(champ->get(), "Clients/Dupont");
    EXPECT_EQ(editeur_->lignes().back().dossier, champ);
    EXPECT_TRUE(editeur_->modifications_non_enregistrees());
}

}  // namespace
}  // namespace quenza::enterprise
