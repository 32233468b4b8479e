// Filing a folder now from the Enterprise page: the configuration handed to
// the engine, the launch with its delays and refusals, and the card with its
// readiness, folder choosers and cloud warning.

#include "enterprise/sort_now.h"

#include "plan/plan_fixture.h"
#include "sorting/tables.h"
#include "toolkit/filedialog.h"
#include "workspace_fixture.h"

#include <gtest/gtest.h>

#include <deque>

namespace quenza::enterprise {
namespace {

using namespace test_support;
using plan::test_support::regle;

// What the Organise page would capture with every filter set away from its
// neutral value, Copy chosen and some categories switched off.
sorting::OperationConfig capture_organiser() {
    // Every value that the Enterprise configuration must replace is set here to something else
    // than the expected result. A field that is forgotten there would keep its value from here and
    // fail the test below.
    sorting::OperationConfig c;
    c.lang = "EN";
    c.source = "/data/Bureau";
    c.destination = "/data/Rangement";
    c.ignore_sys = false;
    c.min_size_kb = 500;
    c.period_idx = 4;
    c.date_debut = "01/01/2020";
    c.date_fin = "31/12/2020";
    c.filter_name_enabled = true;
    c.filter_name_query = "facture";
    c.filter_name_mode = "starts_with";
    c.clean_empty = true;
    c.format_mois = "nom";
    c.date_personnalisee_active = true;
    c.date_personnalisee_categories.set(CAT_IMAGES, true);
    c.categories.set(CAT_IMAGES, sorting::CategoryOptions::make(false, false, false, "creation"));
    c.is_move = false;
    return c;
}

TEST(ConfigurationEntreprise, ReplacesEveryFilterKeepsFoldersAndMonthFormatAndMovesByThePlan) {
    // The second value is actif, the switch of the plan; the last is its list of rules.
    auto plan = std::make_shared<const sorting::SortingPlan>(
        sorting::SortingPlan{1, true, "quenza", {regle("Factures", "facture")}});
    const sorting::CategoryMap defauts = sorting::SortConfig::defaults().categories;
    const sorting::OperationConfig c = configuration_entreprise(capture_organiser(), plan, defauts);

    EXPECT_EQ(c.lang, "EN");
    EXPECT_EQ(c.source, "/data/Bureau");
    EXPECT_EQ(c.destination, "/data/Rangement");
    EXPECT_EQ(c.format_mois, "nom");
    EXPECT_TRUE(c.ignore_sys);
    EXPECT_EQ(c.min_size_kb, 0);
    EXPECT_EQ(c.period_idx, 0);
    EXPECT_EQ(c.date_debut, "");
    EXPECT_EQ(c.date_fin, "");
    EXPECT_FALSE(c.filter_name_enabled);
    EXPECT_EQ(c.filter_name_query, "");
    EXPECT_EQ(c.filter_name_mode, "contains");
    EXPECT_FALSE(c.clean_empty);
    EXPECT_FALSE(c.date_personnalisee_active);
    EXPECT_TRUE(c.date_personnalisee_categories.empty());
    // The captured categories, with images switched off, give way to the defaults passed in as the
    // third argument.
    EXPECT_EQ(c.categories, defauts);
    EXPECT_TRUE(c.is_move);
    // This compares shared pointers, so the configuration must carry the very plan it was given,
    // not an equal copy.
    EXPECT_EQ(c.plan_rangement, plan);
}

// Runs the launch card on a real workspace page, with services that record instead of sorting.
// plan_, source_, destination_ and en_cours_ are read through lambdas at each call, so a test
// changes the world by assigning them; a card already drawn shows the change after a rebuild.
class SortNow : public WorkspaceTest {
protected:
    SortNow() {
        AutoTeamSettings s;
        s.equipe.choix = "solo";
        EXPECT_TRUE(autosort::sauver_reglages(fichier(), s));
        // The page calls this hook each time it is built, so carte_ always describes the latest
        // card. While lancement_ is null no card is drawn.
        vues_._ent_carte_lancer = [this](const std::shared_ptr<toolkit::W>& parent, const look::Palette& c,
                                         const Json& txt) {
            if (lancement_) carte_ = lancement_->_ent_carte_lancer(parent, c, txt);
        };
    }
    ~SortNow() override {
        // The chooser is global to the toolkit and a test's chooser refers to that test's local
        // variables, so it must not outlive the test.
        toolkit::set_directory_chooser(std::nullopt);
        // Released here, while the base fixture and the workspace handed to the launcher still
        // exist.
        lancement_.reset();
    }

