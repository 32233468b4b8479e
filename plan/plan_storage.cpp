/*
 * Loads, saves and freezes the filing plan, kept in a local JSON file or, in team mode, handed to
 * the EquipePlan object. StockagePlan remembers the first damaged load, which later decides
 * whether a save must first move the old file aside and whether a warning is due. Plans are
 * normalised on reading and on writing, and exceptions raised by either are logged and turned into
 * a result. An operation gets its own frozen copy, apart from the plan being edited.
 */
#include "plan/plan_storage.h"

#include "operations/atomic_json.h"
#include "platform/error_log.h"
#include "sorting/durable_write.h"
#include "sorting/plan_text.h"
#include "sorting/plan_texts.h"
#include "sorting/settings.h"

#include <system_error>

namespace quenza::plan {

namespace {

std::string remplacer_nom(std::string t, const std::string& nom) {
    const std::string motif = "{path}";
    // The search resumes after the inserted name, so a name that itself contains "{path}" is not
    // expanded again and the loop ends.
    for (std::size_t p = t.find(motif); p != std::string::npos; p = t.find(motif, p + nom.size())) {
        t.replace(p, motif.size(), nom);
    }
    return t;
}

}  // namespace

ChargementPlan charger_plan_rangement(const fs::path& fichier) {
    ChargementPlan r;
    try {
        const operations::DataFileLoad lu = operations::read_data_file(fichier);
        // An absent file is not damage: the default result goes back as it is and nothing is
        // logged.
        if (lu.read.absent()) {
            return r;
        }
        if (lu.read) {
            r.issue = IssueChargement::Lu;
            r.plan = sorting::plan_normaliser(*lu.read);
            return r;
        }
        // The plan stays the default one here. An empty mis_de_cote means the file is still in
        // place, which enregistrer tests before it writes.
        r.issue = IssueChargement::Endommage;
        r.erreur = lu.read.error;
        r.mis_de_cote = lu.moved_aside;
        log_error("Fichier du plan de rangement illisible (" + log_name(fichier) + ") : " + r.erreur +
                  (r.mis_de_cote.empty() ? " ; laissé en place (" + lu.left_in_place + ")"
                                         : " ; mis de côté sous " + log_name(r.mis_de_cote.filename())));
    } catch (...) {
        // Starts afresh because the exception may come late: issue is already Lu if
        // plan_normaliser throws.
        r = ChargementPlan{};
        r.issue = IssueChargement::Endommage;
        r.erreur = "erreur inattendue";
        log_exception("Lecture du plan de rangement :");
    }
    return r;
}

bool ecrire_plan_rangement(const fs::path& fichier, const sorting::SortingPlan& plan) {
    try {
        return operations::_ecrire_json_atomique_generique(fichier,
                                                           sorting::plan_to_json(sorting::plan_normaliser(plan)));
    } catch (...) {
        // The data folder could not be made: nothing was written.
        log_exception("Enregistrement du plan de rangement :");
        return false;
    }
}

std::shared_ptr<const sorting::SortingPlan> plan_pour_operation(const sorting::SortingPlan& courant) {
    // Normalising builds every record anew, so the copy shares nothing with
    // the plan the editors go on changing.
    sorting::SortingPlan gele = sorting::plan_normaliser(courant);
    // Tested after normalising, so a plan that is switched on but has no rule left also gives
    // null, meaning there is no plan to apply.
    if (!gele.actif || gele.regles.empty()) {
        return nullptr;
    }
    for (sorting::PlanRule& regle : gele.regles) {
        // Filled in now because the plan becomes const in the return below.
        regle._mots_norm = sorting::_plan_mots_cles(regle.mots);
    }
    return std::make_shared<const sorting::SortingPlan>(std::move(gele));
}

StockagePlan::StockagePlan(Params p)
    : fichier_(std::move(p.fichier)),
      plan_(p.plan_rangement),
      equipe_(std::move(p.equipe)),
      enregistre_(std::move(p.enregistre)) {
    if (fichier_.empty()) fichier_ = PLAN_RANGEMENT_FILE();
    // Without a plan from the caller, plan_ points at this object's own; a plan that is passed in
    // stays the caller's and must outlive this object.
    if (!plan_) plan_ = &own_plan_;
    // set_equipe replaces null in the same way, which is why the methods below call equipe_
    // without a check.
    if (!equipe_) equipe_ = std::make_shared<EquipePlanAbsente>();
}

void StockagePlan::set_equipe(std::shared_ptr<EquipePlan> equipe) {
    equipe_ = equipe ? std::move(equipe) : std::make_shared<EquipePlanAbsente>();
}

sorting::SortingPlan StockagePlan::_charger_plan_rangement() {
    ChargementPlan r = charger_plan_rangement(fichier_);
    // Only the first damaged load is kept; a later load, good or bad, leaves it alone, so the name
    // of the file set aside is not lost.
    if (r.issue == IssueChargement::Endommage && !endommage_) {
        endommage_ = r;
    }
    return r.plan;
}

bool StockagePlan::_sauvegarder_plan_rangement() { return _sauvegarder_plan_rangement(equipe_->revision_lue()); }

bool StockagePlan::_sauvegarder_plan_rangement(const BaseEdition& base) {
    const bool ok = enregistrer(base);
    // Runs after a successful save only, and outside the try blocks of enregistrer, so an
    // exception from the callback reaches the caller.
    if (ok && enregistre_) {
        enregistre_();
    }
    return ok;
}

bool StockagePlan::enregistrer(const BaseEdition& base) {
    // Team mode returns from this branch whatever the outcome: a failed team save does not fall
    // back on the local file.
    if (mode_equipe()) {
        try {
            // The shared plan is read by other stations: it goes out normalised.
            return equipe_->_equipe_ecrire_plan(sorting::plan_normaliser(*plan_), base);
        } catch (...) {
            log_exception("Enregistrement du plan d'équipe :");
            return false;
        }
    }
    // An unreadable file that could not be set aside at load is still the
    // user's: set it aside now, or write nothing over it.
    if (endommage_ && endommage_->mis_de_cote.empty()) {
        std::error_code ec;
        // symlink_status looks at the entry itself, so a link whose target is gone still counts as
        // a file to set aside.
        if (fs::exists(fs::symlink_status(fichier_, ec))) {
            auto moved = sorting::move_aside_damaged(fichier_);
            if (!moved) {
                log_error("Le plan de rangement n'est pas enregistré : le fichier illisible " + log_name(fichier_) +
                          " n'a pas pu être mis de côté (" + moved.message + ").");
                return false;
            }
            // Recording the new name makes later saves skip this step; without it the next save
            // would move aside the good file written below.
            endommage_->mis_de_cote = moved.payload;
        }
    }
    const bool ok = ecrire_plan_rangement(fichier_, *plan_);
    if (!ok) {
        log_error("Le plan de rangement n'a pas pu être enregistré (" + log_name(fichier_) + ").");
    }
    return ok;
}

std::shared_ptr<const sorting::SortingPlan> StockagePlan::_plan_rangement_pour_operation() const {
    return plan_pour_operation(*plan_);
}

std::string StockagePlan::message_echec(const std::string& lang) const {
    if (mode_equipe()) {
        std::string m;
        try {
            m = equipe_->_equipe_message_erreur(lang);
        } catch (...) {
            log_exception("Message d'erreur du plan d'équipe :");
        }
        // An empty team message, or an exception while asking for it, falls through to the general
        // text.
        if (!m.empty()) return m;
    }
    return sorting::plan_text(lang, "err_save");
}

std::optional<std::string> StockagePlan::avertissement_chargement(const std::string& lang) {
    if (!endommage_ || averti_) {
        return std::nullopt;
    }
    // The warning is given once per object, so the caller must show the text it gets; a second
    // call returns nothing.
    averti_ = true;
    const bool de_cote = !endommage_->mis_de_cote.empty();
    // The wording depends on the moment of the call: once a save has set the file aside, the new
    // name is given, where an earlier call would have named the original. The folder is left out.
    const std::string nom = (de_cote ? endommage_->mis_de_cote : fichier_).filename().string();
    return remplacer_nom(sorting::plan_text(lang, de_cote ? "damaged" : "damaged_kept"), nom);
}

}  // namespace quenza::plan
