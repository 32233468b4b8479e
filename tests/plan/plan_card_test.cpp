/*
 * Drives the filing plan card through real widgets and compares three things after a click or a
 * refresh: what the card shows, what the plan in memory says and what the file holds. The fixture
 * gives the card callbacks that write to one journal, an alert list and a lock list, so a test can
 * check the order of the calls as well as their content. A test sets the plan, team and language
 * first, builds the card, clears the journal if building filled it, and then acts. Language and
 * operation state are read again at each callback, so changing them takes effect without a new
 * card.
 */
#include "plan/plan_card.h"

#include "plan_fixture.h"
#include "platform/error_log.h"
#include "sorting/durable_write.h"
#include "sorting/plan_texts.h"
#include "support/temp_dir.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenza::plan {
namespace {

namespace fs = std::filesystem;
using sorting::SortingPlan;
using test_support::FakeEquipe;
using test_support::regle;
using test_support::tour;

struct Alerte {
    std::string titre, message, kind;
};

class PlanCard : public test_support::PlanViewTest {
protected:
    PlanCard() { parent_ = cadre_plein(); }
    // The card goes before the rest of the fixture. It is declared ahead of the journal, alerts
    // and lock list, so member order alone would destroy it after the containers its callbacks
    // write to.
    ~PlanCard() override { carte_.reset(); }

    // The card is made on first use, over the storage as it is at that moment. Set equipe_ before
    // the first call; plan_, lang_ and operation_ can still change afterwards.
    CartePlan& carte() {
        if (!carte_) {
            ServicesCartePlan s;
            s.lang = [this] { return lang_; };
            s.operation_en_cours = [this] { return operation_; };
            s._maj_ligne_plan_organiser = [this] { journal_.push_back("ligne"); };
            s._reappliquer_verrouillage_operation = [this] { journal_.push_back("verrou"); };
            s._maj_resume_config = [this] { journal_.push_back("resume"); };
            // The flag gives two different entries, so a test can tell an editor opened to switch
            // the plan on from one opened just to edit.
            s._ouvrir_editeur_plan = [this](bool activer) {
                journal_.push_back(activer ? "editeur(activer)" : "editeur");
            };
            s.fenetre_aide = [this](const std::string& titre, const std::string& corps, const std::string& fermer,
                                    const std::string& taille, const std::string& couleur) {
                // The short arguments are joined into one entry that a single comparison can
                // check. The body is long and is kept apart.
                journal_.push_back("aide " + titre + " | " + fermer + " | " + taille + " | " + couleur);
                aide_corps_ = corps;
            };
            s.alerte = [this](const std::string& t, const std::string& m, const std::string& k) {
                alertes_.push_back({t, m, k});
            };
            // Weak pointers, so that this list does not keep a destroyed widget alive.
            s.verrouiller_pendant_operation = [this](const std::weak_ptr<toolkit::W>& w) { verrou_.push_back(w); };
            carte_ = std::make_unique<CartePlan>(stockage(), std::move(s));
        }
        return *carte_;
    }
    void construire() {
        carte()._creer_carte_plan_rangement(parent_, look::palette());
        tour();
    }
    std::string etat(const std::shared_ptr<toolkit::W>& w) const { return w->cget("state").to_text(); }
    // Reads carte_ directly, so the card must have been built first with construire().
    std::string resume() const { return carte_->lbl_plan_rangement_resume()->cget("text").to_text(); }
    // What a click does: the box turns over, then its command runs.
    void cliquer_case() { carte_->chk_plan_rangement()->invoke(); }

