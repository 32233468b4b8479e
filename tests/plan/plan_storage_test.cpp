/*
 * Tests how a sorting plan is loaded, saved and frozen for a running sort, using real files in a
 * temporary directory. The storage object under test is built on first use and holds a pointer to
 * the fixture's plan, so a test edits that plan and then asks for a save. The team object is
 * copied in at that same moment, so a test for team mode must set it before touching the storage.
 * Results are checked from outside: the bytes on disk, the files set aside, the number of error
 * lines logged and the text shown to the user. The last test adds a second thread that reads a
 * frozen copy while the live plan is edited and saved.
 */
#include "plan/plan_storage.h"

#include "plan_fixture.h"
#include "platform/error_log.h"
#include "sorting/durable_write.h"
#include "sorting/plan_decisions.h"
#include "sorting/plan_texts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quenza::plan {
namespace {

namespace fs = std::filesystem;
using sorting::PlanRule;
using sorting::SortingPlan;
using test_support::FakeEquipe;
using test_support::regle;

class PlanStorage : public ::testing::Test {
protected:
    // The log goes inside the test's own directory, so the error count starts from nothing for
    // each test.
    PlanStorage() { init_error_log(dir_ / "erreurs.log"); }
    // A destructor body runs before the members are destroyed, so the log is closed while dir_
    // still exists.
    ~PlanStorage() override { close_error_log(); }

    fs::path fichier() const { return dir_ / "QUENZA" / "plan_rangement.json"; }
    // Counts the marker in the log text. A log that does not exist counts as 0, which lets a test
    // ask before anything was logged.
    int erreurs_log() const {
        std::error_code ec;
        if (!fs::exists(dir_ / "erreurs.log", ec)) return 0;
        const std::string l = test::read_file(dir_ / "erreurs.log");
        int n = 0;
        for (std::size_t p = l.find("| ERROR |"); p != std::string::npos; p = l.find("| ERROR |", p + 1)) ++n;
        return n;
    }
    // Lists the damaged files that were renamed out of the way. With the error_code overload a
    // missing folder gives an empty iteration instead of an exception, so the result is then an
    // empty list.
    std::vector<fs::path> mis_de_cote() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_ / "QUENZA", ec)) {
            if (e.path().filename().string().find(".endommage-") != std::string::npos) out.push_back(e.path());
        }
        return out;
    }
    // Builds the storage at the first call and returns the same object afterwards. It receives the
    // address of plan_, so later edits to plan_ are what it saves, but it receives equipe_ by
    // value: assigning equipe_ after the first call changes nothing.
    StockagePlan& stockage() {
        if (!stockage_) {
            StockagePlan::Params p;
            p.fichier = fichier();
            p.plan_rangement = &plan_;
            p.equipe = equipe_;
            stockage_ = std::make_unique<StockagePlan>(std::move(p));
        }
        return *stockage_;
    }

    // The order of these members matters. They are destroyed from last to first, so stockage_ goes
    // before the plan_ it points to, and dir_ goes last of all.
    test::TempDir dir_;
    SortingPlan plan_;
    std::shared_ptr<EquipePlan> equipe_;
    std::unique_ptr<StockagePlan> stockage_;
};

// Builds a JSON array of n distinct rules. For n = 2 it gives
// [{"dossier":"D0","mots":"m0"},{"dossier":"D1","mots":"m1"}], and for 0 it gives []. The
// numbering lets a test tell which rules survived a cut.
std::string regles_json(int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        // The raw literal is wrapped in std::string because two plain character pointers cannot be
        // added.
        s += (i ? "," : "") + std::string(R"({"dossier":"D)") + std::to_string(i) + R"(","mots":"m)" +
             std::to_string(i) + R"("})";
    }
    return s + "]";
}

