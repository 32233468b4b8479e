#pragma once

// The workspace with both real automatic-sorting engines, each on its own
// host, as the program wires them: the enterprise engine behind the
// Enterprise page's sub-tabs, the personal one behind the Automatic page.
// The data folder and the autostart folder are temporary; the folder
// chooser answers what the test tells it; the UI queue is pumped by the
// event loop; timers armed through the workspace wait for the test.

#include "enterprise/auto_activity.h"
#include "enterprise/auto_card.h"
#include "enterprise/auto_days.h"
#include "enterprise/auto_host.h"
#include "enterprise/auto_personal.h"
#include "operations/ui_queue.h"
#include "texts/enterprise_texts.h"
#include "toolkit/filedialog.h"
#include "toolkit/toplevel.h"
#include "workspace_fixture.h"

#include <QElapsedTimer>

#include <chrono>
#include <string>
#include <vector>

namespace quenza::enterprise::test_support {

class DeuxMoteurs : public WorkspaceTest {
protected:
    test::ScopedEnv local_{"LOCALAPPDATA", dir_.path().string()};
    test::ScopedEnv xdg_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    operations::UiQueue queue_;
    std::vector<std::string> alertes_auto_;
    std::shared_ptr<HoteAutoEntreprise> hote_auto_;
    std::shared_ptr<HoteAutoParticulier> hote_perso_;
    std::shared_ptr<AutoEngine> moteur_auto_;
    std::shared_ptr<AutoEngine> moteur_perso_;
    std::unique_ptr<PageAutomatique> page_auto_;
    CarteAuto carte_entreprise_;
    VueActivite activite_entreprise_;
    bool operation_ = false;
    fs::path w1_ = dir_ / "W1";
    fs::path d1_ = dir_ / "D1";
    fs::path w2_ = dir_ / "W2";
    fs::path d2_ = dir_ / "D2";

    // What the program gives an engine at its making, its files in the
    // temporary data folder.
    static autosort::AutoLancement lancement(const autosort::NomsFichiersAuto& noms) {
        return {"/opt/quenza/quenza", {}, {}, {}, chemins_moteur(noms)};
    }

    DeuxMoteurs() {
        for (const auto& d : {w1_, d1_, w2_, d2_}) fs::create_directories(d);
        queue_.start(0);
        ServicesAutoApplication s;
        s.poster = [this](std::function<void()> f) { queue_._poster_ui(0, std::move(f)); };
        s.page_courante = [this] { return page_; };
        s.operation_en_cours = [this] { return operation_; };
        s.alerte = [this](const std::string&, const std::string& m, const std::string&, const std::string&,
                          std::function<void()>) { alertes_auto_.push_back(m); };
        hote_auto_ = std::make_shared<HoteAutoEntreprise>(s);
        hote_perso_ = std::make_shared<HoteAutoParticulier>(s);
        moteur_auto_ =
            std::make_shared<AutoEngine>(*hote_auto_, AutoHorloge{}, lancement(autosort::FICHIERS_ENTREPRISE()));
        EnterpriseWorkspace::Params p;
        p.etat.ent_config = &config_;
        p.etat.ent_pret = &pret_;
        p.etat.lang = &lang_;
        p.etat.current_page = &page_;
        p.etat.plan_rangement = &plan_;
        p.hote = hote_;
        p.moteur = moteur_auto_;
        p.creer_moteur_perso = [this]() -> std::shared_ptr<MoteurAuto> {
            moteur_perso_ =
                std::make_shared<AutoEngine>(*hote_perso_, AutoHorloge{}, lancement(autosort::FICHIERS_PARTICULIER()));
            moteur_perso_->prendre_reglages(config_.auto_perso);
            moteur_perso_->prendre_langue(lang_);
            moteur_perso_->_auto_initialiser_etat();
            return moteur_perso_;
        };
        p.equipe = equipe_;
        p.tray = tray_;
        p.fichier_config = fichier();
        espace_ = std::make_unique<EnterpriseWorkspace>(std::move(p));
        hote_auto_->set_espace(espace_.get());
        hote_perso_->set_espace(espace_.get());
        page_auto_ = std::make_unique<PageAutomatique>(*espace_, [this] { return moteur_perso_.get(); });
        hote_perso_->set_construire_page([this] { page_auto_->_construire_page_auto(); });
        VuesEntreprise& v = espace_->vues();
        v._construire_page_auto = [this] { page_auto_->_construire_page_auto(); };
        v._ent_vue_auto = [this](const std::shared_ptr<toolkit::W>& parent, const look::Palette& c,
                                 const Json& txt) {
            carte_entreprise_ = _ent_vue_auto(*moteur_auto_, *espace_, parent, c, txt);
        };
        v._ent_vue_activite = [this](const std::shared_ptr<toolkit::W>& parent, const look::Palette& c,
                                     const Json& txt) {
            activite_entreprise_ =
                _ent_vue_activite(*moteur_auto_, *espace_, parent, c, txt, dessin_jours(*moteur_auto_, *espace_));
        };
    }
    ~DeuxMoteurs() override {
        toolkit::set_directory_chooser(std::nullopt);
        hote_auto_->set_espace(nullptr);
        hote_perso_->set_espace(nullptr);
        page_auto_.reset();
        espace_.reset();
        moteur_perso_.reset();
        moteur_auto_.reset();
    }

