#pragma once

// The user's sorting plan on disk and in the running program: the plan file
// "plan_rangement.json" of the data folder (or, in team mode, the shared
// team plan), and the frozen copy each operation works from.
//
// The application holds one current plan. Editors replace it and then save
// it; the plan card switches it on or off in place. An operation never reads
// it: it gets its own frozen copy, normalised and shared with nobody, which
// any number of workers may read at once.

#include "plan/plan_team.h"
#include "sorting/plan_model.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quenza::plan {

namespace fs = std::filesystem;

enum class IssueChargement {
    Absent,     // no file: the empty plan
    Lu,         // a JSON document of any shape, through plan_normaliser
    Endommage,  // there but unreadable: the empty plan
};

struct ChargementPlan {
    sorting::SortingPlan plan = sorting::plan_rangement_vide();
    IssueChargement issue = IssueChargement::Absent;
    std::string erreur;
    // Where an unreadable file now is; empty when it could not be moved
    // (it is then still at its place and must never be written over).
    fs::path mis_de_cote;
};

// Reads the plan file. Missing: the empty plan, nothing logged. A document
// that is not a plan ("[]", "42") gives what plan_normaliser makes of it,
// without a log line. An unreadable file (read error, invalid UTF-8,
// malformed JSON) gives the empty plan and one error-log line, and is
// renamed beside itself as "<name>.endommage-<YYYYMMDD-HHMMSS>" so that no
// later save replaces what the user had. Never throws.
ChargementPlan charger_plan_rangement(const fs::path& fichier);

// Writes plan_normaliser(plan) atomically (2-space indent, UTF-8 as is,
// keys in their fixed order, no `_mots_norm`). False when it was not
// written: the old file is then intact. Never throws, a data folder that
// cannot be made included.
bool ecrire_plan_rangement(const fs::path& fichier, const sorting::SortingPlan& plan);

// The copy one operation follows: a fresh normalised plan in which every
// rule carries its parsed keywords (`_mots_norm`); null when the plan is off
// or has no rule, whatever its no-rule mode.
std::shared_ptr<const sorting::SortingPlan> plan_pour_operation(const sorting::SortingPlan& courant);

// The plan storage of the running program, over the application's
// current-plan field. UI thread only.
class StockagePlan {
public:
    struct Params {
        // "plan_rangement.json" of the data folder when empty.
        fs::path fichier;
        // The application's current plan; one of its own when null. Must
        // outlive the storage.
        sorting::SortingPlan* plan_rangement = nullptr;
        // No team when null.
        std::shared_ptr<EquipePlan> equipe;
        // Told after each save that reached its storage: the plan the field
        // holds is the plan in use now.
        std::function<void()> enregistre;
    };

    explicit StockagePlan(Params p);

    // The plan read from the file (a new record on every call). An
    // unreadable file is remembered, to be told once and never written over.
    sorting::SortingPlan _charger_plan_rangement();

    // Stores the current plan: in team mode as the shared plan's next
    // revision over the revision last read, else in the local file. True
    // when it reached its storage. The field keeps the record it holds.
    bool _sauvegarder_plan_rangement();
    // The same with the base an editor started from.
    bool _sauvegarder_plan_rangement(const BaseEdition& base);

    // The frozen copy of the current plan for one operation; null when the
    // plan must not apply.
    std::shared_ptr<const sorting::SortingPlan> _plan_rangement_pour_operation() const;

    // What to tell after a save that answered false, in `lang`: the team's
    // reason in team mode, else the plan texts' "err_save".
    std::string message_echec(const std::string& lang) const;

    // The one warning about a plan file found unreadable at load, in
    // `lang`; nullopt when there is none or it was already given.
    std::optional<std::string> avertissement_chargement(const std::string& lang);

    sorting::SortingPlan& plan_rangement() { return *plan_; }
    const sorting::SortingPlan& plan_rangement() const { return *plan_; }
    EquipePlan& equipe() const { return *equipe_; }
    void set_equipe(std::shared_ptr<EquipePlan> equipe);
    bool mode_equipe() const { return equipe_->_equipe_mode() == "equipe"; }
    const fs::path& fichier() const { return fichier_; }

private:
    fs::path fichier_;
    sorting::SortingPlan* plan_;
    std::shared_ptr<EquipePlan> equipe_;
    std::function<void()> enregistre_;
    bool enregistrer(const BaseEdition& base);
    sorting::SortingPlan own_plan_;
    // The unreadable file met at load, and whether the user was told.
    std::optional<ChargementPlan> endommage_;
    bool averti_ = false;
};

}  // namespace quenza::plan
