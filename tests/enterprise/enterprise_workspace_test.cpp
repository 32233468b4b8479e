/*
 * Drives the enterprise workspace through its start-up, its settings, the choice between one
 * computer and a team, and the rebuilds of its page. The services write their calls into journal_
 * in order, while alerts and timers are kept by hote_. A timer runs only when a test fires it by
 * its delay, so checks placed before a fire see the state in which deferred work is still waiting.
 * Start-up reads the settings file again, so a test that needs a given setting after it saves the
 * file first.
 */
#include "workspace_fixture.h"

#include "support/temp_dir.h"
#include "texts/enterprise_texts.h"

#include "sorting/durable_write.h"

namespace quenza::enterprise {
namespace {

using namespace test_support;
using test::read_file;

class StartUp : public WorkspaceTest {};

TEST_F(StartUp, CallsItsServicesInOrderThenArmsTheThreeTimers) {
    dir_.write("QUENZA/entreprise.json", R"({"auto": {"actif": true}, "equipe": {"mode": "equipe"}})");
    equipe_->mode = "equipe";
    hote_->args = {"quenza", "--arriere-plan"};
    // The view hooks are set before start-up because start-up itself builds the page and calls
    // them.
    vues_._ent_bloc_progression = [this](const auto&, const auto&, const auto&) {
        journal_->push_back("page.progression");
    };
    vues_._maj_ligne_plan_organiser = [this] { journal_->push_back("ligne_plan"); };
    espace()._creer_page_entreprise(pages_, hote_->_palette());
    EXPECT_TRUE(journal_->empty()) << "nothing is built before the start-up";

    espace()._ent_initialiser();

    EXPECT_TRUE(config_.auto_.actif) << "the settings are read again";
    EXPECT_EQ(config_.equipe.mode, "equipe");
    // The whole list is compared, so an extra call or a swapped pair fails too. The window is
    // withdrawn only after the tray was updated, and both engines are initialised before either
    // one starts watching.
    EXPECT_EQ(*journal_, (std::vector<std::string>{
                             "moteur.initialiser", "equipe.reinitialiser", "tray.reinitialiser", "equipe.rafraichir",
                             "perso.creer", "perso.initialiser", "tray.maj", "fenetre.withdraw",
                             "equipe.debut_edition", "moteur.surveillance", "perso.surveillance", "page.progression",
                             "ligne_plan", "ligne_plan"}));
    EXPECT_TRUE(pret_);
    EXPECT_FALSE(espace()._tri_entreprise);
    EXPECT_EQ(hote_->delais(), (std::vector<int>{2000, 2500, 60000}));

    // Emptied so that the list below holds the ticks alone, one for each timer.
    journal_->clear();
    hote_->fire(2000);
    hote_->fire(2500);
    hote_->fire(60000);
    EXPECT_EQ(*journal_, (std::vector<std::string>{"moteur.tick", "perso.tick", "equipe.tick"}));
}

TEST_F(StartUp, ANewStationStartsWithNothingSwitchedOnAndNothingWritten) {
    demarrer();
    // The defaults stay in memory only: start-up must not save them, and the empty mode below is
    // what brings up the choice screen.
    EXPECT_EQ(config_, reglages_defaut());
    EXPECT_FALSE(fs::exists(fichier()));
    EXPECT_EQ(std::count(journal_->begin(), journal_->end(), "equipe.rafraichir"), 0);
    EXPECT_EQ(std::count(journal_->begin(), journal_->end(), "fenetre.withdraw"), 0);
    EXPECT_TRUE(hote_->alertes.empty());
    EXPECT_EQ(espace()._ent_mode(), "");
    EXPECT_TRUE(contient(vus(), "How will you use QUENZA Business?"));
}

TEST_F(StartUp, AFailingStepIsLoggedAndTheNextStepsStillRun) {
    moteur_->echec_init = true;
    // The team refresh is called at start-up only for a station in a team, so without this mode
    // the second failure would never be reached.
    equipe_->mode = "equipe";
    equipe_->echec_rafraichir = true;
    demarrer();
    EXPECT_TRUE(pret_);
    EXPECT_EQ(hote_->delais(), (std::vector<int>{2000, 2500, 60000}));
    // This call comes after both failing steps in the start-up order, so finding it shows that
    // neither failure cut the sequence short.
    EXPECT_NE(std::find(journal_->begin(), journal_->end(), "perso.surveillance"), journal_->end());
    EXPECT_EQ(lignes_log(), 2 * 2) << log();  // two records, each with its exception line
    EXPECT_NE(log().find("moteur automatique"), std::string::npos);
    EXPECT_NE(log().find("disque plein"), std::string::npos);
    // The page was still built.
    EXPECT_TRUE(contient(vus(), "\u25C6  Business"));
}

// The switch counts only as a whole argument in its exact letter case, and the first argument, the
// program name, is skipped. One engine switched on, of either kind, is enough to hide the window.
TEST_F(StartUp, TheBackgroundSwitchHidesTheWindowOnlyWhenAnEngineIsOn) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool auto_on, perso_on;
        bool hidden;
    } rows[] = {
        {"switch, both engines off", {"quenza", "--arriere-plan"}, false, false, false},
        {"switch, personal engine on", {"quenza", "--arriere-plan"}, false, true, true},
        {"switch, enterprise engine on", {"quenza", "x", "--arriere-plan"}, true, false, true},
        {"no switch", {"quenza"}, true, true, false},
        {"another letter case", {"quenza", "--Arriere-Plan"}, true, true, false},
        {"an argument that contains it", {"quenza", "--arriere-plan=1"}, true, true, false},
        {"the program name itself", {"--arriere-plan"}, true, true, false},
    };
    for (const Row& r : rows) {
        // The settings and the arguments are taken in at start-up, so each row needs a new
        // workspace rather than a second call on the old one.
        espace_.reset();
        journal_->clear();
        AutoTeamSettings e;
        e.auto_.actif = r.auto_on;
        e.auto_perso.actif = r.perso_on;
        ASSERT_TRUE(sauver_reglages(fichier(), e));
        hote_->args = r.args;
        espace()._ent_initialiser();
        EXPECT_EQ(std::count(journal_->begin(), journal_->end(), "fenetre.withdraw"), r.hidden ? 1 : 0) << r.name;
    }
}

