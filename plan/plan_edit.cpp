#include "plan/plan_edit.h"

#include "plan/plan_look.h"
#include "platform/error_log.h"
#include "sorting/plan_texts.h"
#include "sorting/settings.h"
#include "texts/enterprise_texts.h"

#include <algorithm>

namespace quenza::plan {

using sorting::PlanRule;
using sorting::SortingPlan;

namespace {

bool tout_vide(const std::vector<PlanRule>& regles) {
    return std::all_of(regles.begin(), regles.end(), [](const PlanRule& r) { return ligne_vide(r); });
}

}  // namespace

EditionPlan::EditionPlan(StockagePlan& stockage, ReglesEdition regles, ServicesEdition services,
                         DessinEdition& dessin)
    : stockage_(stockage), r_(std::move(regles)), s_(std::move(services)), dessin_(dessin) {}

texts::Language EditionPlan::langue() const { return s_.lang ? s_.lang() : texts::Language(); }

std::string EditionPlan::lang() const { return langue().str(); }

// ------------------------------------------------------------------ the edit

void EditionPlan::commencer(bool activer) {
    const SortingPlan plan = sorting::plan_normaliser(stockage_.plan_rangement());
    donnees_.clear();
    for (const PlanRule& r : plan.regles) {
        // The five values the rows show, nothing parsed for an operation.
        donnees_.push_back(PlanRule{r.dossier, r.mots, r.type, r.annee, r.mois, std::nullopt});
    }
    if (donnees_.empty()) {
        donnees_.push_back(PlanRule{});
    }
    mode_ = plan.sans_regle;
    origine_ = donnees_;
    origine_mode_ = mode_;
    // The revision the rows are taken from: a later save is compared with
    // it, whatever is read meanwhile.
    base_ = stockage_.mode_equipe() ? stockage_.equipe().revision_lue() : BaseEdition{};
    activer_ = activer;
    message_ = {};
    en_cours_ = true;
}

void EditionPlan::clore() {
    en_cours_ = false;
    message_ = {};
    donnees_.clear();
    base_.reset();
    activer_ = false;
}

void EditionPlan::retenir() {
    if (!dessin_.dessinee()) {
        return;
    }
    donnees_ = dessin_.lignes_affichees();
    mode_ = dessin_.mode_affiche();
    if (auto nom = dessin_.nom_a_tester()) nom_test_ = *nom;
}

void EditionPlan::lire() {
    if (dessin_.dessinee()) donnees_ = dessin_.lignes_affichees();
}

bool EditionPlan::modifiee() const {
    if (!en_cours_) {
        return false;
    }
    // No row and blank rows alone hold the same plan: no rule.
    const auto differe = [this](const std::vector<PlanRule>& regles) {
        return regles != origine_ && !(tout_vide(regles) && tout_vide(origine_));
    };
    if (dessin_.dessinee()) {
        return differe(dessin_.lignes_affichees()) || dessin_.mode_affiche() != origine_mode_;
    }
    return differe(donnees_) || mode_ != origine_mode_;
}

std::string EditionPlan::message() const { return message_ ? message_(lang()) : std::string(); }

void EditionPlan::montrer(std::function<std::string(const std::string&)> message) {
    message_ = std::move(message);
    dessin_.montrer_message(this->message());
}

// ------------------------------------------------------------------ rows

void EditionPlan::construire() {
    dessin_.dessiner_lignes(donnees_);
    if (r_.reconstruction_efface_message) {
        montrer({});
    }
    maj_test();
}

void EditionPlan::ajouter() {
    lire();
    if (donnees_.size() >= static_cast<std::size_t>(PLAN_MAX_REGLES)) {
        montrer([](const std::string& l) { return sorting::plan_text(l, "err_max"); });
        return;
    }
    donnees_.push_back(PlanRule{});
    construire();
}

void EditionPlan::deplacer(std::size_t i, int sens) {
    lire();
    if (echanger_voisin(donnees_, i, sens)) {
        construire();
    }
}

void EditionPlan::supprimer(std::size_t i) {
    lire();
    if (i >= donnees_.size()) {
        return;
    }
    auto retirer = [this, i] {
        // The edit may have ended, or been drawn again, meanwhile: the rows
        // shown are the edit's either way.
        if (!en_cours_) return;
        lire();
        if (i >= donnees_.size()) return;
        donnees_.erase(donnees_.begin() + static_cast<std::ptrdiff_t>(i));
        if (donnees_.empty() && r_.toujours_une_ligne) donnees_.push_back(PlanRule{});
        construire();
    };
    if (ligne_vide(donnees_[i])) {
        retirer();
        return;
    }
    const std::string l = lang();
    dessin_.demander(sorting::plan_text(l, r_.cle_titre_questions),
                     remplacer(sorting::plan_text(l, "delete_confirm"), "{n}", std::to_string(i + 1)),
                     std::move(retirer));
}

void EditionPlan::appliquer_modele(const std::string& cle) {
    auto appliquer = [this, cle] {
        if (!en_cours_) return;
        donnees_ = regles_du_modele(cle, lang());
        construire();
    };
    if (tout_vide(dessin_.dessinee() ? dessin_.lignes_affichees() : donnees_)) {
        appliquer();
        return;
    }
    const std::string l = lang();
    dessin_.demander(sorting::plan_text(l, r_.cle_titre_questions), sorting::plan_text(l, "template_confirm"),
                     std::move(appliquer));
}

// ------------------------------------------------------------------ test, save, discard

std::string EditionPlan::mode_courant() const { return dessin_.dessinee() ? dessin_.mode_affiche() : mode_; }

void EditionPlan::maj_test() {
    try {
        const std::optional<std::string> nom = dessin_.nom_a_tester();
        if (!nom) {
            return;
        }
        const SortDate maintenant = s_.maintenant ? s_.maintenant() : SortDate::now();
        const std::string format = s_.format_mois ? s_.format_mois() : std::string();
        dessin_.montrer_test(
            texte_test_plan(dessin_.lignes_affichees(), mode_courant(), *nom, maintenant, format, lang()));
    } catch (...) {
        // The result keeps its text; one log line per drawing, not one per key.
        if (!erreur_test_notee_) {
            erreur_test_notee_ = true;
            log_exception("Test d'un nom de fichier du plan de rangement :");
        }
    }
}

void EditionPlan::enregistrer() {
    const std::vector<PlanRule> lignes = dessin_.dessinee() ? dessin_.lignes_affichees() : donnees_;
    LignesEnregistrables valides = valider_lignes(lignes, lang());
    if (valides.erreur) {
        montrer([lignes](const std::string& l) { return valider_lignes(lignes, l).erreur.value_or(""); });
        return;
    }
    // A save never switches off a plan that was on; it switches one on when
    // the edit was started to, or, where that is the rule, with the first
    // rules a plan is given.
    const SortingPlan& courant = stockage_.plan_rangement();
    SortingPlan brut;
    brut.actif = courant.actif || activer_ || (r_.premieres_regles_allument && courant.regles.empty());
    brut.sans_regle = mode_courant();
    brut.regles = std::move(valides.propres);
    SortingPlan nouveau = sorting::plan_normaliser(brut);
    if (nouveau.regles.empty()) {
        nouveau.actif = false;
    }
    // The base goes with the rows it belongs to, even if the confirmation
    // waits while the shared plan is read again.
    const BaseEdition base = base_;
    if (r_.confirmer_plan_partage_sans_code && stockage_.mode_equipe() && !stockage_.equipe()._equipe_a_un_code()) {
        const Json& txt = texts::_ent_textes(langue());
        dessin_.demander(texte(txt, "confirm_title"), texte(txt, "confirm_text"),
                         [this, nouveau, base] { ecrire(nouveau, base); });
        return;
    }
    ecrire(nouveau, base);
}

void EditionPlan::ecrire(const SortingPlan& nouveau, const BaseEdition& base) {
    // The storage stores the plan the field holds.
    const SortingPlan ancien = stockage_.plan_rangement();
    stockage_.plan_rangement() = nouveau;
    bool ok = false;
    try {
        ok = stockage_._sauvegarder_plan_rangement(base);
    } catch (...) {
        // Whatever went wrong, the program must not go on with a plan that
        // is not stored.
        log_exception("Enregistrement du plan de rangement :");
        ok = false;
    }
    if (!ok) {
        stockage_.plan_rangement() = ancien;
        if (stockage_.mode_equipe()) {
            const std::string m = stockage_.message_echec(lang());
            montrer([m](const std::string&) { return m; });
        } else {
            montrer([](const std::string& l) { return sorting::plan_text(l, "err_save"); });
        }
        return;
    }
    clore();
    dessin_.apres_enregistrement();
}

void EditionPlan::abandonner(std::function<void()> fin) {
    auto revenir = [this, fin = std::move(fin)] {
        clore();
        if (fin) fin();
    };
    if (!modifiee()) {
        revenir();
        return;
    }
    const std::string l = lang();
    dessin_.demander(sorting::plan_text(l, "unsaved_title"), sorting::plan_text(l, "unsaved_discard"),
                     std::move(revenir));
}

}  // namespace quenza::plan
