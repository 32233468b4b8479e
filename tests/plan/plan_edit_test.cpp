// The editing rules of a plan edit, without a window: a drawing double
// holds the "rows on screen" as plain rules.

#include "plan/plan_edit.h"

#include "plan_fixture.h"
#include "plan/plan_storage.h"
#include "platform/error_log.h"
#include "sorting/durable_write.h"
#include "sorting/plan_templates.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenza::plan {
namespace {

namespace fs = std::filesystem;
using sorting::PlanRule;
using sorting::SortingPlan;
using test_support::FakeEquipe;
using test_support::regle;

// A question waiting for its answer. Calling oui is answering yes; a test that leaves it uncalled
// has not answered.
struct Question {
    std::string titre, texte;
    std::function<void()> oui;
};

// Works in both directions: the edit reads the rows, mode and name from these fields and draws
// back into them. A test types by assigning ecran, mode or nom, and sets dessine to false to act
// as if no table were on screen.
class FauxDessin final : public DessinEdition {
public:
    bool dessinee() const override { return dessine; }
    std::vector<PlanRule> lignes_affichees() const override { return ecran; }
    std::string mode_affiche() const override { return mode; }
    std::optional<std::string> nom_a_tester() const override { return nom; }
    // Keeps the drawn rows as the screen, so the next read by the edit returns them, and counts
    // the call so that a needless redraw shows up.
    void dessiner_lignes(const std::vector<PlanRule>& regles) override {
        ecran = regles;
        ++dessins;
    }
    void montrer_test(const std::string& t) override { test = t; }
    void montrer_message(const std::string& t) override { message = t; }
    // The follow-up is stored and not run, which lets a test look at the state before the answer,
    // or end the edit first and answer late.
    void demander(const std::string& titre, const std::string& texte, std::function<void()> suite) override {
        questions.push_back({titre, texte, std::move(suite)});
    }
    void apres_enregistrement() override { ++apres; }

    bool dessine = true;
    std::vector<PlanRule> ecran;
    std::string mode = "quenza";
    // nullopt means that there is no test line at all.
    std::optional<std::string> nom;
    int dessins = 0;
    std::string test, message;
    std::vector<Question> questions;
    int apres = 0;
};

class PlanEdit : public ::testing::Test {
protected:
    PlanEdit() { init_error_log(dir_ / "erreurs.log"); }
    // The log is closed in the destructor body, before dir_, the directory that holds it, is
    // destroyed.
    ~PlanEdit() override { close_error_log(); }

    // Built once, with the team set at that moment. A test that changes equipe_ later must reset
    // stockage_ first. plan_ is passed by address, so a new value assigned to it is seen without a
    // rebuild.
    StockagePlan& stockage() {
        if (!stockage_) {
            StockagePlan::Params p;
            p.fichier = dir_ / "plan_rangement.json";
            p.plan_rangement = &plan_;
            p.equipe = equipe_;
            stockage_ = std::make_unique<StockagePlan>(std::move(p));
        }
        return *stockage_;
    }
    // A new edit of the stored plan, drawn.
    EditionPlan& edition(ReglesEdition r = {}) {
        ServicesEdition s;
        s.lang = [] { return texts::EN; };
        // A fixed clock, so that expected destinations with a year in them, such as 2026, do not
        // depend on the day the tests run.
        s.maintenant = [] { return *SortDate::from_parts(2026, 10, 15, 9, 30); };
        // Replaces the previous edit, so a reference returned by an earlier call must no longer be
        // used.
        edition_ = std::make_unique<EditionPlan>(stockage(), std::move(r), std::move(s), dessin_);
        edition_->commencer();
        edition_->construire();
        // construire() has just drawn the stored rows. Counting restarts here so that tests see
        // only the redraws their own edits cause.
        dessin_.dessins = 0;
        return *edition_;
    }

