#pragma once

// An engine on a fake host: settings in memory, files in a temporary data
// folder, a steady clock the test moves, the UI queue pumped by the event
// loop, and every alert, notification and page refresh recorded.

#include "autosort/auto_engine.h"
#include "texts/enterprise_texts.h"
#include "operations/ui_queue.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <QElapsedTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quenza::test {

namespace fs = std::filesystem;

class FakeAutoHost : public autosort::AutoHost, public autosort::EcritureReglages {
public:
    struct Alerte {
        std::string titre;
        std::string message;
        std::string kind;
        std::string action_text;
        std::function<void()> action;
    };

    explicit FakeAutoHost(const fs::path& data) : data_(data) { queue.start(0); }

    autosort::AutoSortSettings cfg;
    bool sauvegarde_reussit = true;
    int sauvegardes = 0;
    std::vector<autosort::AutoSortSettings> sauvees;
    std::vector<Alerte> alertes;
    std::vector<std::pair<std::string, std::string>> notifications;
    // "page", "lot", "lot_action", "tray", "demarrage", "alerte"
    std::vector<std::string> evenements;
    // The shared team folder the card hands the engine; empty: none.
    std::string equipe;
    bool operation = false;
    Status statut_demarrage = Status::success();
    // The plan an engine files with until it is told one.
    const sorting::SortingPlan plan = autosort::plan_tri_recommande();
    operations::UiQueue queue;

    // The engine whose block a save records in `cfg`: the host is its
    // settings writer.
    void suivre(autosort::MoteurAuto& moteur) { moteur.prendre_ecriture(ecriture_, autosort::BlocMoteur::Entreprise); }
    void garder_bloc(autosort::BlocMoteur, const autosort::AutoSortSettings& r) override { cfg = r; }
    bool enregistrer_bloc(autosort::BlocMoteur, const autosort::AutoSortSettings& r) override {
        cfg = r;
        ++sauvegardes;
        if (sauvegarde_reussit) {
            sauvees.push_back(cfg);
        }
        return sauvegarde_reussit;
    }
    // Where an engine made on this host keeps what it writes.
    autosort::CheminsMoteur chemins() const {
        return {data_, autosort::FICHIERS_ENTREPRISE(), data_ / "rapports", data_ / "hash_cache.json"};
    }
    fs::path fichier(autosort::RoleFichier role) const { return chemins().fichier(role); }
    fs::path dossier_rapports() const { return chemins().dossier_rapports; }
    // The configuration a pass files with under plan `p`, as the engine
    // builds it from what it is given below.
    sorting::OperationConfig config_operation(const sorting::SortingPlan& p) const {
        return autosort::_auto_config_operation("FR", "chiffre_nom", sorting::SortConfig::defaults().categories, p);
    }
    bool operation_en_cours() const override { return operation; }
    // The batch's checkpoint asks it; a test may hold the batch there.
    std::function<bool()> controle;
    bool controle_operation() const override { return controle ? controle() : true; }
    void changement(autosort::Changement quoi) override {
        switch (quoi) {
            case autosort::Changement::Reglages:
            case autosort::Changement::Journal: evenements.push_back("page"); break;
            case autosort::Changement::Lot: evenements.push_back("lot"); break;
            case autosort::Changement::LotAction: evenements.push_back("lot_action"); break;
            case autosort::Changement::Marche: evenements.push_back("tray"); break;
        }
    }
    void notifier(const std::string& titre, const std::string& texte) { notifications.emplace_back(titre, texte); }
    void poster_ui(std::function<void()> f) override { queue._poster_ui(0, std::move(f)); }
    std::string texte(std::string_view cle) const {
        return texts::_ent_textes(texts::FR).at(std::string(cle)).get<std::string>();
    }
    void alerte(const std::string& titre, const std::string& message, const std::string& kind,
                const std::string& action_text, std::function<void()> action) {
        evenements.push_back("alerte");
        alertes.push_back({titre, message, kind, action_text, std::move(action)});
    }
    // What the engine is given at its making: the session start entry is
    // recorded, never written.
    autosort::AutoLancement lancement() {
        autosort::AutoLancement l;
        l.programme = "/opt/quenza/quenza";
        l.chemins = chemins();
        l.format_mois = [] { return std::string("chiffre_nom"); };
        l.categories_defaut = [] { return sorting::SortConfig::defaults().categories; };
        l.entree_demarrage = [this](bool propre, bool autre, const fs::path& programme) {
            evenements.push_back("demarrage");
            demarrages.push_back({propre, autre, programme});
            return statut_demarrage;
        };
        return l;
    }
    struct Demarrage {
        bool propre = false;
        bool autre = false;
        fs::path programme;
    };
    std::vector<Demarrage> demarrages;
    // A question waits for the test to answer it (run `sur_ok` or drop it).
    struct Question {
        std::string titre;
        std::string texte;
        std::function<void()> sur_ok;
    };
    std::vector<Question> questions;
    void dialogue(const std::string& titre, const std::string& texte, std::function<void()> sur_ok) {
        evenements.push_back("question");
        questions.push_back({titre, texte, std::move(sur_ok)});
    }
    std::vector<fs::path> ouverts;
    void ouvrir_fichier(const fs::path& chemin) { ouverts.push_back(chemin); }
    // What the engine tells lands in the same records as before.
    void annoncer(autosort::Annonce a) override {
        switch (a.genre) {
            case autosort::Annonce::Genre::Alerte:
                alerte(a.titre, a.message, a.kind, a.action_text, std::move(a.action));
                return;
            case autosort::Annonce::Genre::Question: dialogue(a.titre, a.message, std::move(a.action)); return;
            case autosort::Annonce::Genre::Notification: notifier(a.titre, a.message); return;
            case autosort::Annonce::Genre::Fichier: ouvrir_fichier(a.fichier); return;
        }
    }

private:
    fs::path data_;
    std::shared_ptr<autosort::EcritureReglages> ecriture_{this, [](autosort::EcritureReglages*) {}};
};

