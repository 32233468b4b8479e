#pragma once

// A station of a team in a test: its own data folder, settings, plan and
// identity around a real team-sharing object with its worker thread, all
// pointed at a shared folder the test makes.

#include "enterprise/team_sharing.h"
#include "enterprise/team_views.h"

#include "support/plans.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quenza::enterprise::test_support {

namespace fs = std::filesystem;

using quenza::test::plan_avec;

// Everything the team part reaches of the program, recorded.
struct StationTest {
    StationTest(const fs::path& donnees, IdentitePoste identite,
                std::chrono::milliseconds attente = std::chrono::milliseconds(15000))
        : donnees_(donnees) {
        fs::create_directories(donnees_);
        ServicesEquipe s;
        brancher_reglages(s, config);
        s.plan_rangement = &plan;
        s.lang = [this] { return lang; };
        s.operation_en_cours = [this] { return operation; };
        s.sauver_config = [this] {
            ++sauvegardes;
            config_sauvee = config;
            return true;
        };
        s.charger_plan_local = [this] { return plan_local; };
        s.after = [this](int ms, std::function<void()> f) { timers.push_back({ms, std::move(f)}); };
        s.vers_ui = [](std::function<void()> f) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
        };
        s.fichier_cache = donnees_ / "plan_equipe_cache.json";
        s.identite = std::move(identite);
        s.maintenant = [this] { return maintenant; };
        s.monotone = [this] { return monotone; };
        s.attente_max = attente;
        // The views' real answer, over a page, tab and window the test sets.
        VuesEquipe vues;
        vues.page_courante = [this] { return page; };
        vues.onglet = [this] { return onglet; };
        vues.fenetre_plan_ouverte = [this] { return fenetre_plan; };
        vues.maj_resume_config = [this] { ++resumes; };
        vues.reconstruire_page = [this] { ++reconstructions; };
        vues.reconstruire_plus_tard = [this] { ++reconstructions_differees; };
        s.changement = [this, vues = std::move(vues)](ChangementEquipe quoi) {
            reagir_changement_equipe(quoi, *equipe, vues);
        };
        services = s;
        equipe = std::make_unique<PartageEquipeFichiers>(std::move(s));
    }

    // Lets the worker finish everything asked of it and the UI thread take
    // the results, until nothing is left.
    void finir() {
        for (int i = 0; i < 10; ++i) {
            equipe->travailleur().vider();
            QCoreApplication::processEvents();
        }
    }

    fs::path donnees_;
    AutoTeamSettings config;
    AutoTeamSettings config_sauvee;
    sorting::SortingPlan plan = sorting::plan_rangement_vide();
    sorting::SortingPlan plan_local = sorting::plan_rangement_vide();
    texts::Language lang = texts::EN;
    bool operation = false;
    std::string page = "entreprise";
    int onglet = 0;
    bool fenetre_plan = false;
    int resumes = 0;
    int reconstructions = 0;
    int reconstructions_differees = 0;
    int sauvegardes = 0;
    std::vector<std::pair<int, std::function<void()>>> timers;
    std::chrono::system_clock::time_point maintenant = std::chrono::system_clock::now();
    std::chrono::steady_clock::time_point monotone = std::chrono::steady_clock::now();
    ServicesEquipe services;
    std::unique_ptr<PartageEquipeFichiers> equipe;
};

}  // namespace quenza::enterprise::test_support