// Valid JSON of the wrong shape, such as an array or a number, counts as read and gives the empty
// plan. Text that cannot be parsed, or that is not valid UTF-8, counts as damaged and logs one
// line. Odd values are brought into range: "yes" and 1 switch the plan on, an unknown mode becomes
// "quenza", and 150 rules become 100.
TEST_F(PlanStorage, LoadingGivesANormalisedPlanAndLogsOnlyAnUnreadableFile) {
    struct Cas {
        const char* nom;
        std::optional<std::string> contenu;  // none: no file
        bool actif;
        std::string sans_regle;
        std::size_t regles;
        IssueChargement issue;
        int lignes_log;
    };
    const std::vector<Cas> cas = {
        {"missing", std::nullopt, false, "quenza", 0, IssueChargement::Absent, 0},
        {"an array", "[]", false, "quenza", 0, IssueChargement::Lu, 0},
        {"a number", "42", false, "quenza", 0, IssueChargement::Lu, 0},
        {"malformed", "{", false, "quenza", 0, IssueChargement::Endommage, 1},
        {"not UTF-8", "{\"actif\": \"\xff\"}", false, "quenza", 0, IssueChargement::Endommage, 1},
        {"150 rules", R"({"actif": true, "regles": )" + regles_json(150) + "}", true, "quenza", 100,
         IssueChargement::Lu, 0},
        {"actif yes", R"({"actif": "yes", "sans_regle": "ignorer", "regles": )" + regles_json(1) + "}", true,
         "ignorer", 1, IssueChargement::Lu, 0},
        {"unknown mode", R"({"actif": 1, "sans_regle": "autre"})", true, "quenza", 0, IssueChargement::Lu, 0},
    };
    for (const auto& c : cas) {
        std::error_code ec;
        // Each case starts from an empty folder, so that a file from the previous case cannot be
        // read in its place.
        fs::remove_all(dir_ / "QUENZA", ec);
        fs::create_directories(dir_ / "QUENZA");
        // The path is made relative to the temporary root, as in the other calls to write().
        if (c.contenu) dir_.write(fichier().lexically_relative(dir_.path()), *c.contenu);
        // The log keeps growing from case to case, so each case compares the count before and
        // after its own load.
        const int avant = erreurs_log();
        const ChargementPlan r = charger_plan_rangement(fichier());
        EXPECT_EQ(r.issue, c.issue) << c.nom;
        EXPECT_EQ(r.plan.actif, c.actif) << c.nom;
        EXPECT_EQ(r.plan.sans_regle, c.sans_regle) << c.nom;
        EXPECT_EQ(r.plan.regles.size(), c.regles) << c.nom;
        EXPECT_EQ(erreurs_log() - avant, c.lignes_log) << c.nom;
        // Only the case that was cut has 100 rules. Its input ran from D0 to D149, so finding D99
        // at the end shows that the tail was dropped and not the head.
        if (c.regles == 100) {
            EXPECT_EQ(r.plan.regles.front().dossier, "D0") << c.nom;
            EXPECT_EQ(r.plan.regles.back().dossier, "D99") << "the first 100 are kept";
        }
    }
}

TEST_F(PlanStorage, AnUnreadableFileIsSetAsideToldOnceAndNeverReplacedByTheNextSave) {
    fs::create_directories(dir_ / "QUENZA");
    dir_.write("QUENZA/plan_rangement.json", "{\"regles\": [{\"dossier\": \"Factures\"");
    // The load goes through the storage object and not the free function, because it is this
    // object that moves the file away and later gives the warning.
    const SortingPlan charge = stockage()._charger_plan_rangement();
    EXPECT_EQ(charge, sorting::plan_rangement_vide());

    const auto aside = mis_de_cote();
    // A fatal check, since aside[0] is read below.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_FALSE(fs::exists(fichier())) << "the damaged file is out of the way at once";

    // Told once, naming where the file now is.
    const auto message = stockage().avertissement_chargement("EN");
    ASSERT_TRUE(message);
    EXPECT_NE(message->find(aside[0].filename().string()), std::string::npos) << *message;
    // Reading the warning uses it up: the second call returns nothing.
    EXPECT_FALSE(stockage().avertissement_chargement("EN"));

    // A save writes a new file; what the user had is still there, untouched.
    plan_ = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    ASSERT_TRUE(stockage()._sauvegarder_plan_rangement());
    // The bytes are compared with the original broken text, so even a repair or a reformatting of
    // the file set aside would fail here.
    EXPECT_EQ(test::read_file(aside[0]), "{\"regles\": [{\"dossier\": \"Factures\"");
    EXPECT_EQ(charger_plan_rangement(fichier()).plan.regles.size(), 1u);
}

TEST_F(PlanStorage, SomethingThatCannotBeSetAsideIsNeverWrittenOver) {
    // A folder where the file should be: unreadable, and not ours to move.
    fs::create_directories(fichier());
    // The file inside gives the test something to find again after the refused save.
    dir_.write("QUENZA/plan_rangement.json/a moi.txt", "le fichier de quelqu'un");
    EXPECT_EQ(stockage()._charger_plan_rangement(), sorting::plan_rangement_vide());
    const auto message = stockage().avertissement_chargement("FR");
    ASSERT_TRUE(message);
    std::string attendu = sorting::plan_text("FR", "damaged_kept");
    // The number 6 is the length of "{path}". The message is expected to carry the bare file name
    // and not its full path.
    attendu.replace(attendu.find("{path}"), 6, "plan_rangement.json");
    EXPECT_EQ(*message, attendu);

    plan_ = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    // After a load that could neither read the path nor move it, the save answers false instead of
    // replacing what is there.
    EXPECT_FALSE(stockage()._sauvegarder_plan_rangement());
    EXPECT_TRUE(fs::is_directory(fichier()));
    EXPECT_EQ(test::read_file(fichier() / "a moi.txt"), "le fichier de quelqu'un");
}

