#pragma once

// What the sorting plan uses of team sharing: whether this station works
// with the shared team plan, whether it may change it, and the write of a
// new revision. An interface over the plan model alone: the team session
// stands behind it, and EquipePlanAbsente keeps a station without one on
// its own plan.

#include "sorting/plan_model.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quenza::plan {

// The revision of the shared plan an edit started from: a save over an
// older base than the shared plan's is a conflict, never an overwrite.
using BaseEdition = std::optional<std::int64_t>;

class EquipePlan {
public:
    virtual ~EquipePlan() = default;
    // "equipe" when this station uses the shared team plan, else "poste".
    virtual std::string _equipe_mode() const = 0;
    // The shared plan carries a team code this station has not unlocked.
    virtual bool _equipe_lecture_seule() const = 0;
    virtual bool _equipe_a_un_code() const = 0;
    // Re-reads the shared plan; afterwards the application's plan holds it
    // (normalised). An unreachable folder leaves the last known plan.
    virtual void _equipe_rafraichir() = 0;
    // The revision of the shared plan last read (after a successful write,
    // the revision written); none outside a team. An editor takes it as its
    // base when it starts from the plan shown, and keeps it until it saves.
    virtual BaseEdition revision_lue() const = 0;
    // Writes `plan` as the next revision over `base`. False when refused
    // (read-only, offline, busy, conflict): the reason is kept for
    // _equipe_message_erreur. Never writes the local plan file.
    virtual bool _equipe_ecrire_plan(const sorting::SortingPlan& plan, const BaseEdition& base) = 0;
    // The text of the last refused write in `lang`; empty when none.
    virtual std::string _equipe_message_erreur(const std::string& lang) const = 0;
};

// No team: the station's own plan, stored in its own file.
class EquipePlanAbsente final : public EquipePlan {
public:
    std::string _equipe_mode() const override { return "poste"; }
    bool _equipe_lecture_seule() const override { return false; }
    bool _equipe_a_un_code() const override { return false; }
    void _equipe_rafraichir() override {}
    BaseEdition revision_lue() const override { return std::nullopt; }
    bool _equipe_ecrire_plan(const sorting::SortingPlan&, const BaseEdition&) override { return false; }
    std::string _equipe_message_erreur(const std::string&) const override { return {}; }
};

}  // namespace quenza::plan
