#pragma once

// The steps the transfer's files share: the test seams and the witness,
// descriptors closed on leaving, the folder a copy goes into held open, the
// no-replace renames and removals by name in a held folder, and the one
// step that writes a copy's temporary. Not for callers outside the
// transfer.

#include "sorting/transfer.h"

#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace quenza::sorting::transfer_detail {

// The fault seam in force, if any.
const TransferFaults* faults();
// Tells the witness, if any, of a temporary about to be made in the folder
// open as `dirfd`.
void temporaire_prevu(int dirfd, const fs::path& temp);
// The same for a folder whose identity the caller took (none: it could not
// be told).
void temporaire_prevu(const std::optional<IdentiteDossier>& dossier, const fs::path& temp);
// The device and inode of the folder open as `dirfd`.
std::optional<IdentiteDossier> identite_dossier(int dirfd);
// Tells the witness, if any, of a temporary gone by the transfer's own
// hand (renamed onto its target or removed).
void temporaire_regle(const fs::path& temp);
// `name` in the folder open as `dirfd` is the copy `copie` judged, renamed
// there just now from the file `origine`: the witness, if any, is told of
// it.
void copie_posee(int dirfd, const std::string& name, const fs::path& dst, const struct stat& copie,
                 const struct stat& origine);
void temp_complete_seam(const fs::path& temp, const fs::path& target);

std::error_code last_error();

// A descriptor closed when it goes.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    int reset() {
        int r = 0;
        if (fd >= 0) {
            r = ::close(fd);
            fd = -1;
        }
        return r;
    }
};

std::string to_hex(const unsigned char* d, std::size_t len);
// Present in any form, a dangling link included.
bool entry_exists(const fs::path& p);

FsStatus link_error();
FsStatus not_found(const fs::path& p);
FsStatus already_exists(const fs::path& p);
FsStatus rename_status(std::error_code ec, const fs::path& to);
// The error of a failed rename of `from` onto `to`. A source that vanished
// meanwhile is named itself: the destination was never the missing one.
FsStatus rename_failure(std::error_code ec, const fs::path& from, const fs::path& to);

// A source opened in a folder held (`from_dir` not -1) goes from that
// folder by its name alone.
std::error_code checked_rename(const fs::path& from, const fs::path& to, int from_dir = -1,
                               const std::string& from_name = {});

// Creates the destination folder and its missing parents, but refuses a
// path that goes through a link before creating anything: the deepest
// existing level is tested first, the finished folder again afterwards.
FsStatus prepare_folder(const fs::path& folder, const RootGuard* racine);
// The folder a copy goes into, open, for `out`: the copy's temporary is
// made, written, read back, renamed and removed there by its name alone,
// never by the path again, so that a link put since in the folder's place,
// or in a folder's above it, never takes the copy elsewhere. Through the
// held root when one is given (its descriptor, once the root is looked
// at); else made by the path, then opened without following a link. With
// `racine_du_groupe`, a folder held is handed over with no look at the
// root nor at whether it was removed: the caller looks at the root once
// for the group, and makes its temporary by the folder's path beneath the
// root, where the folder is now.
FsStatus open_copy_folder(const fs::path& folder, const RootGuard* racine, Fd& out, bool racine_du_groupe = false);
// A copy's target in its open folder: absent, or already there. A link
// there is refused when it leads nowhere; one to an entry is that entry.
FsStatus check_copy_target(int dirfd, const fs::path& destination);
// The no-replace rename of a temporary onto its target, both in the folder
// open as `dirfd`.
std::error_code publish_at(int dirfd, const fs::path& temp, const fs::path& target);
// fsync of a folder open as `dirfd` that a copy was renamed into.
std::error_code sync_copies_folder(const fs::path& folder, int dirfd);
// Removes a temporary that will not be published, by its name in its
// folder.
void drop_temporary(int dirfd, const fs::path& temp);

// The entry `name` of the folder held as `dirfd`, the file `dev`/`ino`,
// whose path from the root no longer reaches it (the folder was renamed
// meanwhile, within the root or out of it): it goes on by its name to the
// folder `folder`'s path reaches now, made again there. True once its path
// reaches it; `dirfd` is then, and on a failure after it left, the folder
// it is in.
bool suivre_dossier(const RootGuard& racine, const fs::path& folder, int& dirfd, const std::string& name,
                    const fs::path& destination, dev_t dev, ino_t ino, struct stat* vu);
