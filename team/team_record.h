#pragma once

// The shared team plan as a record: what "plan_equipe.json" holds, the
// same record in memory and in the local cache "plan_equipe_cache.json",
// and the version stamp that tells two copies apart.
//
// The plan file comes from a folder other people write, so reading it is
// strict and bounded: the plan goes through the plan normaliser, the code
// record is kept only when it is an object, and a revision that is not a
// whole number that fits (a list, "12a", 1e308, twenty digits) makes the
// whole record unusable rather than a wrapped-around number.

#include "platform/json.h"
#include "sorting/plan_model.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quenza::team {

// Format version every save writes; never read back.
inline constexpr int VERSION_PLAN_EQUIPE = 2;

struct TeamPlanRecord {
    sorting::SortingPlan plan = sorting::plan_rangement_vide();
    // Null when the team has no code; otherwise an object (its salt and
    // fingerprint, never the code), carried over as it stands.
    Json code = nullptr;
    std::int64_t revision = 0;
    // Local time of the save, "YYYY-MM-DDTHH:MM:SS".
    std::string modifie_le;
    // The saving computer, and " (user)" when the user name is known.
    std::string modifie_par;

    bool operator==(const TeamPlanRecord&) const = default;
};

// Which version of the team plan a copy is: equal only when all three are.
struct RevisionStamp {
    std::int64_t revision = 0;
    std::string modifie_le;
    std::string modifie_par;

    bool operator==(const RevisionStamp&) const = default;
};

// The stamp of a record; none gives revision 0 and two empty texts.
RevisionStamp _equipe_revision(const TeamPlanRecord* info);
inline RevisionStamp _equipe_revision(const std::optional<TeamPlanRecord>& info) {
    return _equipe_revision(info ? &*info : nullptr);
}

// A stored revision as a whole number: a false-like value (missing, null,
// false, 0, "", [], {}) is 0, a whole number is kept, a fraction is cut
// toward zero, true is 1, a text holds decimal digits with an optional sign
// and blanks around them. Anything else, or a value beyond what a 64-bit
// revision can hold (the last one included, so that "+1" always fits),
// gives nothing.
std::optional<std::int64_t> revision_depuis_json(const Json& valeur);

// The text form of a stored value: a text as it is, "" for a missing one,
// "None", "True", "False" for null and booleans, a number in decimal, and
// anything else as compact JSON.
std::string texte_depuis_json(const Json* valeur);

// The record a plan file's document gives: nothing when it is not an
// object or its revision cannot be read.
std::optional<TeamPlanRecord> record_depuis_document(const Json& document);

// The record of the local cache, whose values are taken as they stand (a
// revision that cannot be read counts as 0); nothing when not an object.
std::optional<TeamPlanRecord> record_depuis_cache(const Json& document);

// The in-memory and cache form: plan, code, revision, modifie_le,
// modifie_par in that order.
Json record_en_memoire(const TeamPlanRecord& r);
// The plan file form: version first, then revision, plan, code,
// modifie_le, modifie_par.
Json record_fichier(const TeamPlanRecord& r);

// The record carries a team code: `code` is an object whose `empreinte` is
// present and not empty.
bool _equipe_a_un_code(const TeamPlanRecord* info);

}  // namespace quenza::team
