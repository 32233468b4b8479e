#pragma once

// File work inside a shared team folder. Anyone with write access to the
// share can put anything there: a link to one of this user's files, a FIFO
// that blocks a reader for ever, a sparse file of many gigabytes, a folder
// where a file belongs. So every read here looks before it opens (regular
// files only, never through a link, a size cap), every write goes through
// the durable writer (unpredictable temporary opened O_EXCL|O_NOFOLLOW,
// never through a link), and the team folder and its sub-folders must be
// real folders, not links.
//
// No state; safe on any thread. Failures come back as values with the
// errno class that tells the user what happened: out of reach, refused
// (a read-only share), or something in the way.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <sys/stat.h>

#include "platform/json.h"

namespace quenza::team {

namespace fs = std::filesystem;

inline constexpr std::string_view DOSSIER_EQUIPE = "QUENZA_Equipe";
inline constexpr std::string_view FICHIER_PLAN_EQUIPE = "plan_equipe.json";
inline constexpr std::string_view FICHIER_VERROU_EQUIPE = "plan_equipe.lock";
inline constexpr std::string_view DOSSIER_VERSIONS = "versions";
inline constexpr std::string_view DOSSIER_POSTES = "postes";

// A plan holds at most a hundred short rules: a plan file beyond 1 MiB is
// not one. A presence record is a few lines.
inline constexpr std::size_t PLAN_EQUIPE_MAX_OCTETS = 1024 * 1024;
inline constexpr std::size_t POSTE_MAX_OCTETS = 16 * 1024;

// How an error of the file system reads for the user.
enum class ClasseErreur {
    Absent,       // nothing there (ENOENT)
    HorsLigne,    // the share or the network went away (EIO, ETIMEDOUT, ESTALE...)
    LectureSeule, // this account may not write there (EACCES, EPERM, EROFS)
    Obstacle,     // something that is not a folder stands where one belongs
                  // (ENOTDIR, a link): the share answers, it is no outage
    Autre,
};
ClasseErreur classer(const std::error_code& ec);

// What reading a file of the share met.
enum class IssueFichier {
    Lu,         // the bytes are in `octets`
    Absent,     // nothing at the path
    HorsLigne,  // the share could not be reached
    Refuse,     // something is there but it is not a readable small file
};

struct FichierLu {
    IssueFichier issue = IssueFichier::Absent;
    std::string octets;
    // Why, for the error log, when not read.
    std::string raison;
    // The file's access and modification times, kept by a version copy.
    std::int64_t atime_ns = 0;
    std::int64_t mtime_ns = 0;
};

// A folder of the share held open: every create, rename and unlink in it
// goes through this descriptor, so a folder swapped for a link after it was
// opened changes nothing of where the work lands. Move-only; closed on
// destruction. `chemin` is for messages and the test seam only.
class DossierEquipe {
public:
    DossierEquipe() = default;
    DossierEquipe(int fd, fs::path chemin) : fd_(fd), chemin_(std::move(chemin)) {}
    ~DossierEquipe();
    DossierEquipe(DossierEquipe&& o) noexcept;
    DossierEquipe& operator=(DossierEquipe&& o) noexcept;
    DossierEquipe(const DossierEquipe&) = delete;
    DossierEquipe& operator=(const DossierEquipe&) = delete;