    std::unique_ptr<CartePlan> carte_;
    std::shared_ptr<toolkit::KitFrame> parent_;
    texts::Language lang_ = texts::EN;
    bool operation_ = false;
    std::vector<std::string> journal_;
    std::vector<Alerte> alertes_;
    std::vector<std::weak_ptr<toolkit::W>> verrou_;
    std::string aide_corps_;
};

TEST_F(PlanCard, BuildsItsRowsWithTheTextsOfTheLanguageAndHandsItsControlsToTheLock) {
    plan_ = SortingPlan{1, true, "ignorer", {regle("Devis", "devis"), regle("Factures", "facture")}};
    construire();
    EXPECT_EQ(carte_->chk_plan_rangement()->cget("text").to_text(), "Use my filing plan");
    EXPECT_EQ(carte_->btn_info_plan_rangement()->cget("text").to_text(), "?  Help");
    EXPECT_EQ(carte_->btn_plan_rangement_modifier()->cget("text").to_text(), "\U0001F5C2  Edit my filing plan");
    EXPECT_EQ(resume(), "2 rule(s) · files without a rule: leave them alone");
    EXPECT_TRUE(carte_->var_plan_rangement()->get());
    // An assert, since the next lines index the list. The count also shows that the help button is
    // not handed over: two controls, the box and the edit button.
    ASSERT_EQ(verrou_.size(), 2u);
    EXPECT_EQ(verrou_[0].lock(), carte_->chk_plan_rangement());
    EXPECT_EQ(verrou_[1].lock(), carte_->btn_plan_rangement_modifier());
    // The refresh ran once: the Organise line first, the lock last.
    EXPECT_EQ(journal_, (std::vector<std::string>{"ligne", "verrou"}));
}

// The second case has its plan off and still gets the full "2 rule(s)" text, and the first is on
// but has no rules, so the rules choose the wording and not the switch. An unknown mode such as
// "autre" falls back to the label of the usual sorting.
TEST_F(PlanCard, TheSummaryFollowsTheRulesAndTheModeNeverTheSwitch) {
    struct Cas {
        const char* nom;
        SortingPlan plan;
        std::string lang;
        std::string attendu;
    };
    const std::vector<Cas> cas = {
        {"no rule, on", SortingPlan{1, true, "a_classer", {}}, "EN",
         "No rules yet: create your plan from a business template."},
        {"two rules, leave", SortingPlan{1, false, "ignorer", {regle("A", "a"), regle("B", "b")}}, "EN",
         "2 rule(s) · files without a rule: leave them alone"},
        {"to-sort in French", SortingPlan{1, true, "a_classer", {regle("A", "a")}}, "FR",
         "1 règle(s) · fichiers sans règle : dossier « À classer »"},
        {"a mode without a label", SortingPlan{1, true, "autre", {regle("A", "a")}}, "EN",
         "1 rule(s) · files without a rule: usual QUENZA sorting"},
    };
    for (const auto& c : cas) {
        // One card serves all the cases and no widget is built, so the text has to come from the
        // plan and language of the moment, not from a value kept earlier.
        plan_ = c.plan;
        lang_ = texts::Language(c.lang);
        EXPECT_EQ(carte()._plan_resume_texte(), c.attendu) << c.nom;
    }
}

TEST_F(PlanCard, APlanOnWithoutRulesShowsUntickedAndTickingItOpensTheEditorWithoutSaving) {
    plan_ = SortingPlan{1, true, "quenza", {}};
    construire();
    EXPECT_FALSE(carte_->var_plan_rangement()->get());
    EXPECT_EQ(resume(), "No rules yet: create your plan from a business template.");

    journal_.clear();
    cliquer_case();
    // The click had just ticked the box. Finding it unticked shows that the command put it back,
    // since the plan still has no rule to follow.
    EXPECT_FALSE(carte_->var_plan_rangement()->get());
    // The whole journal is compared: no refresh and no summary update may come with the opening of
    // the editor.
    EXPECT_EQ(journal_, (std::vector<std::string>{"editeur(activer)"}));
    EXPECT_TRUE(plan_.actif) << "actif is not touched";
    EXPECT_FALSE(fs::exists(fichier())) << "nothing saved";
}

TEST_F(PlanCard, UntickingAPlanWithRulesSwitchesItOffAndSavesIt) {
    plan_ = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    construire();
    const std::string avant = resume();
    journal_.clear();
    cliquer_case();
    EXPECT_FALSE(plan_.actif);
    EXPECT_FALSE(carte_->var_plan_rangement()->get());
    // Loaded again from the file, because the check on plan_ would pass even if nothing had been
    // written.
    EXPECT_FALSE(charger_plan_rangement(fichier()).plan.actif);
    EXPECT_EQ(resume(), avant);
    // The refresh gives the first two entries, and the configuration summary is updated after it,
    // once the new state is in place.
    EXPECT_EQ(journal_, (std::vector<std::string>{"ligne", "verrou", "resume"}));
    EXPECT_TRUE(alertes_.empty());

    cliquer_case();
    EXPECT_TRUE(plan_.actif);
    EXPECT_TRUE(charger_plan_rangement(fichier()).plan.actif);
}

TEST_F(PlanCard, AFailedSaveTurnsTheSwitchAndThePlanBackAndSaysWhy) {
    plan_ = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    // Stores the plan switched on before the fault, so that the reload below has an earlier file
    // to find intact.
    ASSERT_TRUE(stockage()._sauvegarder_plan_rangement());
    construire();
    {
        // The fault lives in its own block, and so is lifted before the file is read back. It
        // fails the Write step alone, with a full disk; the other steps report no error.
        sorting::ScopedDurableWriteFault panne([](sorting::DurableWriteStep step, const fs::path&) {
            return step == sorting::DurableWriteStep::Write ? std::make_error_code(std::errc::no_space_on_device)
                                                            : std::error_code();
        });
        cliquer_case();
    }
    EXPECT_TRUE(plan_.actif) << "operations go on following what is stored";
    EXPECT_TRUE(carte_->var_plan_rangement()->get());
    EXPECT_TRUE(charger_plan_rangement(fichier()).plan.actif);
    ASSERT_EQ(alertes_.size(), 1u);
    EXPECT_EQ(alertes_[0].titre, "Filing plan");
    EXPECT_EQ(alertes_[0].message, "The plan could not be saved. Check the disk space and try again.");
    EXPECT_EQ(alertes_[0].kind, "error");
}

TEST_F(PlanCard, InTeamModeARefusedWriteShowsTheTeamsReason) {
    auto equipe = std::make_shared<FakeEquipe>();
    equipe->hors_ligne = true;
    // The team must be in place before construire(), which creates the card over the storage.
    equipe_ = equipe;
    plan_ = SortingPlan{1, false, "quenza", {regle("Devis", "devis")}};
    construire();
    cliquer_case();
    EXPECT_FALSE(plan_.actif);
    EXPECT_FALSE(carte_->var_plan_rangement()->get());
    ASSERT_EQ(alertes_.size(), 1u);
    // The alert carries the text given by the team, here the language and the reason, and not the
    // disk space message of a failed local save.
    EXPECT_EQ(alertes_[0].message, "[EN] hors_ligne");
    EXPECT_FALSE(fs::exists(fichier())) << "the local file is never written in team mode";
}

TEST_F(PlanCard, AClickDuringAnOperationChangesNothingAndTheBoxShowsThePlanAgain) {
    plan_ = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    construire();
    // Set after building and without a refresh, so the box is still enabled. The click therefore
    // reaches the command, which has to refuse by itself and turn the box back.
    operation_ = true;
    cliquer_case();
    EXPECT_TRUE(plan_.actif);
    EXPECT_TRUE(carte_->var_plan_rangement()->get());
    EXPECT_FALSE(fs::exists(fichier()));
}

TEST_F(PlanCard, ARefreshDuringAnOperationLeavesBothControlsDisabled) {
    plan_ = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    construire();
    EXPECT_EQ(etat(carte_->chk_plan_rangement()), "normal");
    operation_ = true;
    // The lock callback of this fixture only adds a journal entry, so the disabled state seen
    // below is set by the card's own refresh.
    carte_->_maj_affichage_plan_rangement();
    EXPECT_EQ(etat(carte_->chk_plan_rangement()), "disabled");
    EXPECT_EQ(etat(carte_->btn_plan_rangement_modifier()), "disabled");
    operation_ = false;
    carte_->_maj_affichage_plan_rangement();
    EXPECT_EQ(etat(carte_->chk_plan_rangement()), "normal");
}

TEST_F(PlanCard, ALockedTeamPlanDisablesTheSwitchAndEditButtonButNotTheHelp) {
    auto equipe = std::make_shared<FakeEquipe>();
    equipe->lecture_seule = true;
    equipe_ = equipe;
    plan_ = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    construire();
    EXPECT_EQ(etat(carte_->chk_plan_rangement()), "disabled");
    EXPECT_EQ(etat(carte_->btn_plan_rangement_modifier()), "disabled");
    carte_->btn_info_plan_rangement()->invoke();
    ASSERT_FALSE(journal_.empty());
    EXPECT_EQ(journal_.back(), "aide Filing plan | Close | 620x500 | business");
    EXPECT_EQ(aide_corps_, sorting::plan_text("EN", "help_body"));

    // Unlocked: usable again at the next refresh.
    equipe->lecture_seule = false;
    // equipe and equipe_ share one object, so the flag changed above is seen here without building
    // a new card.
    carte_->_maj_affichage_plan_rangement();
    EXPECT_EQ(etat(carte_->chk_plan_rangement()), "normal");
}

TEST_F(PlanCard, WithoutACardARefreshOnlyUpdatesTheOrganiseLine) {
    // carte() creates the card object but none of its widgets; the refresh must cope with that and
    // still update the Organise line.
    carte()._maj_affichage_plan_rangement();
    EXPECT_EQ(journal_, (std::vector<std::string>{"ligne"}));

    construire();
    parent_->destroy();
    // The widgets went with their parent. After effacer() the card object lives on and a refresh
    // behaves as it did before the first build.
    carte_->effacer();
    journal_.clear();
    carte_->_maj_affichage_plan_rangement();
    EXPECT_EQ(journal_, (std::vector<std::string>{"ligne"}));
}

TEST_F(PlanCard, ARefreshReTextsTheCardInTheNewLanguageEvenWithItsEditButtonHidden) {
    plan_ = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    construire();
    carte_->btn_plan_rangement_modifier()->pack_forget();
    lang_ = texts::IT;
    carte_->_maj_affichage_plan_rangement();
    EXPECT_EQ(carte_->chk_plan_rangement()->cget("text").to_text(), sorting::plan_text("IT", "enable"));
    EXPECT_EQ(carte_->btn_plan_rangement_modifier()->cget("text").to_text(), sorting::plan_text("IT", "edit_btn"));
    // New text must not pack the button again: whoever hid it decides when it comes back.
    EXPECT_FALSE(carte_->btn_plan_rangement_modifier()->_managed) << "and it stays out of the layout";
}

}  // namespace
}  // namespace quenza::plan