TEST_F(StartUp, WithoutATrayIconTheBackgroundSwitchNeverHidesTheWindow) {
    AutoTeamSettings e;
    e.auto_.actif = true;
    e.auto_perso.actif = true;
    ASSERT_TRUE(sauver_reglages(fichier(), e));
    hote_->args = {"quenza", "--arriere-plan"};
    // Both engines are on and the switch is given, so the missing icon is the only thing left that
    // can keep the window shown. Hidden without an icon, it would leave the user no tray entry to
    // bring it back.
    tray_->visible = false;
    espace()._ent_initialiser();
    EXPECT_EQ(std::count(journal_->begin(), journal_->end(), "fenetre.withdraw"), 0);
}

TEST_F(StartUp, ADamagedFileIsSetAsideLoggedOnceAndToldOnceAfterStartUp) {
    // The text stops in the middle of "true", so it cannot be parsed as JSON.
    dir_.write("QUENZA/entreprise.json", "{\"auto\": {\"actif\": tru");
    demarrer();
    // Both loads of the start: the first sets the file aside, the second
    // finds none.
    EXPECT_EQ(lignes_log(), 1) << log();
    EXPECT_FALSE(fs::exists(fichier()));
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir_ / "QUENZA")) aside.push_back(e.path());
    // One entry in the folder means the damaged file was moved, not copied, and that no new
    // settings file was written at start-up.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0]), "{\"auto\": {\"actif\": tru");

    EXPECT_TRUE(hote_->alertes.empty()) << "told once the window is up, not during construction";
    // The warning waits in a 0 ms timer.
    hote_->fire(0);
    ASSERT_EQ(hote_->alertes.size(), 1u);
    EXPECT_EQ(hote_->alertes[0].titre, "Business settings");
    EXPECT_EQ(hote_->alertes[0].kind, "warning");
    EXPECT_NE(hote_->alertes[0].message.find("“" + aside[0].filename().string() + "”"), std::string::npos)
        << hote_->alertes[0].message;

    // The first change writes a new file; the damaged one stays aside.
    espace()._ent_appliquer_mode("solo");
    EXPECT_TRUE(fs::exists(fichier()));
    EXPECT_EQ(read_file(aside[0]), "{\"auto\": {\"actif\": tru");
    // Firing the same delay again shows that neither the save nor the earlier warning left a
    // second alert waiting.
    hote_->fire(0);
    EXPECT_EQ(hote_->alertes.size(), 1u);
}