TEST_F(PlanStorage, SaveWritesTheNormalisedPlanInItsKeyOrderAndTheFieldKeepsItsRecord) {
    plan_.actif = true;
    plan_.sans_regle = "a_classer";
    // Each rule here needs normalising: "Factures / 2026" becomes "Factures/2026", "facture ;fact"
    // becomes "facture, fact", and the rule with an empty folder is dropped from the output.
    plan_.regles = {regle("Factures / 2026", "facture ;fact", "all", true), regle("", "orpheline")};
    // Filled in on purpose: the expected text below has no such key, so the computed keywords must
    // stay out of the file.
    plan_.regles[0]._mots_norm = std::vector<std::string>{"facture"};
    ASSERT_TRUE(stockage()._sauvegarder_plan_rangement());
    // The comparison is byte for byte, so it also fixes the key order, the indent of two spaces
    // and the absence of a final newline.
    EXPECT_EQ(test::read_file(fichier()),
              "{\n"
              "  \"version\": 1,\n"
              "  \"actif\": true,\n"
              "  \"sans_regle\": \"a_classer\",\n"
              "  \"regles\": [\n"
              "    {\n"
              "      \"dossier\": \"Factures/2026\",\n"
              "      \"mots\": \"facture, fact\",\n"
              "      \"type\": \"all\",\n"
              "      \"annee\": true,\n"
              "      \"mois\": false\n"
              "    }\n"
              "  ]\n"
              "}");
    // The rule without a folder is not stored, yet stays in memory until the
    // next load.
    ASSERT_EQ(plan_.regles.size(), 2u);
    // The spaces are still there, so the save normalises what it writes and not plan_ itself.
    EXPECT_EQ(plan_.regles[0].dossier, "Factures / 2026");
}

TEST_F(PlanStorage, AFailedSaveAnswersFalseAndLeavesTheOldFile) {
    plan_ = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    ASSERT_TRUE(stockage()._sauvegarder_plan_rangement());
    const std::string avant = test::read_file(fichier());
    {
        // The fault hits the rename step alone; an empty error_code lets the other steps go on. It
        // lasts until the end of this block, so the checks after it run without it.
        sorting::ScopedDurableWriteFault panne([](sorting::DurableWriteStep step, const fs::path&) {
            return step == sorting::DurableWriteStep::Rename ? std::make_error_code(std::errc::no_space_on_device)
                                                             : std::error_code();
        });
        // The plan must differ from the one already saved, otherwise a wrongly replaced file would
        // look the same as the old one.
        plan_.regles.push_back(regle("Factures", "facture"));
        EXPECT_FALSE(stockage()._sauvegarder_plan_rangement());
    }
    EXPECT_EQ(test::read_file(fichier()), avant);
    EXPECT_EQ(stockage().message_echec("EN"), "The plan could not be saved. Check the disk space and try again.");
}

TEST_F(PlanStorage, InTeamModeTheSharedPlanIsWrittenOverTheRevisionReadAndTheLocalFileIsLeftAlone) {
    auto equipe = std::make_shared<FakeEquipe>();
    equipe->code = false;
    // Set before the first call to stockage(), which copies the pointer when it builds the object.
    equipe_ = equipe;
    fs::create_directories(dir_ / "QUENZA");
    dir_.write("QUENZA/plan_rangement.json", R"({"version": 1, "actif": false, "sans_regle": "quenza", "regles": []})");
    // The date is kept as well as the content, because a rewrite with the same bytes would pass
    // the content check alone.
    const auto date_avant = fs::last_write_time(fichier());
    const std::string avant = test::read_file(fichier());

    plan_ = SortingPlan{1, true, "quenza", {regle("Devis / ", "devis")}};
    ASSERT_TRUE(stockage()._sauvegarder_plan_rangement());
    ASSERT_EQ(equipe->ecritures.size(), 1u);
    // The save was called without a base, yet the team write still carries one: revision 7.
    EXPECT_EQ(equipe->ecritures[0].base, BaseEdition(7));
    EXPECT_EQ(equipe->ecritures[0].plan.regles[0].dossier, "Devis") << "the shared plan goes out normalised";
    EXPECT_EQ(test::read_file(fichier()), avant);
    EXPECT_EQ(fs::last_write_time(fichier()), date_avant);

    // Another station saved since: this one's write over its old base is
    // refused, and the team's reason is what the user reads.
    equipe->autre_poste_enregistre(SortingPlan{});
    // This time the caller gives the base, and it dates from before the other station's save.
    EXPECT_FALSE(stockage()._sauvegarder_plan_rangement(BaseEdition(8)));
    // The team's own text replaces the disk space message that a failed local save gives.
    EXPECT_EQ(stockage().message_echec("IT"), "[IT] conflit");
}

