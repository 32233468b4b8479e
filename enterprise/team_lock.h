#pragma once

// The save lock "plan_equipe.lock" of a team folder: the one mutual
// exclusion between stations, which share nothing but files.
//
// A lock is created exclusively and remembered by its identity (device,
// inode, times), so that a station only ever counts as holding, and only
// ever removes, its own lock. A lock older than 30 s belongs to a save that
// died; it is broken by renaming it to a name of this station's own, which
// only one station can do for a given file, and kept broken only when the
// file moved is the one measured as stale. A lock taken away from its
// holder is never put back: a holder that finds its lock gone (a save that
// outlived 30 s, a clock far ahead on another station) reports failure
// instead of success, so two stations never both succeed on one revision.
//
// Safe on any thread; no state of its own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace quenza::enterprise {

namespace fs = std::filesystem;

// A lock strictly older than this, by this computer's clock against the
// lock file's modification time, is abandoned.
inline constexpr std::chrono::seconds AGE_VERROU_ABANDONNE{30};

// Who holds a lock: the file as this station created it.
struct VerrouEquipe {
    fs::path chemin;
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

// At most two tries, no pause: an exclusive create; on an existing lock
// older than 30 s, the break described above and one more try.
// `maintenant`: this computer's clock (injected by tests).
PriseVerrou _equipe_prendre_verrou(const fs::path& chemin, const std::string& poste, const std::string& t,
                                   std::chrono::system_clock::time_point maintenant);

// The file at the lock's path is still the one this station created.
bool verrou_toujours_tenu(const VerrouEquipe& v);

// Removes the lock when it is still this station's own; someone else's
// lock is left alone.
void liberer_verrou(const VerrouEquipe& v);

}  // namespace quenza::enterprise
