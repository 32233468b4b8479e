#pragma once

// The lower zone of an activity card, one small card per day, and the
// window that lists one day's files. A journal may hold many days, so the
// cards are drawn twelve at a time, each batch on its own turn of the event
// loop: the first ones show at once and the page stays responsive while the
// rest are added below them. A rebuild of the page stops a drawing still
// under way (the page generation moved on).

#include "enterprise/auto_activity.h"
#include "autosort/auto_engine.h"
#include "enterprise/enterprise_workspace.h"
#include "platform/json.h"
#include "notices/alert.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace quenza::toolkit {
class KitToplevel;
}

namespace quenza::enterprise {

// Day cards drawn per turn of the event loop, and the wait between turns.
inline constexpr std::size_t JOURS_PAR_ETAPE = 12;
inline constexpr int PAUSE_ENTRE_ETAPES_MS = 1;

// A day key as its card shows it: "07/03/2025" for "2025-03-07". A key that
// does not read as a date is shown as written, with "T00:00:00" after it,
// the whole cut to ten characters.
std::string date_de_jour(const std::string& jour);

// The state of an entry in the day's list: filed, undone (still blocked),
// undone and released to be filed again, or undone and filed again since
// (its id in `ranges_a_nouveau`).
std::string etat_details(const Json& txt, const ActivityEntry& e,
                         const std::unordered_set<std::string>& ranges_a_nouveau = {});

// The whole text of a day's list, three lines and an empty one per entry:
//   "1. [Rangé]  14:05  facture.pdf"
//   "   Depuis : /home/u/Inbox/facture.pdf"
//   "   → Vers : /home/u/Rangé/Documents/facture.pdf"
std::string texte_details_jour(const Json& txt, const std::vector<ActivityEntry>& entrees,
                               const std::unordered_set<std::string>& ranges_a_nouveau = {});

// Opens, over the main window and without taking its input, a new window
// listing `entrees` (the day's entries, as the day card holds them) in the
// texts and colours of the application. The window keeps its content:
// later changes of the journal do not reach it.
std::shared_ptr<toolkit::KitToplevel> _ent_details_jour(EnterpriseWorkspace& espace, const std::string& date_txt,
                                                        const std::vector<ActivityEntry>& entrees,
                                                        const std::unordered_set<std::string>& ranges_a_nouveau = {});

// The day cards of `moteur`'s activity card. Each card's buttons act on
// that engine: see the day's files, undo the day's entries not undone, sort
// its blocked ones again.
DessinJours dessin_jours(AutoEngine& moteur, EnterpriseWorkspace& espace);

}  // namespace quenza::enterprise