TEST_F(StartUp, WhatCannotBeSetAsideIsNeverWrittenOverAndTheUserIsToldSo) {
    // A folder that is not empty takes the place of the settings file, so it can be neither read
    // as settings nor replaced by a plain file.
    fs::create_directories(fichier() / "notes");
    demarrer();
    hote_->fire(0);
    ASSERT_EQ(hote_->alertes.size(), 1u);
    EXPECT_NE(hote_->alertes[0].message.find("could not be set aside"), std::string::npos);
    espace()._ent_appliquer_mode("equipe");
    EXPECT_TRUE(fs::is_directory(fichier() / "notes"));
    // The first alert is the start-up warning. The second comes straight from the failed save,
    // with no timer to fire.
    ASSERT_EQ(hote_->alertes.size(), 2u);
    EXPECT_EQ(hote_->alertes[1].kind, "error");
    EXPECT_EQ(hote_->alertes[1].message, texte(texts::_ent_textes(texts::EN), "settings_save_failed"));
}

class Settings : public WorkspaceTest {};

TEST_F(Settings, AFailedSaveIsLoggedAndToldAndTheChangeStaysInMemory) {
    demarrer();
    // From here to the end of the test, the write step of a durable write reports a full disk
    // while the other steps report no error. It is installed after start-up, so only the save
    // below meets it.
    sorting::ScopedDurableWriteFault fault([](sorting::DurableWriteStep step, const fs::path&) {
        return step == sorting::DurableWriteStep::Write ? std::make_error_code(std::errc::no_space_on_device)
                                                        : std::error_code{};
    });
    // Counted after start-up, so that the difference is the one line logged by the failed save.
    const int before = lignes_log();
    espace()._ent_appliquer_mode("solo");
    EXPECT_EQ(config_.equipe.choix, "solo");
    EXPECT_FALSE(fs::exists(fichier()));
    EXPECT_EQ(lignes_log(), before + 1);
    ASSERT_EQ(hote_->alertes.size(), 1u);
    EXPECT_EQ(hote_->alertes[0].kind, "error");
    EXPECT_EQ(hote_->alertes[0].titre, "Business settings");
    // The page is still rebuilt on the new choice.
    hote_->fire(10);
    EXPECT_TRUE(contient(vus(), "\u2713  \U0001F4BB  One computer"));
}

TEST_F(Settings, EachSettingsTextIsInEveryLanguage) {
    for (const char* lang : {"FR", "EN", "ES", "IT", "PT"}) {
        const Json& t = texts::_ent_textes(texts::Language(lang));
        for (const char* key : {"settings_alert_title", "settings_damaged", "settings_damaged_kept",
                                "settings_save_failed"}) {
            EXPECT_FALSE(texte(t, key).empty()) << lang << " " << key;
        }
        // The name of the file set aside replaces {nom}. A translation without it would warn the
        // user without saying which file to look for.
        EXPECT_NE(texte(t, "settings_damaged").find("{nom}"), std::string::npos) << lang;
        EXPECT_NE(texte(t, "settings_damaged_kept").find("{nom}"), std::string::npos) << lang;
    }
}

class Mode : public WorkspaceTest {};

