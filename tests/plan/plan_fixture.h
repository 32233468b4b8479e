#pragma once

// A team double for the plan tests: a "shared folder" in memory with its
// revision, which another station can change, and this station's last read.

#include "plan/plan_storage.h"
#include "plan/plan_team.h"
#include "sorting/plan_model.h"

#include <QCoreApplication>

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

}  // namespace quenza::plan::test_support