// A null result means that the sort runs without a plan. A copy needs both the switch and at least
// one usable rule: a rule without a folder counts as no rule, and the mode for unmatched files is
// not enough by itself.
TEST_F(PlanStorage, TheFrozenCopyIsNoneUnlessSwitchedOnWithRules) {
    struct Cas {
        const char* nom;
        SortingPlan plan;
        bool copie;
    };
    const std::vector<Cas> cas = {
        {"empty", sorting::plan_rangement_vide(), false},
        {"on without rules, to-sort mode", SortingPlan{1, true, "a_classer", {}}, false},
        {"on without rules, leave mode", SortingPlan{1, true, "ignorer", {}}, false},
        {"off with rules", SortingPlan{1, false, "quenza", {regle("Devis", "devis")}}, false},
        {"on with rules", SortingPlan{1, true, "quenza", {regle("Devis", "devis")}}, true},
        {"on with only unusable rules", SortingPlan{1, true, "quenza", {regle("", "devis")}}, false},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(plan_pour_operation(c.plan) != nullptr, c.copie) << c.nom;
    }
}

TEST_F(PlanStorage, TheFrozenCopyCarriesEachRulesKeywordsOnceAndTheLivePlanNone) {
    plan_ = SortingPlan{1, true, "quenza",
                        {regle("Devis", "devis, estimation, chiffrage"), regle("Factures", "Facture; FACTURÉ\nfacture, avoir")}};
    const auto gele = stockage()._plan_rangement_pour_operation();
    ASSERT_TRUE(gele);
    EXPECT_EQ(gele->regles[0]._mots_norm, (std::vector<std::string>{"devis", "estimation", "chiffrage"}));
    // Commas, semicolons and line breaks all separate keywords, and case and accents are folded
    // before duplicates are removed. "Facture; FACTURÉ\nfacture, avoir" therefore leaves two
    // words, facture and avoir.
    EXPECT_EQ(gele->regles[1]._mots_norm, (std::vector<std::string>{"facture", "avoir"}));
    // The keywords are computed on the copy. The live rules keep none, so a rule edited later
    // cannot carry keywords from its earlier text.
    EXPECT_FALSE(plan_.regles[0]._mots_norm);
    EXPECT_FALSE(plan_.regles[1]._mots_norm);
}

// A sort's workers read their frozen copy while the user edits and saves the
// plan on the UI thread: every file still goes where the plan said when the
// sort started.
TEST_F(PlanStorage, EditsDuringAnOperationNeverChangeWhereItsFilesGo) {
    plan_ = SortingPlan{1, true, "quenza", {regle("Clients/{client}", "devis", "all", true)}};
    const std::shared_ptr<const SortingPlan> gele = stockage()._plan_rangement_pour_operation();
    ASSERT_TRUE(gele);
    const fs::path racine = "/dest";
    // The date differs on purpose from the 2026 in the file name: the year folder must come from
    // this callback, which gives Clients/Durand/2025.
    const auto date = *SortDate::from_parts(2025, 6, 2);
    // The worker thread calls this too. It reads the plan it is given and constants of this test,
    // not plan_, which is why the main thread can change plan_ without a lock.
    auto destination = [&](const SortingPlan& p) {
        return sorting::_plan_chemin_destination(racine, "/src/2026-10-15_Durand_devis.pdf", p,
                                                 "Documents & Bureautique", [date] { return date; }, "chiffre_nom",
                                                 "FR");
    };
    const auto attendu = destination(*gele);
    ASSERT_TRUE(attendu);
    EXPECT_EQ(*attendu, racine / "Clients" / "Durand" / "2025");

    std::atomic<bool> fini = false;
    std::atomic<int> differents = 0;
    std::thread travailleur([&] {
        for (int i = 0; i < 2000; ++i) {
            if (destination(*gele) != attendu) ++differents;
        }
        fini = true;
    });
    // Edits go on for as long as the worker runs, switching the plan on and off in turn.
    for (int i = 0; !fini; ++i) {
        plan_.regles = {regle("Autre/" + std::to_string(i), "devis")};
        plan_.actif = i % 2 == 0;
        // This must not become a fatal check: returning from the test before join() would destroy
        // a running std::thread, which ends the program.
        EXPECT_TRUE(stockage()._sauvegarder_plan_rangement());
    }
    travailleur.join();
    EXPECT_EQ(differents, 0);
    EXPECT_EQ(gele->regles[0].dossier, "Clients/{client}");
}

}  // namespace
}  // namespace quenza::plan