// A team in use wins over the stored choice, and the choice wins over the folders. With "equipe"
// chosen and /a watched the mode is "equipe", although /a alone would give "solo". Folders of the
// personal engine never decide it.
TEST_F(Mode, FollowsTeamUseThenTheChoiceThenTheWatchedFolders) {
    struct Row {
        const char* name;
        std::string equipe_mode;
        std::string choix;
        std::vector<std::string> auto_dossiers, perso_dossiers;
        const char* expected;
    } rows[] = {
        {"new station", "poste", "", {}, {}, ""},
        {"the enterprise engine already watches", "poste", "", {"/a"}, {}, "solo"},
        {"only the personal engine watches", "poste", "", {}, {"/p"}, ""},
        {"one computer chosen", "poste", "solo", {}, {}, "solo"},
        {"team chosen, no team yet", "poste", "equipe", {"/a"}, {}, "equipe"},
        {"in a team whatever the choice", "equipe", "solo", {}, {}, "equipe"},
    };
    for (const Row& r : rows) {
        equipe_->mode = r.equipe_mode;
        // Clears what the previous row left. No start-up is needed here, since the mode is worked
        // out from config_ on each call.
        config_ = {};
        config_.equipe.choix = r.choix;
        config_.auto_.dossiers = r.auto_dossiers;
        config_.auto_perso.dossiers = r.perso_dossiers;
        EXPECT_EQ(espace()._ent_mode(), r.expected) << r.name;
    }
}

TEST_F(Mode, TheChoiceScreenOnAFreshInstallThenTheStripAndTabsOnceAnswered) {
    demarrer();
    std::vector<std::string> v = vus();
    EXPECT_TRUE(contient(v, "\u25C6  Business"));
    EXPECT_TRUE(contient(v, "How will you use QUENZA Business?"));
    EXPECT_TRUE(contient(v, "You can change this at any time."));
    EXPECT_EQ(std::count(v.begin(), v.end(), "Choose"), 2) << "neither card is marked";
    EXPECT_FALSE(contient(v, "Overview"));
    EXPECT_FALSE(contient(v, "Use:"));

    // The team card: stored and saved at once, no question, the team tab.
    trouver<toolkit::KitButton>(page(), "Choose")->invoke();  // first card, one computer
    EXPECT_EQ(config_.equipe.choix, "solo");
    // The click adds a 10 ms timer behind the three of start-up. Until it fires the old screen
    // stays, so the button is not destroyed inside its own click.
    EXPECT_EQ(hote_->delais(), (std::vector<int>{2000, 2500, 60000, 10}));
    EXPECT_TRUE(contient(vus(), "How will you use QUENZA Business?")) << "rebuilt 10 ms later, not in the click";
    hote_->fire(10);
    v = vus();
    EXPECT_FALSE(contient(v, "How will you use QUENZA Business?"));
    EXPECT_TRUE(contient(v, "Use:"));
    EXPECT_TRUE(contient(v, "\u2713  \U0001F4BB  One computer"));
    EXPECT_TRUE(contient(v, "\U0001F5A5  Team \u00B7 several computers"));
    for (const char* tab : {"Overview", "Filing plan", "Automatic", "Activity"}) EXPECT_TRUE(contient(v, tab)) << tab;
    // This relies on contient comparing whole texts: the strip already shows a longer label with
    // the word Team in it, yet the tab itself must be absent.
    EXPECT_FALSE(contient(v, "Team"));
    EXPECT_TRUE(contient(v, "Your filing plan")) << "the overview is shown";

    // Team use from the strip: no team yet, so the team tab opens.
    trouver<toolkit::KitButton>(page(), "\U0001F5A5  Team \u00B7 several computers")->invoke();
    EXPECT_EQ(config_.equipe.choix, "equipe");
    // The sub-tab changes within the click, before the deferred rebuild, which then draws the
    // right one.
    EXPECT_EQ(espace()._ent_onglet, ONGLET_EQUIPE);
    // Read back from the disk, because config_ alone would not show that the choice was saved.
    EXPECT_EQ(charger_reglages(fichier()).config.equipe.choix, "equipe");
    hote_->fire(10);
    v = vus();
    EXPECT_TRUE(contient(v, "Team"));
    EXPECT_TRUE(contient(v, "\u2713  \U0001F5A5  Team \u00B7 several computers"));

    // Back to one computer from the team tab: the overview again.
    trouver<toolkit::KitButton>(page(), "\U0001F4BB  One computer")->invoke();
    // The team sub-tab does not exist for one computer, so the selection has to leave it together
    // with the mode.
    EXPECT_EQ(espace()._ent_onglet, ONGLET_ENSEMBLE);
    hote_->fire(10);
    EXPECT_FALSE(contient(vus(), "Team"));
}

