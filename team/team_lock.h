#pragma once

// The save lock "plan_equipe.lock" of a team folder: the one mutual
// exclusion between stations, which share nothing but files.
//
// A lock is created exclusively and remembered by its identity (device,
// inode, times), so that a station only ever counts as holding, and only
// ever removes, its own lock. A lock whose time is more than 30 s away from
// this computer's clock, behind or ahead, belongs to a save that died (or a
// clock set wrong); it is broken by renaming it to a name of this station's
// own, which only one station can do for a given file, and kept broken only
// when the file moved is the one measured as stale. A folder, a link or any
// other non-file at the lock's name is moved aside the same way and the
// save goes on. A lock taken away from its holder is never put back: a
// holder that finds its lock gone (a save that outlived 30 s, a clock far
// ahead on another station) reports failure instead of success, so two
// stations never both succeed on one revision.
//
// On a network share the client's cache may still show a lock another
// computer has released, and a refused exclusive create may come back as
// EPERM: a taken lock is confirmed by opening it (which reaches the
// server), and read-only is said only when no file at all can be made in
// the team folder. A busy lock is tried again for a short while before the
// save says busy.
//
// Everything is relative to the team folder's descriptor. Safe on any
// thread; no state of its own.

#include "team/team_files.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace quenza::team {

namespace fs = std::filesystem;

// A lock whose modification time is more than this away from this
// computer's clock is abandoned.
inline constexpr std::chrono::seconds AGE_VERROU_ABANDONNE{30};
// How long a save keeps trying a lock another save holds.
inline constexpr std::chrono::milliseconds ATTENTE_VERROU{1500};

// Who holds a lock: the file as this station created it, in its folder.
struct VerrouEquipe {
    DossierEquipe dossier;
    std::string nom;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
};

enum class IssueVerrou {
    Pris,
    Occupe,        // another save holds it, or it could not be taken
    LectureSeule,  // this account may not create files there
    HorsLigne,     // the team folder went away
};

struct PriseVerrou {
    IssueVerrou issue = IssueVerrou::Occupe;
    VerrouEquipe verrou;
    // Why, for the error log, when not taken.
    std::string raison;
};

// The lock's content: {"poste": "<computer>", "t": "<local time>"} on one
// line, ", " and ": " between items, non-ASCII as \u escapes, no newline.
std::string contenu_verrou(const std::string& poste, const std::string& t);

// Takes "plan_equipe.lock" in the team folder `equipe`, trying for at most
// `attente` while another save holds it; with no wait at all, a live lock
// is busy at once, while one abandoned, gone or not a file is still dealt
// with and taken. `maintenant`: this computer's clock at the start
// (injected by tests).
PriseVerrou _equipe_prendre_verrou(const DossierEquipe& equipe, const std::string& poste, const std::string& t,
                                   std::chrono::system_clock::time_point maintenant,
                                   std::chrono::milliseconds attente = ATTENTE_VERROU);
// The same for a lock file at `chemin`, its folder opened first.
PriseVerrou _equipe_prendre_verrou(const fs::path& chemin, const std::string& poste, const std::string& t,
                                   std::chrono::system_clock::time_point maintenant,
                                   std::chrono::milliseconds attente = ATTENTE_VERROU);

// The file at the lock's name is still the one this station created.
bool verrou_toujours_tenu(const VerrouEquipe& v);

// Removes the lock when it is still this station's own; someone else's
// lock is left alone.
void liberer_verrou(const VerrouEquipe& v);

}  // namespace quenza::team