    int fd() const { return fd_; }
    const fs::path& chemin() const { return chemin_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    fs::path chemin_;
};

// The shared folder chosen by the user, opened as a folder (it may itself
// be a link or a mount point: the user chose it).
std::error_code ouvrir_dossier_partage(const fs::path& dossier, DossierEquipe& out);
// The entry `nom` of `parent` opened as a real folder, never through a
// link (O_DIRECTORY|O_NOFOLLOW); with `creer`, made first when missing.
// errc::too_many_symbolic_link_levels for a link, errc::not_a_directory
// for anything else, errc::no_such_file_or_directory when absent.
std::error_code ouvrir_sous_dossier(const DossierEquipe& parent, std::string_view nom, bool creer,
                                    DossierEquipe& out);

// Whatever stands at `nom` of `d` that is not a real folder (a file, a
// FIFO, a link, a sparse file...) moved aside, as found, to a name of its
// own, `nom` + ".endommage." + pid + "." + random, so that the folder can
// be made again. Nothing is deleted; a real folder found there meanwhile
// stays (or is put back). No error when nothing stands there any more.
std::error_code ecarter_obstacle(const DossierEquipe& d, std::string_view nom);

// The entry `nom` of `d` itself (a link is not followed).
std::error_code etat_entree(const DossierEquipe& d, std::string_view nom, struct ::stat& st);

// Reads the whole file `nom` of `d`, at most `max` bytes. Refused without
// opening: a link, a FIFO, a device, a socket, a folder, a file larger than
// `max`. Opened without following a link and without blocking, and checked
// again on the open descriptor, so a file swapped between the look and the
// open is refused too.
// A network client keeps a file's size while it caches its attributes
// (sshfs some 20 s), and a plain read stops there: a file another computer
// has just made longer would come back cut. So the file is read with
// O_DIRECT, which goes to the server, into an aligned buffer up to the end
// of the file (never up to the size the look gave); a plain read only where
// the file system refuses O_DIRECT.
FichierLu lire_fichier_dans(const DossierEquipe& d, std::string_view nom, std::size_t max);

// A JSON document read strictly: valid UTF-8, no byte-order mark in front
// (other tools would read it differently), nothing after the value.
std::optional<Json> json_strict(std::string_view octets);

// Replaces the file `nom` of `d` in one step: a temporary of an
// unpredictable name beside it (O_CREAT|O_EXCL|O_NOFOLLOW), synced, renamed
// over it, the folder synced. A link, a folder or a special file at `nom`
// is refused (the link itself would only be replaced, but it is not ours).
std::error_code ecrire_fichier_dans(const DossierEquipe& d, std::string_view nom, std::string_view octets);

// What `remplacer_fichier_dans` found at the name.
enum class IssueRemplacement {
    Fait,
    Autre,   // another file than the one read stands there: left as it is
    Erreur,
};

// Puts `octets` at `nom` of `d` in place of the file `lu` was read from
// (what stands there still holds the bytes read), or where nothing stands
// when `lu` is null, and nowhere else: whatever another station put there
// meanwhile stays (the file system swaps the two in one step and the swap
// is undone when what came out is not what was read). `encore` is asked
// first; false ends the call with `Autre` and nothing changed. Where the
// file system cannot swap, the name is checked and then replaced.
IssueRemplacement remplacer_fichier_dans(const DossierEquipe& d, std::string_view nom, std::string_view octets,
                                         const FichierLu* lu, const std::function<bool()>& encore,
                                         std::error_code& ec);

// A new file `nom` of `d` that must not exist yet (O_CREAT|O_EXCL|
// O_NOFOLLOW), with the given times when non-zero, synced;
// errc::file_exists when the name is taken. On any failure the file this
// call created is removed again.
std::error_code creer_fichier_exclusif(const DossierEquipe& d, std::string_view nom, std::string_view octets,
                                       std::int64_t atime_ns = 0, std::int64_t mtime_ns = 0);

// Removes the entry `nom` of `d` (a file or a link itself, never what a
// link points at, never a folder).
std::error_code supprimer_entree(const DossierEquipe& d, std::string_view nom);

// Removes the entry `nom` of `d` only while it is the file `est_le_sien`
// accepts (its status, a link not followed). Another station may put its
// own file at the name between a look and a removal, so what stands there
// is moved first to a name of this station's own (`suffixe` after it) and
// judged there, where no one else can put anything, then removed; anything
// else goes back, or, when the name is taken again meanwhile, stays aside
// as found. The move changes the entry's ctime only. True when removed.
bool retirer_si_le_sien(const DossierEquipe& d, std::string_view nom, std::string_view suffixe,
                        const std::function<bool(const struct ::stat&)>& est_le_sien);

// A name no one else can choose, for `base` + "." + pid + "." + random.
std::string nom_unique(std::string_view base);

// Fault seam for tests. The CI runs as root, where permissions refuse
// nothing: a test makes a step fail as a read-only share, or an unplugged
// one, would. Off unless a ScopedFauteEquipe is alive.
enum class EtapeEquipe {
    Lire,         // any read of a file of the share
    Dossier,      // making or checking a folder of the share
    Verrou,       // creating the save lock, or the file that tells a
                  // read-only share from a refused lock
    VerrouLu,     // opening the lock to confirm it is there
    Copie,        // creating a version copy
    Ecrire,       // replacing a file of the share
    Supprimer,    // removing a file of the share
};
using FauteEquipe = std::function<std::error_code(EtapeEquipe etape, const fs::path& chemin)>;

class ScopedFauteEquipe {
public:
    explicit ScopedFauteEquipe(FauteEquipe faute);
    ~ScopedFauteEquipe();
    ScopedFauteEquipe(const ScopedFauteEquipe&) = delete;
    ScopedFauteEquipe& operator=(const ScopedFauteEquipe&) = delete;

private:
    FauteEquipe faute_;
};

// The seam's answer for a step (none when no seam is alive).
std::error_code faute_injectee(EtapeEquipe etape, const fs::path& chemin);

// Fault seam of a network client's attribute cache: the size at which a
// read of `chemin` stops (`direct`: the read bypasses the client's cache);
// none reads to the end. Off unless a ScopedTailleEnCache is alive.
using TailleEnCache = std::function<std::optional<std::size_t>(const fs::path& chemin, bool direct)>;

class ScopedTailleEnCache {
public:
    explicit ScopedTailleEnCache(TailleEnCache taille);
    ~ScopedTailleEnCache();
    ScopedTailleEnCache(const ScopedTailleEnCache&) = delete;
    ScopedTailleEnCache& operator=(const ScopedTailleEnCache&) = delete;

private:
    TailleEnCache taille_;
};

}  // namespace quenza::team