TEST_F(Mode, TheHighlightedButtonDoesNothing) {
    config_.equipe.choix = "solo";
    ASSERT_TRUE(sauver_reglages(fichier(), config_));
    demarrer();
    // Comparing the content would miss a rewrite of identical settings, so the write time is
    // compared. The timers and the generation below rule out a deferred and an immediate rebuild.
    const auto avant = fs::last_write_time(fichier());
    const int generation = espace()._ent_act_generation;
    trouver<toolkit::KitButton>(page(), "\u2713  \U0001F4BB  One computer")->invoke();
    EXPECT_EQ(hote_->delais(), (std::vector<int>{2000, 2500, 60000}));
    EXPECT_EQ(fs::last_write_time(fichier()), avant);
    EXPECT_EQ(espace()._ent_act_generation, generation);
}

TEST_F(Mode, TheChosenCardOfTheChoiceScreenIsMarked) {
    config_.equipe.choix = "solo";
    espace();
    const look::Palette c = hote_->_palette();
    auto zone = toolkit::W::make<toolkit::KitFrame>(hote_->root, toolkit::Options{});
    // The choice screen is drawn directly into a frame of its own, because with a choice already
    // stored the page would show the strip and the tabs instead.
    espace()._ent_vue_choix(zone, c, texts::_ent_textes(texts::EN));
    const auto v = textes(zone);
    EXPECT_TRUE(contient(v, "\u2713  Chosen mode"));
    EXPECT_TRUE(contient(v, "Choose"));
    EXPECT_TRUE(contient(v, "\U0001F5A5  \U0001F5A5  \U0001F5A5"));
    // The parent of each button is its card, which carries the border that sets the chosen one
    // apart.
    auto chosen = trouver<toolkit::KitButton>(zone, "\u2713  Chosen mode")->master_ptr();
    auto other = trouver<toolkit::KitButton>(zone, "Choose")->master_ptr();
    EXPECT_EQ(chosen->cget("border_width").to_int(), 2);
    EXPECT_EQ(chosen->cget("border_color").to_text(), c.at("business").to_text());
    EXPECT_EQ(other->cget("border_width").to_int(), 1);
    EXPECT_EQ(other->cget("border_color").to_text(), c.at("border").to_text());
}

TEST_F(Mode, LeavingATeamInUseAsksFirstAndCancelChangesNothing) {
    equipe_->mode = "equipe";
    config_.equipe.choix = "equipe";
    ASSERT_TRUE(sauver_reglages(fichier(), config_));
    demarrer();
    const std::string avant = read_file(fichier());
    espace()._ent_choisir_mode("solo");
    std::shared_ptr<toolkit::KitToplevel> dialog;
    // The list holds weak references and may still name closed windows, so an entry counts only if
    // it can be locked and is alive.
    for (auto& w : toolkit::TOPLEVELS()) {
        if (auto t = std::dynamic_pointer_cast<toolkit::KitToplevel>(w.lock()); t && t->_alive) dialog = t;
    }
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), "Change mode");
    EXPECT_TRUE(contient(textes(dialog),
                         "This PC will leave the team plan and go back to its own plan. The team plan does not change "
                         "for the other PCs. Continue?"));
    trouver<toolkit::KitButton>(dialog, "Cancel")->invoke();
    EXPECT_FALSE(dialog->_alive);
    EXPECT_EQ(read_file(fichier()), avant);
    EXPECT_EQ(std::count(journal_->begin(), journal_->end(), "equipe.quitter"), 0);
    // No 10 ms timer: a cancelled question does not even rebuild the page.
    EXPECT_EQ(hote_->delais(), (std::vector<int>{2000, 2500, 60000}));

    espace()._ent_choisir_mode("solo");
    // After Cancel, dialog still points to the closed window, so the new one has to be looked up
    // again.
    for (auto& w : toolkit::TOPLEVELS()) {
        if (auto t = std::dynamic_pointer_cast<toolkit::KitToplevel>(w.lock()); t && t->_alive) dialog = t;
    }
    trouver<toolkit::KitButton>(dialog, "Confirm")->invoke();
    EXPECT_FALSE(dialog->_alive);
    // The team is left once, on Confirm. The count also covers the cancelled attempt, which added
    // nothing.
    EXPECT_EQ(std::count(journal_->begin(), journal_->end(), "equipe.quitter"), 1);
    EXPECT_EQ(config_.equipe.choix, "solo");
    hote_->fire(10);
    EXPECT_TRUE(contient(vus(), "\u2713  \U0001F4BB  One computer"));
}