    void demarrer_avec(sorting::SortingPlan plan) {
        plan_ = std::move(plan);
        ServicesLancement s;
        s.operation_en_cours = [this] { return en_cours_; };
        s.valider_dossiers = [this] {
            journal_->push_back("valider_dossiers");
            return true;
        };
        s.capturer = [] { return capture_organiser(); };
        // Answers null for a plan that is off or has no rule, which is how the launcher learns
        // that it cannot file. Otherwise it returns a fresh copy of plan_ as it is at that moment,
        // so later changes do not reach a plan already taken but show at the next call.
        s.plan_pour_operation = [this]() -> std::shared_ptr<const sorting::SortingPlan> {
            if (!plan_.actif || plan_.regles.empty()) return nullptr;
            return std::make_shared<const sorting::SortingPlan>(plan_);
        };
        s.categories_defaut = [] { return sorting::SortConfig::defaults().categories; };
        // Stores the request and runs nothing. A test then calls the request's functions itself,
        // in the place of the engine.
        s.lancer = [this](const pages::DemandeOperation& d) {
            demandes_.push_back(d);
            return true;
        };
        s.sync_progression = [this](int tours) { journal_->push_back("miroir " + std::to_string(tours)); };
        s.dossier = [this](bool source) { return source ? source_ : destination_; };
        // The parenthesised choice yields a reference to one of the two members, and the path is
        // moved into that one.
        s.choisir_dossier = [this](bool source, std::string chemin) {
            (source ? source_ : destination_) = std::move(chemin);
        };
        s.apres_choix = [this](bool source) { journal_->push_back(source ? "apres source" : "apres destination"); };
        // No environment variable is set and nothing is on a network, whatever the machine running
        // the tests. The warning then depends on the path and the table of cloud services alone.
        s.machine.variable = [](const std::string&) { return std::nullopt; };
        s.machine.sur_reseau = [](const std::string&) { return false; };
        s.machine.nuages = TABLE_NUAGES();
        machine_ = s.machine;
        lancement_ = std::make_unique<LancementEntreprise>(espace(), std::move(s));
        // Comes last because the page's hook draws the card only once lancement_ exists.
        demarrer();
    }
    // Counts whole lines of the journal that are equal to the argument; a line merely containing
    // it does not count.
    int compte(const std::string& ligne) const {
        return static_cast<int>(std::count(journal_->begin(), journal_->end(), ligne));
    }