// The engine with its host, a watched folder W and a destination D, started
// as the program starts it (state loaded, watcher armed).
struct AutoEngineFixture {
    TempDir dir;
    fs::path w = dir / "W";
    fs::path d = dir / "D";
    FakeAutoHost host{dir / "data"};
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
    std::chrono::steady_clock::duration decalage{};
    SortDate jour = *SortDate::from_parts(2025, 6, 30, 12, 0, 0);
    std::unique_ptr<autosort::AutoEngine> engine;

    explicit AutoEngineFixture(bool demarrer = true) {
        fs::create_directories(w);
        fs::create_directories(d);
        fs::create_directories(dir / "data");
        host.cfg.actif = true;
        host.cfg.dossiers = {w.string()};
        host.cfg.destination = d.string();
        if (demarrer) {
            creer();
        }
    }

    void creer() {
        autosort::AutoHorloge h;
        h.stable = [this] { return t0 + decalage; };
        const SortDate j = jour;
        h.locale = [j] { return j; };
        engine = std::make_unique<autosort::AutoEngine>(host, h, host.lancement());
        engine->prendre_reglages(host.cfg);
        host.suivre(*engine);
        engine->_auto_initialiser_etat();
        engine->_auto_maj_surveillance();
    }

    // Settings the test set in `host.cfg`, told to the engine.
    void regler() {
        if (engine) engine->prendre_reglages(host.cfg);
    }

    void avancer(double secondes) {
        decalage += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(secondes));
    }

    // Runs the event loop until `fini` holds; false after a generous bound.
    static bool pomper(const std::function<bool()>& fini, int borne_ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!fini()) {
            if (t.elapsed() > borne_ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    // What the card's add button does with the folder the user chose: the
    // engine takes it, or `erreur` gets the text of its refusal.
    void ajouter(const fs::path& choisi, const std::function<void(const std::string&)>& erreur = {}) {
        if (const auto refus = engine->_auto_ajouter_dossier(choisi.string(), host.equipe); refus && erreur) {
            erreur(host.texte(*refus));
        }
    }

    // One pass now, then the end of its batch if it handed one over.
    void passe() {
        engine->_auto_traiter();
        if (engine->_auto_travail_en_cours) {
            ASSERT_TRUE(pomper([this] { return !engine->_auto_travail_en_cours; }));
        }
    }
};

}  // namespace quenza::test