class Page : public WorkspaceTest {};

TEST_F(Page, NothingIsBuiltBeforeTheStartUpAndEachRebuildCountsOnce) {
    espace()._creer_page_entreprise(pages_, hote_->_palette());
    // Before start-up a rebuild does nothing at all: it adds no widget and leaves the generation
    // at 0.
    espace()._reconstruire_page_entreprise();
    EXPECT_TRUE(page()->winfo_children().empty());
    EXPECT_EQ(espace()._ent_act_generation, 0);
    espace()._ent_initialiser();
    EXPECT_EQ(espace()._ent_act_generation, 1);
    // Set in memory only, which is enough for a rebuild. Without a mode the page would show the
    // choice screen and have no Overview tab to click.
    config_.equipe.choix = "solo";
    espace()._reconstruire_page_entreprise();
    EXPECT_EQ(espace()._ent_act_generation, 2);
    // Clicking the tab already selected rebuilds too.
    trouver<toolkit::KitButton>(page(), "Overview")->invoke();
    EXPECT_EQ(espace()._ent_act_generation, 3);
    tour();
}

TEST_F(Page, ClickingATabDestroysItAndShowsThatSubTab) {
    config_.equipe.choix = "solo";
    ASSERT_TRUE(sauver_reglages(fichier(), config_));
    int plan_views = 0;
    vues_._ent_vue_plan = [&](const auto&, const auto&, const auto&) { ++plan_views; };
    demarrer();
    // The shared pointer keeps the button object readable after the rebuild has destroyed its
    // widget, which is what lets _alive be checked.
    auto tab = trouver<toolkit::KitButton>(page(), "Filing plan");
    tab->invoke();
    EXPECT_FALSE(tab->_alive);
    EXPECT_EQ(espace()._ent_onglet, ONGLET_PLAN);
    EXPECT_EQ(plan_views, 1);
    // The rebuild made new buttons, so the selected tab is looked up again instead of being read
    // from the dead one.
    auto selected = trouver<toolkit::KitButton>(page(), "Filing plan");
    auto other = trouver<toolkit::KitButton>(page(), "Overview");
    const look::Palette c = hote_->_palette();
    EXPECT_EQ(selected->cget("border_color").to_text(), c.at("business").to_text());
    EXPECT_EQ(selected->cget("fg_color").to_text(), c.at("surface2").to_text());
    EXPECT_EQ(other->cget("border_color").to_text(), c.at("border").to_text());
    EXPECT_EQ(other->cget("fg_color").to_text(), "transparent");
    tour();
}

TEST_F(Page, OneComputerWithTheTeamTabStoredFallsBackToTheOverview) {
    config_.equipe.choix = "solo";
    ASSERT_TRUE(sauver_reglages(fichier(), config_));
    demarrer();
    espace()._ent_onglet = ONGLET_EQUIPE;
    espace()._reconstruire_page_entreprise();
    // The rebuild corrects the stored sub-tab itself, not just what it draws, so later rebuilds
    // start from a valid one.
    EXPECT_EQ(espace()._ent_onglet, ONGLET_ENSEMBLE);
    EXPECT_TRUE(contient(vus(), "Your filing plan"));
}

TEST_F(Page, TheNextStepCardStandsAboveEverySubTabButTheTeamOne) {
    config_.equipe.choix = "equipe";
    ASSERT_TRUE(sauver_reglages(fichier(), config_));
    int cards = 0, team_views = 0;
    vues_._ent_carte_etape_equipe = [&](const auto&, const auto&, const auto&) { ++cards; };
    vues_._ent_vue_equipe = [&](const auto&, const auto&, const auto&) { ++team_views; };
    demarrer();
    // Team chosen but none joined yet: the overview built at start-up carries the card. The team
    // sub-tab then leaves the count at 1, and so does the overview once the station is in a team.
    EXPECT_EQ(cards, 1);
    EXPECT_TRUE(contient(vus(), "Team"));
    espace()._ent_changer_onglet(ONGLET_EQUIPE);
    EXPECT_EQ(cards, 1);
    EXPECT_EQ(team_views, 1);
    equipe_->mode = "equipe";
    espace()._ent_changer_onglet(ONGLET_ENSEMBLE);
    EXPECT_EQ(cards, 1) << "in a team: no set-up step left";
}