    quenza::test::TempDir dir_;
    SortingPlan plan_;
    std::shared_ptr<EquipePlan> equipe_;
    std::unique_ptr<StockagePlan> stockage_;
    FauxDessin dessin_;
    // Declared last and so destroyed first, while the storage, plan and drawing it works on still
    // exist.
    std::unique_ptr<EditionPlan> edition_;
};

const PlanRule A = regle("A", "a");
const PlanRule B = regle("B", "b");
const PlanRule C = regle("C", "c");
// A row with nothing typed in it.
const PlanRule VIDE{};

// Each edit on the rows shown: what it asks, what the rows are after the
// answer, and whether the rows were drawn again.
TEST_F(PlanEdit, EachEditOfTheRowsFollowsItsRule) {
    // A hundred rows is the limit: adding one more leaves them as they are, without a redraw, and
    // shows a message.
    std::vector<PlanRule> cent(100, A);
    struct Cas {
        const char* nom;
        std::vector<PlanRule> ecran;
        std::function<void(EditionPlan&)> edit;
        const char* question;  // null: none
        std::vector<PlanRule> apres;
        bool redessine;
        const char* message;
    };
    // Rows are indexed from 0 in the code and numbered from 1 for the user: supprimer(0) asks
    // about rule 1.
    const char* supprimer_1 = "Delete rule 1? It leaves the plan when you next save.";
    const char* modele = "The template will replace every rule shown, including what you typed. Continue?";
    // deplacer takes a row and a step. From A, B, C, row 1 with step -1 swaps with row 0 and gives
    // B, A, C; row 0 with step -1 would land on -1, so nothing moves and nothing is drawn. A
    // question is expected only where typed content would be lost: blank rows are deleted or
    // replaced at once. An unknown template leaves one blank row, like the empty one.
    const std::vector<Cas> cas = {
        {"add", {A}, [](EditionPlan& e) { e.ajouter(); }, nullptr, {A, VIDE}, true, ""},
        {"add at the limit", cent, [](EditionPlan& e) { e.ajouter(); }, nullptr, cent, false,
         "Maximum number of rules reached."},
        {"move up", {A, B, C}, [](EditionPlan& e) { e.deplacer(1, -1); }, nullptr, {B, A, C}, true, ""},
        {"move down", {A, B, C}, [](EditionPlan& e) { e.deplacer(1, 1); }, nullptr, {A, C, B}, true, ""},
        {"first up", {A, B}, [](EditionPlan& e) { e.deplacer(0, -1); }, nullptr, {A, B}, false, ""},
        {"last down", {A, B}, [](EditionPlan& e) { e.deplacer(1, 1); }, nullptr, {A, B}, false, ""},
        {"delete a blank row", {A, VIDE}, [](EditionPlan& e) { e.supprimer(1); }, nullptr, {A}, true, ""},
        {"delete a row holding something", {A, B}, [](EditionPlan& e) { e.supprimer(0); }, supprimer_1, {B}, true,
         ""},
        {"delete the only rule", {A}, [](EditionPlan& e) { e.supprimer(0); }, supprimer_1, {VIDE}, true, ""},
        {"delete the only blank row", {VIDE}, [](EditionPlan& e) { e.supprimer(0); }, nullptr, {VIDE}, true, ""},
        {"delete beyond the rows", {A}, [](EditionPlan& e) { e.supprimer(1); }, nullptr, {A}, false, ""},
        {"template over blank rows", {VIDE, VIDE}, [](EditionPlan& e) { e.appliquer_modele("immobilier"); }, nullptr,
         sorting::plan_modele("immobilier", "EN"), true, ""},
        {"template over typed rows", {A}, [](EditionPlan& e) { e.appliquer_modele("vide"); }, modele, {VIDE}, true,
         ""},
        {"unknown template", {VIDE}, [](EditionPlan& e) { e.appliquer_modele("inconnu"); }, nullptr, {VIDE}, true,
         ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        dessin_ = FauxDessin{};
        EditionPlan& e = edition();
        // Set after edition(), whose drawing would otherwise put the rows of the stored plan over
        // it.
        dessin_.ecran = c.ecran;
        c.edit(e);
        if (c.question) {
            ASSERT_EQ(dessin_.questions.size(), 1u);
            EXPECT_EQ(dessin_.questions[0].titre, "Filing plan");
            EXPECT_EQ(dessin_.questions[0].texte, c.question);
            EXPECT_EQ(dessin_.ecran, c.ecran) << "nothing before the answer";
            EXPECT_EQ(dessin_.dessins, 0);
            // The answer is yes. The checks after this branch then hold for both kinds of case,
            // asked or not.
            dessin_.questions[0].oui();
        } else {
            EXPECT_TRUE(dessin_.questions.empty());
        }
        EXPECT_EQ(dessin_.ecran, c.apres);
        // The edit and the screen must agree after the change, or a later save would store other
        // rows than those shown.
        EXPECT_EQ(e.regles(), c.apres);
        EXPECT_EQ(dessin_.dessins, c.redessine ? 1 : 0);
        EXPECT_EQ(dessin_.message, c.message);
    }
}

TEST_F(PlanEdit, AnEditStartsFromTheStoredPlanAsNormalised) {
    EXPECT_EQ(edition().regles(), std::vector<PlanRule>{VIDE}) << "a plan without rules: one blank row";
    plan_ = SortingPlan{1, true, "ignorer", {regle("Invoices / 2026", "invoice ;inv")}};
    EditionPlan& e = edition();
    // Spaces around the slash go, and the words split by a semicolon come back split by a comma
    // and a space.
    EXPECT_EQ(e.regles(), std::vector<PlanRule>{regle("Invoices/2026", "invoice, inv")});
    EXPECT_EQ(e.mode(), "ignorer");
    EXPECT_EQ(dessin_.ecran, e.regles());
    EXPECT_FALSE(e.base()) << "no team: no base";
}

// Between two drawings the edit holds what the rows last showed; while
// drawn, the rows shown are the edit.
TEST_F(PlanEdit, TheRowsShownAreTheEditAndAreKeptBetweenDrawings) {
    plan_ = SortingPlan{1, true, "quenza", {A}};
    EditionPlan& e = edition();
    dessin_.ecran = {regle("A typed", "a")};
    dessin_.mode = "a_classer";
    dessin_.nom = "a-1.pdf";
    EXPECT_TRUE(e.modifiee());
    // Copies the rows, mode and test name shown into the edit. The screen is then emptied, so the
    // values checked next can only come from that copy.
    e.retenir();
    dessin_.dessine = false;
    dessin_.ecran.clear();
    EXPECT_EQ(e.regles(), std::vector<PlanRule>{regle("A typed", "a")});
    EXPECT_EQ(e.mode(), "a_classer");
    EXPECT_EQ(e.mode_courant(), "a_classer");
    EXPECT_EQ(e.nom_test(), "a-1.pdf");
    EXPECT_TRUE(e.modifiee());
    // With no table on screen, the new row is added to the kept rows.
    e.ajouter();
    EXPECT_EQ(e.regles(), (std::vector<PlanRule>{regle("A typed", "a"), VIDE}));

    // Put back as stored, the edit holds no change, drawn or not.
    dessin_.dessine = true;
    dessin_.ecran = {A};
    dessin_.mode = "quenza";
    // Unsaved changes are found by comparing with the stored plan, so typing the old values back
    // clears them; nothing remembers that a row was once touched.
    EXPECT_FALSE(e.modifiee());
    e.clore();
    EXPECT_FALSE(e.en_cours());
    dessin_.ecran = {B};
    EXPECT_FALSE(e.modifiee()) << "no edit, nothing unsaved";
}

// The last rule deleted: one blank row to type in, or, where the editor
// says so, a table with no row. No row and a blank row hold the same plan.
TEST_F(PlanEdit, TheLastRuleDeletedLeavesOneBlankRowOrNoneAsTheEditorSays) {
    const struct {
        const char* nom;
        bool toujours_une_ligne;
        std::vector<PlanRule> ecran, apres;
    } cas[] = {
        {"only rule, kept row", true, {A}, {VIDE}},
        {"only rule, no row", false, {A}, {}},
        {"only blank row, no row", false, {VIDE}, {}},
        {"one of two, no row", false, {A, B}, {B}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        plan_ = SortingPlan{};
        dessin_ = FauxDessin{};
        ReglesEdition r;
        r.toujours_une_ligne = c.toujours_une_ligne;
        EditionPlan& e = edition(r);
        dessin_.ecran = c.ecran;
        e.supprimer(0);
        // Deleting the blank row asks nothing, so this loop has nothing to answer in that case.
        for (auto& q : dessin_.questions) q.oui();
        EXPECT_EQ(dessin_.ecran, c.apres);
        EXPECT_EQ(e.regles(), c.apres);
        EXPECT_EQ(dessin_.dessins, 1);
        if (c.apres.empty()) {
            // The stored plan is empty here, and a table without rows equals it just as one blank
            // row does.
            EXPECT_FALSE(e.modifiee()) << "a plan without rules still has none";
            e.ajouter();
            EXPECT_EQ(dessin_.ecran, std::vector<PlanRule>{VIDE});
        }
    }
}

TEST_F(PlanEdit, AQuestionAnsweredAfterTheEditEndedChangesNothing) {
    plan_ = SortingPlan{1, true, "quenza", {A, B}};
    EditionPlan& e = edition();
    e.supprimer(0);
    e.appliquer_modele("vide");
    ASSERT_EQ(dessin_.questions.size(), 2u);
    e.clore();
    // Both questions were asked while the edit was open, and their answers come after it closed.
    // Each must notice that and do nothing; otherwise the first would delete A and the second
    // would empty the table.
    for (auto& q : dessin_.questions) q.oui();
    EXPECT_EQ(dessin_.dessins, 0);
    EXPECT_EQ(dessin_.ecran, (std::vector<PlanRule>{A, B}));
}

TEST_F(PlanEdit, TheLastMessageGoesWithARedrawOnlyWhereThatIsTheRule) {
    for (const bool efface : {false, true}) {
        SCOPED_TRACE(efface);
        ReglesEdition r;
        r.reconstruction_efface_message = efface;
        r.cle_titre_questions = "editor_title";
        EditionPlan& e = edition(r);
        // Words without a folder make the save refuse the row, which puts a message on screen
        // without writing the plan.
        dessin_.ecran = {regle("", "words without a folder")};
        e.enregistrer();
        EXPECT_EQ(dessin_.message, "Rule 1: enter a destination folder.");
        // With a single row, row 0 and step 1 point past the end. Nothing is redrawn, so the
        // message stays under both settings.
        e.deplacer(0, 1);
        EXPECT_EQ(dessin_.message, "Rule 1: enter a destination folder.") << "no redraw at the edge";
        e.ajouter();
        EXPECT_EQ(dessin_.message, efface ? "" : "Rule 1: enter a destination folder.");
        EXPECT_EQ(e.message(), dessin_.message);
        // Asked only for its title, which follows the key set above and not the default "Filing
        // plan".
        e.supprimer(0);
        ASSERT_EQ(dessin_.questions.size(), 1u);
        EXPECT_EQ(dessin_.questions[0].titre, "My filing plan");
        // The same drawing serves both passes. Without this, the second would find two questions
        // and fail its count.
        dessin_.questions.clear();
    }
}

TEST_F(PlanEdit, TheLiveTestReadsTheRowsAndModeShown) {
    EditionPlan& e = edition();
    dessin_.nom = "invoice-3.pdf";
    // The name tested holds no date, so the 2026 in the result comes from the fixture's fixed
    // clock.
    dessin_.ecran = {regle("Invoices", "invoice", "all", true, false)};
    e.maj_test();
    EXPECT_EQ(dessin_.test, "\u2192 Invoices \u203A 2026");
    // Changed on screen and not saved: the test line has to follow the mode shown, not the stored
    // one.
    dessin_.mode = "ignorer";
    dessin_.nom = "holiday.jpg";
    e.maj_test();
    EXPECT_EQ(dessin_.test, "No rule matches: the file is not moved.");
    // Without a name to test, the line is not written at all, not even emptied, so the text set
    // next must survive.
    dessin_.nom.reset();
    dessin_.test = "kept";
    e.maj_test();
    EXPECT_EQ(dessin_.test, "kept") << "no test line, nothing shown";
}

// Whether a save switches the plan on: never a plan without rules; a plan
// that was on stays on; an off plan goes on when the edit was started to,
// or with its first rules where that is the rule.
TEST_F(PlanEdit, ASaveSwitchesThePlanOnByItsRule) {
    struct Cas {
        const char* nom;
        bool premieres_regles_allument;
        bool activer;
        SortingPlan avant;
        std::vector<PlanRule> lignes;
        bool actif;
    };
    // The first two cases differ only in premieres_regles_allument, and that turns the result from
    // off to on. In the fourth the plan already had rule B, so A does not count as its first rules
    // and it stays off. The last has every reason to be on, but a blank row is no rule, and that
    // wins.
    const std::vector<Cas> cas = {
        {"first rules, window", false, false, SortingPlan{1, false, "quenza", {}}, {A}, false},
        {"first rules, embedded", true, false, SortingPlan{1, false, "quenza", {}}, {A}, true},
        {"opened to switch on", false, true, SortingPlan{1, false, "quenza", {}}, {A}, true},
        {"an off plan with rules stays off", true, false, SortingPlan{1, false, "quenza", {B}}, {A}, false},
        {"an on plan stays on", false, false, SortingPlan{1, true, "quenza", {B}}, {A}, true},
        {"no rule is never on", true, true, SortingPlan{1, true, "quenza", {B}}, {VIDE}, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        plan_ = c.avant;
        ReglesEdition r;
        r.premieres_regles_allument = c.premieres_regles_allument;
        dessin_ = FauxDessin{};
        EditionPlan& e = edition(r);
        // The wish to switch on belongs to the edit in progress, so it is given after edition()
        // has started one.
        if (c.activer) e.activer_a_l_enregistrement();
        dessin_.ecran = c.lignes;
        dessin_.mode = "a_classer";
        e.enregistrer();
        EXPECT_EQ(plan_.actif, c.actif);
        EXPECT_EQ(plan_.sans_regle, "a_classer");
        EXPECT_EQ(dessin_.apres, 1);
        EXPECT_FALSE(e.en_cours()) << "a saved edit is over";
        // The file must hold exactly what is in memory, including in the case where a blank row
        // was left out.
        EXPECT_EQ(charger_plan_rangement(stockage().fichier()).plan, plan_);
    }
}

TEST_F(PlanEdit, AFailedSaveKeepsThePlanAndTheEditAndSaysWhy) {
    plan_ = SortingPlan{1, true, "quenza", {A}};
    EditionPlan& e = edition();
    dessin_.ecran = {B};
    {
        sorting::ScopedDurableWriteFault panne([](sorting::DurableWriteStep step, const fs::path&) {
            // The failure comes at the Sync step, later than a refused write, and must still count
            // as a failed save.
            return step == sorting::DurableWriteStep::Sync ? std::make_error_code(std::errc::io_error)
                                                           : std::error_code();
        });
        e.enregistrer();
    }
    // The plan in memory keeps its old rule while the screen keeps the typed one, so the user can
    // try again without retyping.
    EXPECT_EQ(plan_, (SortingPlan{1, true, "quenza", {A}}));
    EXPECT_EQ(dessin_.message, "The plan could not be saved. Check the disk space and try again.");
    EXPECT_TRUE(e.en_cours());
    EXPECT_EQ(dessin_.ecran, std::vector<PlanRule>{B});
    EXPECT_EQ(dessin_.apres, 0);
    // Nothing was saved earlier in this test, so a file here could only be left over from the
    // failed save.
    EXPECT_FALSE(fs::exists(stockage().fichier()));
}

// A shared plan without a team code: the editor that asks first writes
// only on the answer, over the base of the edit; the other writes at once.
TEST_F(PlanEdit, ASharedPlanWithoutACodeAsksFirstWhereThatIsTheRule) {
    for (const bool demander : {true, false}) {
        SCOPED_TRACE(demander);
        auto equipe = std::make_shared<FakeEquipe>();
        equipe->plan_local = &plan_;
        equipe->code = false;
        equipe_ = equipe;
        // The storage keeps the team it was built with; dropping it makes edition() build another
        // one over this pass's team.
        stockage_.reset();
        dessin_ = FauxDessin{};
        ReglesEdition r;
        r.confirmer_plan_partage_sans_code = demander;
        EditionPlan& e = edition(r);
        EXPECT_EQ(e.base(), BaseEdition(7));
        dessin_.ecran = {A};
        e.enregistrer();
        if (demander) {
            ASSERT_EQ(dessin_.questions.size(), 1u);
            EXPECT_EQ(dessin_.questions[0].titre, "Shared plan");
            EXPECT_TRUE(equipe->ecritures.empty());
            // Another station saves meanwhile: the answer is a conflict.
            equipe->autre_poste_enregistre(SortingPlan{1, true, "quenza", {C}});
            // The edit began at base 7 and the other station has saved since. The write goes out
            // with 7, not with the newer base, which is how the team sees the conflict and keeps
            // rule C.
            dessin_.questions[0].oui();
            ASSERT_EQ(equipe->ecritures.size(), 1u);
            EXPECT_EQ(equipe->ecritures[0].base, BaseEdition(7));
            EXPECT_EQ(dessin_.message, "[EN] conflit");
            EXPECT_EQ(equipe->partage.regles, std::vector<PlanRule>{C});
        } else {
            EXPECT_TRUE(dessin_.questions.empty());
            ASSERT_EQ(equipe->ecritures.size(), 1u);
            EXPECT_EQ(equipe->partage.regles, std::vector<PlanRule>{A});
        }
    }
}

TEST_F(PlanEdit, DiscardAsksOnlyWithUnsavedChanges) {
    plan_ = SortingPlan{1, true, "quenza", {A}};
    int fins = 0;
    EditionPlan& e = edition();
    // Nothing was changed, so the callback runs at once and the edit ends without a question.
    e.abandonner([&] { ++fins; });
    EXPECT_EQ(fins, 1);
    EXPECT_TRUE(dessin_.questions.empty());
    EXPECT_FALSE(e.en_cours());

    // Starts again without construire(): the screen still shows A from the first drawing, so the
    // mode set next is the only difference from the stored plan.
    e.commencer();
    dessin_.mode = "ignorer";
    e.abandonner([&] { ++fins; });
    ASSERT_EQ(dessin_.questions.size(), 1u) << "a mode change alone is a change";
    EXPECT_EQ(dessin_.questions[0].titre, "Unsaved changes");
    EXPECT_TRUE(e.en_cours());
    // Only this answer runs the callback and ends the edit; until then the typed changes are still
    // there.
    dessin_.questions[0].oui();
    EXPECT_EQ(fins, 2);
    EXPECT_FALSE(e.en_cours());
    EXPECT_EQ(plan_, (SortingPlan{1, true, "quenza", {A}}));
}

}  // namespace
}  // namespace quenza::plan
