#pragma once

// The user's sorting plan: ordered rules that send files to folders of the
// user's choosing, and what happens to files that match no rule. Plain
// values: an operation works on its own frozen copy, which any number of
// worker threads may read at once.

#include "platform/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::sorting {

struct PlanRule {
    // One to six cleaned folder names joined by "/", variables in braces kept.
    std::string dossier;
    // The keywords as typed, each item trimmed, joined by ", ".
    std::string mots;
    // "all" or a category key of PLAN_TYPES.
    std::string type = "all";
    bool annee = false;
    bool mois = false;
    // Keyword list parsed once when a plan is frozen for an operation, so
    // files are not re-parsed per rule. Never written to the plan file.
    std::optional<std::vector<std::string>> _mots_norm;

    bool operator==(const PlanRule&) const = default;
};

struct SortingPlan {
    int version = 1;
    bool actif = false;
    // One of PLAN_MODES_SANS_REGLE: "quenza", "a_classer" or "ignorer".
    std::string sans_regle = "quenza";
    std::vector<PlanRule> regles;

    bool operator==(const SortingPlan&) const = default;
};

// A fresh empty plan: off, built-in sort for unmatched files, no rules.
SortingPlan plan_rangement_vide();

// The one gate through which every plan enters the program: any JSON value
// in, a complete valid plan out. Never fails; what does not fit is dropped
// or defaulted field by field.
SortingPlan plan_normaliser(const Json& plan);
// Same for a plan held in memory (an editor's rows); `_mots_norm` is dropped.
SortingPlan plan_normaliser(const SortingPlan& plan);

// The stored form: keys version, actif, sans_regle, regles; each rule
// dossier, mots, type, annee, mois. `_mots_norm` is never written.
Json plan_to_json(const SortingPlan& plan);
Json plan_rule_to_json(const PlanRule& rule);

// nlohmann hooks; reading goes through plan_normaliser.
void to_json(Json& out, const PlanRule& rule);
void to_json(Json& out, const SortingPlan& plan);
void from_json(const Json& in, SortingPlan& plan);

// One folder name made valid for Windows, possibly empty: forbidden and
// control characters removed, no leading white space, no trailing dot or
// white space, at most 80 code points and 255 bytes, never a device name
// nor the team folder's name. Cleaning a cleaned name returns it unchanged.
std::string _plan_nettoyer_segment(std::string_view segment);

// A folder text cut at slashes and backslashes into at most 6 cleaned,
// non-empty names.
std::vector<std::string> _plan_segments_dossier(std::string_view texte);

}  // namespace quenza::sorting
