#pragma once

// The activity card of one automatic-sorting engine: what it filed, day by
// day, with the undo and sort-again actions. The card's frame shows at
// once; the journal is grouped by day on a thread of the engine, from a
// copy of its entries taken when the card is built, and the card is
// completed on the UI thread unless the page was rebuilt meanwhile.
//
// The card only shows: its buttons call the engine with entry ids, and the
// engine rebuilds the page when what it shows changes.

#include "autosort/auto_engine.h"
#include "enterprise/enterprise_workspace.h"
#include "platform/json.h"
#include "notices/alert.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace quenza::toolkit {
class KitFrame;
class KitLabel;
class W;
}  // namespace quenza::toolkit

namespace quenza::enterprise {

// The entries of one day, keyed by its ISO date.
struct ActivityDay {
    // In journal order (newest first).
    std::vector<ActivityEntry> entrees;
    // Not undone, and undone.
    int ranges = 0;
    int annules = 0;
    // The undone entries still blocked whose restored file is there.
    std::vector<ActivityEntry> bloques;
    // Distinct non-empty destination roots, as written, first seen first.
    std::vector<std::string> racines;

    bool operator==(const ActivityDay&) const = default;
};

struct GroupementActivite {
    std::map<std::string, ActivityDay> jours;
    // Each day key once, in order of first appearance in the journal.
    std::vector<std::string> ordre;
    // Ids of every entry in some day's `bloques`.
    std::unordered_set<std::string> bloques_ids;
    // Ids of the undone entries whose file was filed again since.
    std::unordered_set<std::string> ranges_a_nouveau;
};

// The undone, released entries whose file a newer entry took again from
// the place the undo put it back, after that undo: sort again has done its
// work, and the file counts once, under its newer entry.
std::unordered_set<std::string> ids_ranges_a_nouveau(const std::vector<ActivityEntry>& donnees);

// The first ten characters of "t" (the whole of a shorter one; empty
// without "t").
std::string cle_jour(const ActivityEntry& e);

// Groups the entries by day. `existe` tells whether something is at a path
// (links followed); the file system's answer when empty, an error or a
// refusal counting as absent.
GroupementActivite grouper_activite(const std::vector<ActivityEntry>& donnees,
                                    const std::function<bool(const std::string&)>& existe = {});

// The folder a row shows: the filed file's folder relative to its root
// ("." for the root itself or without a root), the folder itself when it
// does not lie under the root; separators shown as " / ".
std::string dossier_affiche(const ActivityEntry& e);

// The lower zone's day cards, drawn by the part that owns them; called
// once the summary is drawn, with the generation the card belongs to and
// whether an undo was running when it was drawn.
using DessinJours = std::function<void(const std::shared_ptr<toolkit::W>& zone_jours, const look::Palette& c,
                                       const Json& txt, int generation, const GroupementActivite& groupes,
                                       bool en_cours)>;

// The widgets of one activity card, for whoever needs to find them again.
struct VueActivite {
    std::weak_ptr<toolkit::KitFrame> carte;
    std::weak_ptr<toolkit::KitLabel> total;
    std::weak_ptr<toolkit::KitFrame> zone_boutons;
    std::weak_ptr<toolkit::KitFrame> zone_derniers;
    std::weak_ptr<toolkit::KitFrame> zone_jours;
    int generation = 0;
};

// Builds the card into `parent` (the card, then the latest-entries zone and
// the day zone below it), raises the page generation and starts the
// grouping; returns at once.
VueActivite _ent_vue_activite(AutoEngine& moteur, EnterpriseWorkspace& espace, const std::shared_ptr<toolkit::W>& parent,
                              const look::Palette& c, const Json& txt, DessinJours jours = {});

// Completes a card: totals line, the running banner, the four summary
// buttons, the note on blocked files, the empty state or the ten latest
// entries, the day title and the day cards.
void _ent_act_rendu(AutoEngine& moteur, const look::Palette& c, const Json& txt,
                    const std::shared_ptr<toolkit::KitLabel>& lbl_total,
                    const std::shared_ptr<toolkit::KitFrame>& zone_boutons,
                    const std::shared_ptr<toolkit::KitFrame>& zone_derniers,
                    const std::shared_ptr<toolkit::KitFrame>& zone_jours, int generation,
                    const GroupementActivite& groupes, const std::vector<ActivityEntry>& donnees,
                    const DessinJours& jours = {});

}  // namespace quenza::enterprise
