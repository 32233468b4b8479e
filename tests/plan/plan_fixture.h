#pragma once

// What the plan tests share: a team double (a "shared folder" in memory
// with its revision, which another station can change, and this station's
// last read) and the fixture of the tests that draw a plan view.

#include "plan/plan_storage.h"
#include "plan/plan_team.h"
#include "platform/error_log.h"
#include "sorting/plan_model.h"
#include "support/temp_dir.h"
#include "toolkit/frame.h"
#include "toolkit/toplevel.h"
#include "toolkit/widget.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quenza::plan::test_support {

inline void tour() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

inline sorting::PlanRule regle(std::string dossier, std::string mots, std::string type = "all", bool annee = false,
                               bool mois = false) {
    sorting::PlanRule r;
    r.dossier = std::move(dossier);
    r.mots = std::move(mots);
    r.type = std::move(type);
    r.annee = annee;
    r.mois = mois;
    return r;
}

class FakeEquipe final : public EquipePlan {
public:
    std::string _equipe_mode() const override { return mode; }
    bool _equipe_lecture_seule() const override { return lecture_seule; }
    bool _equipe_a_un_code() const override { return code; }
    void _equipe_rafraichir() override {
        ++lectures;
        if (hors_ligne) return;
        lue = revision;
        if (plan_local) *plan_local = partage;
    }
    BaseEdition revision_lue() const override { return lue; }
    bool _equipe_ecrire_plan(const sorting::SortingPlan& plan, const BaseEdition& base) override {
        ecritures.push_back({plan, base});
        if (hors_ligne) {
            erreur = "hors_ligne";
            return false;
        }
        if (base != revision) {
            erreur = "conflit";
            return false;
        }
        erreur.clear();
        partage = plan;
        lue = ++revision;
        return true;
    }
    std::string _equipe_message_erreur(const std::string& lang) const override {
        if (erreur.empty()) return {};
        return "[" + lang + "] " + erreur;
    }

    // Another station saves a new revision.
    void autre_poste_enregistre(const sorting::SortingPlan& plan) {
        partage = plan;
        ++revision;
    }

    std::string mode = "equipe";
    bool lecture_seule = false;
    bool code = true;
    bool hors_ligne = false;
    std::int64_t revision = 7;
    BaseEdition lue = 7;
    sorting::SortingPlan partage;
    sorting::SortingPlan* plan_local = nullptr;
    std::string erreur;
    int lectures = 0;
    struct Ecriture {
        sorting::SortingPlan plan;
        BaseEdition base;
    };
    std::vector<Ecriture> ecritures;
};

// A data folder with its error log, a window root, the plan and its
// storage. Every window a test opened is closed at the end, after the
// test's own view (which the derived fixture releases first).
class PlanViewTest : public ::testing::Test {
protected:
    PlanViewTest() {
        init_error_log(dir_ / "erreurs.log");
        root_ = toolkit::W::make<toolkit::KitRoot>();
    }
    ~PlanViewTest() override {
        for (auto& w : std::vector<std::weak_ptr<toolkit::W>>(toolkit::TOPLEVELS())) {
            if (auto s = w.lock(); s && s->_alive) s->destroy();
        }
        tour();
        close_error_log();
    }

    // A frame filling the root, for a view drawn into a page.
    std::shared_ptr<toolkit::KitFrame> cadre_plein() {
        auto f = toolkit::W::make<toolkit::KitFrame>(root_, toolkit::Options{{"fg_color", "transparent"}});
        f->pack({{"fill", "both"}, {"expand", true}});
        return f;
    }

    std::filesystem::path fichier() const { return dir_ / "plan_rangement.json"; }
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
    // A team double reading into this plan, set as the storage's team.
    std::shared_ptr<FakeEquipe> equipe() {
        auto e = std::make_shared<FakeEquipe>();
        e->plan_local = &plan_;
        equipe_ = e;
        return e;
    }

    quenza::test::TempDir dir_;
    sorting::SortingPlan plan_;
    std::shared_ptr<EquipePlan> equipe_;
    std::unique_ptr<StockagePlan> stockage_;
    std::shared_ptr<toolkit::KitRoot> root_;
};

}  // namespace quenza::plan::test_support