TEST_F(Page, ThePersonalAutomaticPageIsRebuiltInsteadWhileShown) {
    int auto_builds = 0;
    vues_._construire_page_auto = [&] { ++auto_builds; };
    demarrer();
    const auto before = vus();
    const int generation = espace()._ent_act_generation;
    // With the personal page shown, the same call goes to that page's builder. The enterprise page
    // keeps its widgets and its generation.
    page_ = "auto";
    espace()._reconstruire_page_entreprise();
    EXPECT_EQ(auto_builds, 1);
    EXPECT_EQ(espace()._ent_act_generation, generation);
    EXPECT_EQ(vus(), before);
}

TEST_F(Page, ARebuildDropsThePlanCardReferencesFirst) {
    std::vector<std::string> order;
    vues_.effacer_carte_plan = [&] { order.push_back("effacer"); };
    vues_._ent_bloc_progression = [&](const auto&, const auto&, const auto&) { order.push_back("progression"); };
    demarrer();
    // The plan card has to let go of its widgets before the page is emptied, or it would keep
    // references to destroyed ones. Each hook runs once for the single build of start-up.
    EXPECT_EQ(order, (std::vector<std::string>{"effacer", "progression"}));
}

TEST_F(Page, ALanguageSwitchRebuildsThePageInTheNewLanguage) {
    config_.equipe.choix = "solo";
    ASSERT_TRUE(sauver_reglages(fichier(), config_));
    demarrer();
    EXPECT_TRUE(contient(vus(), "Overview"));
    lang_ = texts::IT;
    espace()._reconstruire_page_entreprise();
    const auto v = vus();
    EXPECT_TRUE(contient(v, "\u25C6  Azienda"));
    EXPECT_TRUE(contient(v, texte(texts::_ent_textes(texts::IT), "subtitle")));
    EXPECT_FALSE(contient(v, "Overview"));
    // The expected tab name is taken from the text table, so a reworded translation does not break
    // the test.
    const Json& tabs = texts::_ent_textes(texts::IT).at("tabs");
    EXPECT_TRUE(contient(v, tabs[0].get<std::string>()));
    lang_ = texts::Language("DE");
    espace()._reconstruire_page_entreprise();
    EXPECT_TRUE(contient(vus(), "\u25C6  Entreprise")) << "a language without a table reads French";
}

TEST_F(Page, TheLanguageFollowUpRefreshesTheTrayAndReopensAnOpenPlanWindow) {
    bool open = true;
    std::vector<std::string> calls;
    vues_.fenetre_plan_ouverte = [&] { return open; };
    // Closing sets open to false, so the follow-up has to note that the window was open before it
    // closes it. Asking afterwards would never reopen it.
    vues_.fermer_fenetre_plan = [&] {
        calls.push_back("fermer");
        open = false;
    };
    vues_._ouvrir_editeur_plan = [&] { calls.push_back("ouvrir"); };
    demarrer();
    journal_->clear();
    espace()._ent_suivre_langue();
    EXPECT_EQ(*journal_, (std::vector<std::string>{"tray.maj"}));
    // Only the closing happens at once. The window opens again from a 50 ms timer.
    EXPECT_EQ(calls, (std::vector<std::string>{"fermer"}));
    hote_->fire(50);
    EXPECT_EQ(calls, (std::vector<std::string>{"fermer", "ouvrir"}));
    espace()._ent_suivre_langue();
    // The list is back to the three start-up timers: the 50 ms one is spent, and the second call,
    // made with the window closed, armed no other.
    EXPECT_EQ(hote_->delais(), (std::vector<int>{2000, 2500, 60000})) << "no window: nothing to reopen";
}

}  // namespace
}  // namespace quenza::enterprise