    // The settings saved before the start, then the start-up as the
    // program runs it, with the Automatic page made beside the Enterprise
    // one.
    void ouvrir(const std::function<void(AutoTeamSettings&)>& regler = {}) {
        AutoTeamSettings s;
        s.equipe.choix = "solo";
        if (regler) regler(s);
        ASSERT_TRUE(sauver_reglages(fichier(), s));
        config_ = espace()._ent_charger_config();
        espace()._creer_page_entreprise(pages_, hote_->_palette());
        page_auto_->_creer_page_auto(pages_, hote_->_palette());
        espace()._ent_initialiser();
        ASSERT_TRUE(moteur_perso_);
    }
    // Both engines switched on, each over its own folder and destination.
    void ouvrir_les_deux() {
        ouvrir([&](AutoTeamSettings& s) {
            s.auto_.actif = true;
            s.auto_.dossiers = {w1_.string()};
            s.auto_.destination = d1_.string();
            s.auto_perso.actif = true;
            s.auto_perso.dossiers = {w2_.string()};
            s.auto_perso.destination = d2_.string();
        });
    }
    // The Automatic page shown, as navigation shows it.
    void montrer_page_auto() {
        page_ = "auto";
        if (auto p = espace().page_entreprise()) p->grid_remove();
        if (auto p = page_auto_->page_auto()) p->grid();
        page_auto_->_construire_page_auto();
        tour();
    }
    std::shared_ptr<toolkit::W> page_perso() { return page_auto_->page_auto(); }

    void choisir(const fs::path& dossier) {
        toolkit::set_directory_chooser(
            [dossier](QWidget*, const QString&, const QString&) { return QString::fromStdString(dossier.string()); });
    }
    std::string t(const char* cle) const {
        return texts::_ent_textes(texts::Language(lang_)).at(cle).get<std::string>();
    }

    static bool attendre(const std::function<bool()>& fini, int borne_ms = 20000) {
        QElapsedTimer chrono;
        chrono.start();
        while (!fini()) {
            if (chrono.elapsed() > borne_ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    // Files `noms` into `w` through `m`'s passes, their wait taken as over.
    void ranger(AutoEngine& m, const fs::path& w, const std::vector<std::string>& noms) {
        m._auto_traiter();  // the first pass photographs the folder
        const std::string rel = fs::relative(w, dir_.path()).string();
        for (const auto& n : noms) dir_.write(rel + "/" + n, "contenu de " + n);
        m._auto_traiter();
        for (const auto& n : noms) {
            ASSERT_TRUE(m._auto_vus.count((w / n).string())) << n;
            m._auto_vus[(w / n).string()].premier -= std::chrono::seconds(400);
        }
        const std::size_t avant = m._auto_activite.size();
        m._auto_traiter();
        ASSERT_TRUE(attendre([&] { return !m._auto_travail_en_cours; }));
        ASSERT_EQ(m._auto_activite.size(), avant + noms.size());
    }

    // Answers OK to the Enterprise question now open.
    void confirmer() {
        for (auto& w : std::vector<std::weak_ptr<toolkit::W>>(toolkit::TOPLEVELS())) {
            auto top = w.lock();
            if (!top || !top->_alive || std::dynamic_pointer_cast<toolkit::KitRoot>(top)) continue;
            if (auto ok = trouver<toolkit::KitButton>(top, t("ok"))) {
                ok->invoke();
                return;
            }
        }
        ADD_FAILURE() << "no question open";
    }
};

}  // namespace quenza::enterprise::test_support