// Right before the temporary `temp`, in the folder open as `dossier` (a
// descriptor of the caller's own), takes its name: the folder `folder`'s
// path reaches now below `racine`, beneath it with no link at any level, is
// that one, or the temporary follows to it (`dossier` is then a descriptor
// of that folder, the old one closed). A failure when no folder is so
// reached (a link at a folder's name on the way, even to the very folder
// the temporary is in): the temporary stays where it is, for its caller to
// drop.
FsStatus suivre_au_dossier_atteint(const RootGuard& racine, const fs::path& folder, int& dossier, const fs::path& temp);
// A copy just renamed as `name` into the folder held as `dirfd` is where
// its path from `racine` says, or follows a folder moved meanwhile to the
// one made again there (`dirfd` is then that one); else it goes, and the
// source is untouched. Its status as that look found it in `vu`.
FsStatus copie_a_sa_place(const RootGuard& racine, const fs::path& folder, int& dirfd, const std::string& name,
                          const fs::path& dst, dev_t dev, ino_t ino, struct stat* vu = nullptr);
// Deletes the entry `name` of the folder `dir` (AT_FDCWD: `name` is the
// path) only when it is the file `dev`/`ino`. A check of the name followed
// by its deletion would let another entry take the name in between, so the
// name is first moved aside to a temporary beside it in one step: whatever
// held it then is what is judged, deleted when it is that file and put back
// otherwise. `chemin` names the entry in messages. With `attendue`, the
// file must also still have that size and time. The name it takes aside is
// written down first, as every temporary's is.
FsStatus delete_if_same(int dir, const fs::path& name, const fs::path& chemin, dev_t dev, ino_t ino,
                        const SignatureSource* attendue = nullptr);

// Both ends of a copy made absolute and its source opened once; the
// destination must name a file.
FsStatus ouvrir_copie(const fs::path& source, const fs::path& destination, const SignatureSource* attendue,
                      SourceOuverte& ouverte, fs::path& dst);
// Writes the bytes of the open `source` into the fresh temporary `temp`,
// made by its name in the folder open as `dossier`, with the source's times
// and permission bits; forced to the disk with `forcer`, else its
// writeback only started (for its caller to force with others). The open
// temporary is handed over in `garder`, readable (for the check of what
// was written), for its caller to close. `source_digest` receives the
// SHA-256 of the bytes read from the source, so that a move can check its
// copy without reading the source twice. On any failure the temporary is
// gone.
// Below a held root (`racine`) the temporary is made by its path, beneath
// the root with no link at any level: never in a folder that no longer lies
// where its path says, whatever `dossier` holds. When it is made elsewhere
// than in `dossier` (the folder moved or made again since it was opened),
// `dossier` becomes the folder it was made in. `dossier_id`, when given,
// receives the identity of the folder it is in.
FsStatus write_temporary(const SourceOuverte& source, Fd& dossier, const fs::path& temp, const Checkpoint& checkpoint,
                         std::string* source_digest, bool forcer, Fd& garder, const RootGuard* racine,
                         std::optional<IdentiteDossier>* dossier_id = nullptr);

// A copy written to its temporary: the folder it was made in, its name
// and its open descriptor.
struct CopieEcrite {
    Fd dossier;
    fs::path temporaire;
    Fd ecrite;
    // The folder's device and inode, when they could be told.
    std::optional<IdentiteDossier> dossier_id;
};
// The copy's writing step, the same for a lone copy and a group's: the
// destination's folder opened (made when missing), the target looked at
// first with `voir_cible`, then the source's bytes written to a fresh
// temporary there (see write_temporary for `source_digest` and `forcer`).
FsStatus ecrire_copie(const SourceOuverte& source, const fs::path& dst, const Checkpoint& checkpoint,
                      const RootGuard* racine, bool voir_cible, std::string* source_digest, bool forcer,
                      CopieEcrite& out, bool racine_du_groupe = false);

// A copy of a move read back holds the file moved: its SHA-256 is
// `reference`, and the source's name `src` still holds the file copied,
// unchanged since it was opened. Otherwise the copy is to be dropped; the
// file itself is untouched wherever it now is.
FsStatus copie_verifiee(const std::optional<std::string>& hash_copie, const std::string& reference,
                        const SourceOuverte& lue, const fs::path& src);
// The end of a move to another volume, once its copy's name is on the
// disk: the source goes while it is the file copied. Another program wrote
// into the source since it was copied: the source keeps those bytes and the
// copy (`copie`, named `name` in `dirfd`), now behind them, goes again.
// Another file at its name: both stay, as when a deletion fails.
FsStatus remove_moved_source(const SourceOuverte& lue, const fs::path& src, int dirfd, const fs::path& name,
                             const fs::path& dst, const struct stat& copie);

}  // namespace quenza::sorting::transfer_detail