    bool en_cours_ = false;
    std::string source_, destination_;
    MachineDossiers machine_;
    std::vector<pages::DemandeOperation> demandes_;
    std::unique_ptr<LancementEntreprise> lancement_;
    CarteLancer carte_;
};

TEST_F(SortNow, TheCardReadsAsTheUserSeesItWithSortRightmostAndPreviewBesideIt) {
    demarrer_avec(sorting::SortingPlan{1, true, "quenza", {regle("Factures", "facture")}});
    ASSERT_TRUE(carte_.carte.lock());
    const std::vector<std::string> t = textes(carte_.carte.lock());
    for (const char* attendu :
         {"File now with your plan",
          "Only your plan applies here: the Organize page settings (filters, period, categories) are not used. Files "
          "are moved, never deleted.",
          "1.  Folder to file", "The messy folder to file now (including its subfolders).", "2.  File into",
          "Where QUENZA creates your plan\u2019s folders.", "\u25B6  Start sorting", "\U0001F50D  Preview"}) {
        EXPECT_TRUE(contient(t, attendu)) << attendu;
    }
    auto tri = carte_.tri.lock();
    auto sim = carte_.simulation.lock();
    ASSERT_TRUE(tri && sim);
    // Both buttons must share one row, or the order checked next would say nothing about their
    // places.
    EXPECT_EQ(tri->master.lock(), sim->master.lock());
    const auto rangee = tri->master.lock()->winfo_children();
    ASSERT_EQ(rangee.size(), 2u);
    EXPECT_EQ(rangee[0], tri) << "packed first from the right: the sort button ends the row";
    EXPECT_EQ(rangee[1], sim);
    // With a plan that is ready and no destination chosen, there is nothing to warn about.
    EXPECT_FALSE(carte_.alerte_plan.lock());
    EXPECT_FALSE(carte_.alerte_cloud.lock());
}

TEST_F(SortNow, APlanOffOrWithoutRulesDisablesBothButtonsAndSaysWhy) {
    struct Row {
        // The first row has a rule but is off, the second is on but has no rule: either lack alone
        // must disable the buttons.
        const char* nom;
        sorting::SortingPlan plan;
        bool pret;
    };
    const std::vector<Row> rows = {
        {"off", sorting::SortingPlan{1, false, "quenza", {regle("Factures", "facture")}}, false},
        {"no rule", sorting::SortingPlan{1, true, "quenza", {}}, false},
        {"ready", sorting::SortingPlan{1, true, "quenza", {regle("Factures", "facture")}}, true},
    };
    for (const Row& r : rows) {
        // Set before the page is built or rebuilt, because the card reads the plan while it is
        // being drawn.
        plan_ = r.plan;
        if (!lancement_) {
            demarrer_avec(r.plan);
        } else {
            // The launcher is created in the first round only. Later rounds rebuild the page, as
            // the application does after a change, and the hook refreshes carte_.
            espace()._reconstruire_page_entreprise();
            tour();
        }
        const std::string etat = r.pret ? "normal" : "disabled";
        EXPECT_EQ(carte_.tri.lock()->cget("state").to_text(), etat) << r.nom;
        EXPECT_EQ(carte_.simulation.lock()->cget("state").to_text(), etat) << r.nom;
        auto alerte = carte_.alerte_plan.lock();
        EXPECT_EQ(static_cast<bool>(alerte), !r.pret) << r.nom;
        if (alerte) {
            EXPECT_EQ(texte_de(alerte), "\u26A0  First turn on your filing plan (Filing plan tab).") << r.nom;
        }
    }
}

TEST_F(SortNow, ALaunchRunsTheLauncherAfter50msAndTheMirrorAfter150msAndAnOrganiseLaunchResetsTheOrigin) {
    demarrer_avec(sorting::SortingPlan{1, true, "quenza", {regle("Factures", "facture")}});
    hote_->timers.clear();
    // "autre" stands for any unknown word: only "simulation" asks for a preview, everything else
    // is a real sort.
    for (const char* quoi : {"simulation", "tri", "autre"}) {
        lancement_->_ent_lancer(quoi);
        // The mark is set by the click itself, before either timer has fired.
        EXPECT_TRUE(espace()._tri_entreprise);
        EXPECT_EQ(hote_->delais(), (std::vector<int>{50, 150})) << quoi;
        // Fires the launch alone; the mirror's timer, at 150, keeps waiting. The order matters, as
        // the mirror is meant to start once the launch has been made.
        hote_->fire(50);
        ASSERT_EQ(demandes_.size(), 1u) << quoi;
        EXPECT_EQ(demandes_[0].simulation, std::string(quoi) == "simulation") << quoi;
        hote_->fire(150);
        EXPECT_EQ(compte("miroir 1"), 1) << quoi;
        // Requests and journal are emptied so that the counts of 1 hold again for the next word.
        demandes_.clear();
        journal_->clear();
        // Tells the launcher that the Organise page has started an operation, which must clear the
        // mark left by the previous launch.
        lancement_->_organiser_lance();
        EXPECT_FALSE(espace()._tri_entreprise);
    }
}

TEST_F(SortNow, NoLaunchWhileAnOperationRunsOrWhileThePlanCannotFile) {
    demarrer_avec(sorting::SortingPlan{1, true, "quenza", {regle("Factures", "facture")}});
    hote_->timers.clear();
    // One obstacle at a time: here the plan is good and an operation runs; further down nothing
    // runs and the plan is off.
    en_cours_ = true;
    lancement_->_ent_lancer("tri");
    EXPECT_TRUE(hote_->timers.empty());
    // A refused click must leave the mark unset as well, or a later operation would pass for one
    // of the Enterprise page.
    EXPECT_FALSE(espace()._tri_entreprise);
    en_cours_ = false;
    plan_.actif = false;
    lancement_->_ent_lancer("tri");
    EXPECT_TRUE(hote_->timers.empty());
    EXPECT_FALSE(espace()._tri_entreprise);
    EXPECT_TRUE(hote_->alertes.empty()) << "a refused click shows nothing";
}

TEST_F(SortNow, TheRequestChecksFoldersWithoutFiltersAndCapturesTheEnterpriseConfiguration) {
    demarrer_avec(sorting::SortingPlan{1, true, "quenza", {regle("Factures", "facture")}});
    // Builds the request without launching: the folders are checked and the configuration captured
    // only when the functions inside it are called.
    const pages::DemandeOperation d = lancement_->demande(false);
    ASSERT_TRUE(d.valider_dossiers && d.valider_filtres && d.capturer);
    EXPECT_TRUE(d.valider_dossiers());
    EXPECT_EQ(compte("valider_dossiers"), 1);
    // Accepts although the captured settings have filters switched on, since the Enterprise
    // configuration drops them all.
    EXPECT_TRUE(d.valider_filtres());
    const auto config = d.capturer();
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->is_move);
    // The Organise capture has this filter on and moving off, so both values show that the
    // configuration went through the replacement.
    EXPECT_FALSE(config->filter_name_enabled);
    ASSERT_TRUE(config->plan_rangement);
    ASSERT_EQ(config->plan_rangement->regles.size(), 1u);
    EXPECT_EQ(config->plan_rangement->regles[0].dossier, "Factures");
}

// Between the click and the start the plan may be switched off, emptied or
// replaced by nothing: the operation is refused, never run by the built-in
// rules alone.
TEST_F(SortNow, APlanGoneBetweenTheClickAndTheStartRefusesTheOperation) {
    struct Row {
        const char* nom;
        std::function<void(sorting::SortingPlan&)> changer;
    };
    const std::vector<Row> rows = {
        {"switched off", [](sorting::SortingPlan& p) { p.actif = false; }},
        {"emptied", [](sorting::SortingPlan& p) { p.regles.clear(); }},
        {"gone", [](sorting::SortingPlan& p) { p = sorting::SortingPlan{}; }},
    };
    demarrer_avec(sorting::SortingPlan{1, true, "quenza", {regle("Factures", "facture")}});
    for (const Row& r : rows) {
        // Every round starts from a valid plan, so the click is accepted and the change comes
        // after it.
        plan_ = sorting::SortingPlan{1, true, "quenza", {regle("Factures", "facture")}};
        hote_->timers.clear();
        hote_->alertes.clear();
        demandes_.clear();
        lancement_->_ent_lancer("tri");
        // Falls between the click and the 50 ms launch, the gap that this test is about.
        r.changer(plan_);
        hote_->fire(50);
        // The request still reaches the launcher: the refusal comes later, when the configuration
        // is captured.
        ASSERT_EQ(demandes_.size(), 1u) << r.nom;
        // A null configuration is the refusal, and the same call raises the one alert checked
        // below, so the user learns why nothing started.
        EXPECT_EQ(demandes_[0].capturer(), nullptr) << r.nom;
        ASSERT_EQ(hote_->alertes.size(), 1u) << r.nom;
        EXPECT_EQ(hote_->alertes[0].message, "First turn on your filing plan (Filing plan tab).") << r.nom;
    }
}

TEST_F(SortNow, TheCloudWarningShowsUnderASynchronisedDestinationOnly) {
    test::TempDir d;
    // The chosen folder lies one level below "Dropbox", so the warning has to come from a parent
    // in the path and not from the folder's own name.
    fs::create_directories(d / "Dropbox" / "Factures");
    fs::create_directories(d / "Bureau");
    destination_ = (d / "Dropbox" / "Factures").string();
    source_ = (d / "Bureau").string();
    // Called after the folders are set, because the first drawing of the card already decides on
    // the warning.
    demarrer_avec(sorting::SortingPlan{1, true, "quenza", {regle("Factures", "facture")}});
    auto alerte = carte_.alerte_cloud.lock();
    ASSERT_TRUE(alerte);
    EXPECT_EQ(texte_de(alerte),
              "\u26A0  This folder is synchronized with Dropbox: files filed here will also be sent online. Choose a "
              "folder on your PC instead if you want to keep them only locally.");
    // Right under the destination field.
    const auto enfants = carte_.carte.lock()->winfo_children();
    const auto pos = std::find(enfants.begin(), enfants.end(), alerte);
    ASSERT_NE(pos, enfants.end());
    // Together with the check above, this makes it valid to step back one child from the warning.
    ASSERT_NE(pos, enfants.begin());
    const auto champ = *(pos - 1);
    EXPECT_TRUE(contient(textes(champ), "2.  File into"));

    // The same folder as the source warns of nothing.
    std::swap(source_, destination_);
    // The synchronised folder is now the source and the plain one the destination. The rebuild is
    // needed for the card to read them again.
    espace()._reconstruire_page_entreprise();
    tour();
    EXPECT_FALSE(carte_.alerte_cloud.lock());
}

TEST_F(SortNow, ChoosersStoreTheFolderTellTheOrganisePageAndRebuildEvenWhenCancelled) {
    demarrer_avec(sorting::SortingPlan{1, true, "quenza", {regle("Factures", "facture")}});
    // One answer for each of the four clicks below, in order. An empty answer is what a cancelled
    // dialog gives.
    std::deque<QString> reponses{"", "/tmp/Bureau", "", "/tmp/Rangement"};
    toolkit::set_directory_chooser([&](QWidget*, const QString&, const QString&) {
        QString r = reponses.front();
        reponses.pop_front();
        return r;
    });
    // The counter goes up by one at each rebuild, so differences from this value count rebuilds.
    const int avant = espace()._ent_act_generation;
    carte_.choisir_source.lock()->invoke();
    EXPECT_EQ(source_, "");
    EXPECT_EQ(espace()._ent_act_generation, avant + 1) << "a cancel rebuilds the page too";
    // The button is taken from carte_ again instead of being kept from the first click, because
    // the rebuild has replaced the card and its widgets.
    carte_.choisir_source.lock()->invoke();
    EXPECT_EQ(source_, "/tmp/Bureau");
    // One line after two clicks: the cancelled choice told the Organise page nothing.
    EXPECT_EQ(compte("apres source"), 1);
    EXPECT_EQ(texte_de(carte_.source.lock()), "\U0001F4C1  /tmp/Bureau") << "the card is drawn again";
    carte_.choisir_destination.lock()->invoke();
    EXPECT_EQ(destination_, "");
    carte_.choisir_destination.lock()->invoke();
    EXPECT_EQ(destination_, "/tmp/Rangement");
    EXPECT_EQ(compte("apres destination"), 1);
    // Four clicks, four rebuilds: two cancels and two choices.
    EXPECT_EQ(espace()._ent_act_generation, avant + 4);
}

}  // namespace
}  // namespace quenza::enterprise
