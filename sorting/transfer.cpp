// What every transfer shares: its statuses, the temporaries' names, the
// test seams and the witness, and the removals by name in a held folder.

#include "sorting/transfer.h"
#include "sorting/transfer_detail.h"

#include "sorting/root_guard.h"

#include "platform/os.h"
#include "sorting/durable_write.h"
#include "sorting/hash_cache.h"
#include "sorting/links.h"
#include "sorting/posix_io.h"

#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quenza::sorting {

namespace {

// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// hooks behind it. It borrows the hooks held by a ScopedTransferFaults and is null outside one,
// which is why each use tests the pointer before the hook.
std::atomic<const TransferFaults*> g_faults{nullptr};

// Held only while the pointer is swapped or copied. Calls on the witness run on a shared_ptr copy,
// outside this lock.
std::mutex g_temoin_mutex;
std::shared_ptr<TemoinCreations> g_temoin;

}  // namespace

namespace transfer_detail {

const TransferFaults* faults() { return g_faults.load(std::memory_order_acquire); }

namespace {

// Identity of the folder that holds chemin. A held descriptor is asked directly, so the answer
// stays right even if the folder's path has changed; only AT_FDCWD falls back on the path. A
// failed look gives nullopt.
std::optional<IdentiteDossier> identite_de(int dirfd, const fs::path& chemin) {
    dev_t dev = 0;
    ino_t ino = 0;
    if (dirfd != AT_FDCWD) {
        if (!identite_tenue(dirfd, dev, ino)) {
            return std::nullopt;
        }
        return IdentiteDossier{static_cast<std::uint64_t>(dev), static_cast<std::uint64_t>(ino)};
    }
    // A file reached by its path: its folder as that path reaches it now.
    struct stat st {};
    const fs::path dossier = chemin.parent_path();
    // A bare name such as "a.txt" has an empty parent, which stands for the current folder.
    if (::stat(dossier.empty() ? "." : dossier.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return IdentiteDossier{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

// Without a witness nothing is looked up, so the identity costs no system call.
void temporaire_prevu(int dirfd, const fs::path& temp) {
    if (const std::shared_ptr<TemoinCreations> t = _temoin_creations()) {
        t->temporaire_prevu(temp, identite_de(dirfd, temp));
    }
}

// For a caller that already read the folder's identity; an absent identity is passed on as it is.
void temporaire_prevu(const std::optional<IdentiteDossier>& dossier, const fs::path& temp) {
    if (const std::shared_ptr<TemoinCreations> t = _temoin_creations()) {
        t->temporaire_prevu(temp, dossier);
    }
}

// Any negative descriptor gives nullopt, AT_FDCWD included: unlike identite_de, there is no path
// to fall back on.
std::optional<IdentiteDossier> identite_dossier(int dirfd) {
    dev_t dev = 0;
    ino_t ino = 0;
    if (dirfd < 0 || !identite_tenue(dirfd, dev, ino)) {
        return std::nullopt;
    }
    return IdentiteDossier{static_cast<std::uint64_t>(dev), static_cast<std::uint64_t>(ino)};
}

// Closes the entry opened by temporaire_prevu or mis_de_cote. Call it only once no file is left
// under the temporary name, otherwise a leftover would no longer be on record.
void temporaire_regle(const fs::path& temp) {
    if (const std::shared_ptr<TemoinCreations> t = _temoin_creations()) {
        t->temporaire_regle(temp);
    }
}

// Reports a copy only while its name in dirfd still leads to the very inode that was written. The
// witness gets the fresh stat, not copie, so it records the file as it is now.
void copie_posee(int dirfd, const std::string& name, const fs::path& dst, const struct stat& copie,
                 const struct stat& origine) {
    if (const std::shared_ptr<TemoinCreations> t = _temoin_creations()) {
        struct stat st {};
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == copie.st_dev &&
            st.st_ino == copie.st_ino) {
            t->copie_posee(dst, st, identite_de(dirfd, dst), origine);
        }
    }
}

// Must be called right after the failing call, since any later system call may overwrite errno.
std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Two lower-case digits per byte, high half first: 0x4f gives "4f".
std::string to_hex(const unsigned char* d, std::size_t len) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (std::size_t i = 0; i < len; ++i) {
        out.push_back(digits[d[i] >> 4]);
        out.push_back(digits[d[i] & 0x0f]);
    }
    return out;
}

// lstat does not follow links, so a dangling link counts as present. Any failure, not just a
// missing name, reads as absent.
bool entry_exists(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

FsStatus link_error() { return FsStatus::failure(FsErrorKind::Other, MSG_CHEMIN_AVEC_LIEN); }

// A taken name gets its own kind, whatever from_os would make of it, so callers can tell it from a
// real failure.
FsStatus rename_status(std::error_code ec, const fs::path& to) {
    if (ec == std::errc::file_exists) {
        return FsStatus::failure(FsErrorKind::AlreadyExists, to.string(), ec);
    }
    return FsStatus::from_os(ec, to.string());
}

// With from_dir at zero or above, the source is from_name inside that held folder and from serves
// only the hook. The target is reached by its path either way, and a name already taken there
// makes the rename fail instead of being replaced.
std::error_code checked_rename(const fs::path& from, const fs::path& to, int from_dir, const std::string& from_name) {
    if (const TransferFaults* f = faults(); f && f->before_rename) {
        f->before_rename(from, to);
    }
    if (from_dir >= 0) {
        return platform::rename_no_replace_at(from_dir, from_name, AT_FDCWD, to);
    }
    return platform::rename_no_replace(from, to);
}

// With a guard, the whole job is the guard's. Without one, links are looked for both before and
// after the folders are made.
FsStatus prepare_folder(const fs::path& folder, const RootGuard* racine) {
    if (racine) {
        return racine->make_folders(folder);
    }
    struct stat st {};
    // stat follows links, so a link to a folder gets this far too; the link check below is what
    // turns it down.
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // Already there: nothing to create, one look for a link.
        return _dossier_contient_lien(folder) ? link_error() : FsStatus::success();
    }
    fs::path existing = folder;
    // Climbs to the deepest part that exists: for /a/b/c/d with only /a/b present, it stops at
    // /a/b. The break ends the climb at the root or at the start of a relative path.
    while (!entry_exists(existing)) {
        fs::path parent = existing.parent_path();
        if (parent.empty() || parent == existing) {
            break;
        }
        existing = parent;
    }
    // Checked before anything is created, so that no folder is made on the far side of a link.
    if (_dossier_contient_lien(existing)) {
        return link_error();
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        return FsStatus::from_os(ec, folder.string());
    }
    // The first check covered only the part that existed. This one covers the full path, including
    // a link put there in the meantime.
    if (_dossier_contient_lien(folder)) {
        return link_error();
    }
    return FsStatus::success();
}

FsStatus not_found(const fs::path& p) {
    return FsStatus::failure(FsErrorKind::NotFound, p.string(),
                             std::make_error_code(std::errc::no_such_file_or_directory));
}

FsStatus already_exists(const fs::path& p) {
    return FsStatus::failure(FsErrorKind::AlreadyExists, p.string(), std::make_error_code(std::errc::file_exists));
}

// On success out holds an open descriptor on the folder, which later steps use instead of its
// path. Whatever out held before is released first, so a failure never leaves the earlier folder
// in it.
FsStatus open_copy_folder(const fs::path& folder, const RootGuard* racine, Fd& out, bool racine_du_groupe) {
    out.reset();
    if (racine) {
        FsStatus why;
        out.fd = racine->open_folder(folder, why, !racine_du_groupe, !racine_du_groupe);
        // No descriptor but a success status would let the caller carry on with -1, so it becomes
        // an error here.
        if (out.fd < 0 && why) {
            why = FsStatus::from_os(std::make_error_code(std::errc::bad_file_descriptor), folder.string());
        }
        return why;
    }
    if (FsStatus st = prepare_folder(folder, nullptr); !st) {
        return st;
    }
    // O_NOFOLLOW guards only the last component; the earlier ones were checked by prepare_folder.
    // A link in last place shows up as ELOOP or ENOTDIR, hence the link error for both.
    out.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (out.fd < 0) {
        return errno == ELOOP || errno == ENOTDIR ? link_error() : FsStatus::from_os(last_error(), folder.string());
    }
    return FsStatus::success();
}

// An early answer, before the work of copying. Success means nothing was seen under the name,
// which includes a look that failed; the rename in publish_at, which never replaces, has the final
// say.
FsStatus check_copy_target(int dirfd, const fs::path& destination) {
    const std::string name = destination.filename().native();
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return FsStatus::success();
    }
    // The second look follows the link. If it fails, the link leads nowhere and gets its own
    // message; a link to something real counts as a taken name.
    if (S_ISLNK(st.st_mode) && ::fstatat(dirfd, name.c_str(), &st, 0) != 0) {
        return FsStatus::failure(FsErrorKind::Other, MSG_DESTINATION_LIEN);
    }
    return already_exists(destination);
}

// Gives the finished temporary its final name. Both names are resolved in the one held folder and
// only the last part of each path is used, so moving that folder does not split the operation. The
// witness entry is closed only on success; after a failure the temporary still exists and must
// stay on record.
std::error_code publish_at(int dirfd, const fs::path& temp, const fs::path& target) {
    if (const TransferFaults* f = faults(); f && f->before_rename) {
        f->before_rename(temp, target);
    }
    // Plays a share that vanished: the rename is not tried and the temporary stays where it is.
    if (const TransferFaults* f = faults(); f && f->share_gone && f->share_gone(temp)) {
        return std::make_error_code(std::errc::not_connected);
    }
    std::error_code ec = platform::rename_no_replace_at(dirfd, temp.filename(), dirfd, target.filename());
    if (!ec) {
        temporaire_regle(temp);
    }
    return ec;
}

// The hook only observes; the real sync still follows and its result is returned.
std::error_code sync_copies_folder(const fs::path& folder, int dirfd) {
    if (const TransferFaults* f = faults(); f && f->folder_sync) {
        f->folder_sync(folder);
    }
    return sync_folder_fd(dirfd);
}

// The entry is closed only if the unlink worked. When it fails, or the share is played as gone,
// the leftover stays on record.
void drop_temporary(int dirfd, const fs::path& temp) {
    if (const TransferFaults* f = faults(); f && f->share_gone && f->share_gone(temp)) {
        return;
    }
    if (::unlinkat(dirfd, temp.filename().c_str(), 0) == 0) {
        temporaire_regle(temp);
    }
}

void temp_complete_seam(const fs::path& temp, const fs::path& target) {
    if (const TransferFaults* f = faults(); f && f->temp_complete) {
        f->temp_complete(temp, target);
    }
}

// "No such file" from a rename can mean the source or the target's folder. Looking at the source
// settles it: if it is gone the error names from, otherwise it names to.
FsStatus rename_failure(std::error_code ec, const fs::path& from, const fs::path& to) {
    if (ec == std::errc::no_such_file_or_directory && !entry_exists(from)) {
        return not_found(from);
    }
    return rename_status(ec, to);
}

// For a copy already under its final name whose folder was moved away: the copy is carried from
// the held folder to the one now at that path. False means there was nothing to follow, a step
// failed, or the copy still cannot be reached at its destination.
bool suivre_dossier(const RootGuard& racine, const fs::path& folder, int& dirfd, const std::string& name,
                    const fs::path& destination, dev_t dev, ino_t ino, struct stat* vu) {
    FsStatus why;
    const int ici = racine.reach_folder(folder, why);
    struct stat la {};
    struct stat vu_ici {};
    // The folder at its path is the one it is in: nothing to follow.
    if (ici < 0 || ::fstat(ici, &vu_ici) != 0 || ::fstat(dirfd, &la) != 0 ||
        (la.st_dev == vu_ici.st_dev && la.st_ino == vu_ici.st_ino) ||
        platform::rename_no_replace_at(dirfd, name, ici, name)) {
        return false;
    }
    // Updated before the last check, so that if it fails, copie_a_sa_place deletes the copy from
    // the folder it is now in. Neither the old descriptor nor the new one is closed here.
    dirfd = ici;
    return racine.reaches(destination.native(), dev, ino, vu);
}

// The counterpart of suivre_dossier for a temporary not yet published. Here dossier belongs to the
// caller: when the folder has changed, the old descriptor is closed and replaced by one the caller
// must close. On every failure dossier is left as it was.
FsStatus suivre_au_dossier_atteint(const RootGuard& racine, const fs::path& folder, int& dossier, const fs::path& temp) {
    FsStatus why;
    Fd propre;
    int ici = racine.folder_fd_now(folder.native(), why, false);
    if (ici < 0 && why) {
        // The guard keeps no more folders: one of the caller's own.
        propre.fd = racine.open_folder(folder, why, false);
        ici = propre.fd;
    }
    if (ici < 0) {
        return why ? FsStatus::from_os(std::make_error_code(std::errc::bad_file_descriptor), folder.string()) : why;
    }
    dev_t la_dev = 0;
    ino_t la_ino = 0;
    dev_t vu_dev = 0;
    ino_t vu_ino = 0;
    // Device and inode together tell whether the held folder and the one now at the path are the
    // same; paths alone could not.
    if (!identite_tenue(ici, la_dev, la_ino) || !identite_tenue(dossier, vu_dev, vu_ino)) {
        return FsStatus::from_os(last_error(), folder.string());
    }
    if (la_dev == vu_dev && la_ino == vu_ino) {
        return FsStatus::success();
    }
    // Moved since the temporary was written: it follows to the folder made
    // again there, never over a name taken there (on a share without the
    // flag too).
    if (propre.fd < 0 && (propre.fd = ::fcntl(ici, F_DUPFD_CLOEXEC, 0)) < 0) {
        return FsStatus::from_os(last_error(), folder.string());
    }
    const std::string nom = temp.filename().native();
    // Written down in its new folder before it goes there.
    temporaire_prevu(propre.fd, temp);
    // Runs before the old descriptor is closed, because the source name is resolved through it. A
    // failure leaves the temporary in its old folder with dossier still open on it.
    if (std::error_code rec = platform::rename_no_replace_at(dossier, nom, propre.fd, nom)) {
        return FsStatus::from_os(rec, temp.string());
    }
    ::close(dossier);
    // Leaving -1 behind hands over ownership, so propre does not also close the descriptor the
    // caller now holds.
    dossier = std::exchange(propre.fd, -1);
    return FsStatus::success();
}

// Confirms that the published copy can be reached at dst, following a moved folder if need be.
// Failing both, the copy is deleted by identity and the caller is told the folder moved; the
// result of that deletion does not change the answer.
FsStatus copie_a_sa_place(const RootGuard& racine, const fs::path& folder, int& dirfd, const std::string& name,
                          const fs::path& dst, dev_t dev, ino_t ino, struct stat* vu) {
    if (racine.reaches(dst.native(), dev, ino, vu) || suivre_dossier(racine, folder, dirfd, name, dst, dev, ino, vu)) {
        return FsStatus::success();
    }
    (void)delete_if_same(dirfd, fs::path(name), dst, dev, ino);
    return FsStatus::failure(FsErrorKind::Other, std::string(MSG_DOSSIER_DEPLACE) + " " + dst.string());
}

// Deletes a file only if it is the one expected. It is first renamed to a random hidden name, then
// checked there, then unlinked: checking under the public name would leave time for another file
// to take that name before the unlink. A file that fails the check is put back.
FsStatus delete_if_same(int dir, const fs::path& name, const fs::path& chemin, dev_t dev, ino_t ino,
                        const SignatureSource* attendue) {
    // cote is the full path the witness and the hook get; aside is the same name as dir needs it,
    // so a bare file name unless dir is AT_FDCWD.
    const fs::path cote = temp_path_for(chemin);
    const fs::path aside = dir == AT_FDCWD ? cote : cote.filename();
    // Written down before it takes the name: a kill before the unlink
    // leaves a whole hidden file the next start must know as its own.
    if (const std::shared_ptr<TemoinCreations> t = _temoin_creations()) {
        SignatureSource vu;
        vu.dev = static_cast<std::uint64_t>(dev);
        vu.ino = static_cast<std::uint64_t>(ino);
        // Size and time are filled in only when a signature was given; the last argument of
        // mis_de_cote tells the witness whether they count.
        if (attendue) {
            vu.size = attendue->size;
            vu.mtime_ns = attendue->mtime_ns;
        }
        t->mis_de_cote(cote, name.filename().native(), identite_de(dir, chemin), vu, attendue != nullptr);
    }
    // Nothing was moved, so no hidden file exists and the entry just written is closed again.
    if (std::error_code ec = platform::rename_no_replace_at(dir, name, dir, aside)) {
        temporaire_regle(cote);
        return FsStatus::from_os(ec, chemin.string());
    }
    if (const TransferFaults* f = faults(); f && f->set_aside) {
        f->set_aside(cote);
    }
    struct stat st {};
    if (::fstatat(dir, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_dev != dev ||
        st.st_ino != ino || (attendue && SignatureSource::de_stat(st) != *attendue)) {
        // The return never replaces either. If another file has taken the name meanwhile, this one
        // stays under its hidden name, its entry stays open and the rename's error goes into the
        // status.
        const std::error_code back = platform::rename_no_replace_at(dir, aside, dir, name);
        if (!back) {
            temporaire_regle(cote);
        }
        return FsStatus::failure(FsErrorKind::SourceChanged, std::string(MSG_SOURCE_CHANGEE) + " " + chemin.string(),
                                 back);
    }
    // No chmod-and-retry: on POSIX the right to delete a file belongs to its
    // folder.
    if (::unlinkat(dir, aside.c_str(), 0) != 0) {
        // Kept before the rename back, which could overwrite errno.
        const std::error_code ec = last_error();
        if (!platform::rename_no_replace_at(dir, aside, dir, name)) {
            temporaire_regle(cote);
        }
        return FsStatus::from_os(ec, chemin.string());
    }
    temporaire_regle(cote);
    return FsStatus::success();
}

}  // namespace transfer_detail

using namespace transfer_detail;

// Gives a dot, the start of the name and the marker: "photo.jpg" becomes ".photo.jpg.QUENZA-copy-"
// when the whole name fits the limit.
std::string temp_name_start(const fs::path& destination) {
    // Only the start of the name: the temporary must fit wherever the name
    // itself fits, however long it is. The cut never splits a UTF-8
    // sequence, so the start stays readable to whoever finds a leftover.
    const std::string full = destination.filename().native();
    std::size_t keep = std::min(full.size(), TEMP_NAME_PREFIX_MAX);
    // full[keep] is the first byte left out. While it is a continuation byte, the cut steps back:
    // "é" is C3 A9, so a cut that falls on A9 moves back one and drops C3 as well.
    while (keep > 0 && keep < full.size() && (static_cast<unsigned char>(full[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    std::string name(".");
    name.append(full, 0, keep).append(".QUENZA-copy-");
    return name;
}

// The name lies in the destination's own folder, so the final rename needs no move between
// folders. Only a name is made; no file is created.
fs::path temp_path_for(const fs::path& destination) {
    unsigned char b[16];
    // If OpenSSL has no random bytes to give, the system's random device fills all sixteen.
    if (RAND_bytes(b, sizeof b) != 1) {
        std::random_device rd;
        for (auto& x : b) {
            x = static_cast<unsigned char>(rd());
        }
    }
    // Sets the version 4 and variant bits of a UUID: AB becomes 4B in byte 6, FF becomes BF in
    // byte 8. The 32 digits are written without dashes.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    std::string name = temp_name_start(destination);
    name.append(to_hex(b, sizeof b)).append(".tmp");
    return destination.parent_path() / name;
}

// Any doubt reads as "not the same volume": an empty absolute path, different root names or an
// exception all give false.
bool _meme_volume(const fs::path& a, const fs::path& b) {
    try {
        fs::path pa = chemin_absolu(a);
        fs::path pb = chemin_absolu(b);
        if (pa.empty() || pb.empty() || pa.root_name() != pb.root_name()) {
            return false;
        }
        return platform::same_volume(pa, pb);
    } catch (...) {
        return false;
    }
}

bool _erreur_autre_disque(const std::error_code& ec) { return ec == std::errc::cross_device_link; }

// A held descriptor is synced directly; a negative one means going by the path. The hook runs once
// either way, since sync_copies_folder calls it itself.
std::error_code _synchroniser_dossier_copies(const fs::path& dossier, int fd) {
    if (fd >= 0) {
        return sync_copies_folder(dossier, fd);
    }
    if (const TransferFaults* f = faults(); f && f->folder_sync) {
        f->folder_sync(dossier);
    }
    return sync_folder(dossier);
}

// Compares the full signature under the file's own name and unlinks it there, with no set-aside
// step and no witness entry, unlike delete_if_same.
FsStatus _retirer_copie_dans(int dossier, const fs::path& chemin, const SignatureSource& vu) {
    const fs::path name = chemin.filename();
    struct stat st {};
    if (::fstatat(dossier, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return FsStatus::from_os(last_error(), chemin.string());
    }
    if (!S_ISREG(st.st_mode) || SignatureSource::de_stat(st) != vu) {
        return FsStatus::failure(FsErrorKind::SourceChanged, std::string(MSG_SOURCE_CHANGEE) + " " + chemin.string());
    }
    if (::unlinkat(dossier, name.c_str(), 0) != 0) {
        return FsStatus::from_os(last_error(), chemin.string());
    }
    return FsStatus::success();
}

namespace {

// Opens the parent once so that the rename, the check and the unlink all act in the same folder.
// If that folder is missing, the file is reported as not found.
FsStatus supprimer_si_meme(const fs::path& chemin, dev_t dev, ino_t ino, const SignatureSource* attendue) {
    const fs::path folder = chemin.parent_path();
    Fd dir;
    dir.fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? not_found(chemin) : FsStatus::from_os(last_error(), chemin.string());
    }
    return delete_if_same(dir.fd, chemin.filename(), chemin, dev, ino, attendue);
}

}  // namespace

// Device and inode alone decide, so a file rewritten in place is still deleted.
FsStatus _supprimer_si_meme_fichier(const fs::path& chemin, std::uint64_t dev, std::uint64_t ino) {
    return supprimer_si_meme(chemin, static_cast<dev_t>(dev), static_cast<ino_t>(ino), nullptr);
}

// The full signature must match too, so a file changed in place since vu was taken is put back and
// reported as changed.
FsStatus _supprimer_si_meme_fichier(const fs::path& chemin, const SignatureSource& vu) {
    return supprimer_si_meme(chemin, static_cast<dev_t>(vu.dev), static_cast<ino_t>(vu.ino), &vu);
}

FsStatus _supprimer_si_meme_fichier(const fs::path& chemin, const struct ::stat& vu) {
    return _supprimer_si_meme_fichier(chemin, SignatureSource::de_stat(vu));
}

// With signature false, only the device and inode in vu are used; its size and time are ignored.
FsStatus _supprimer_si_meme_fichier_dans(int dossier, const std::string& nom, const fs::path& chemin,
                                         const SignatureSource& vu, bool signature) {
    return delete_if_same(dossier, fs::path(nom), chemin, static_cast<dev_t>(vu.dev), static_cast<ino_t>(vu.ino),
                          signature ? &vu : nullptr);
}

// The guard opens the parent and fills nom with the last part. O_PATH is enough, because the
// descriptor only serves as a base for names and is never read.
FsStatus _supprimer_si_meme_fichier(const RootGuard& racine, const fs::path& chemin, const SignatureSource& vu) {
    std::string nom;
    Fd dir;
    dir.fd = racine.open_parent_beneath(chemin.native(), nom, O_PATH);
    if (dir.fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
            return FsStatus::failure(FsErrorKind::Other, MSG_CHEMIN_AVEC_LIEN, last_error());
        }
        return errno == ENOENT ? not_found(chemin) : FsStatus::from_os(last_error(), chemin.string());
    }
    return delete_if_same(dir.fd, fs::path(nom), chemin, static_cast<dev_t>(vu.dev), static_cast<ino_t>(vu.ino), &vu);
}

// Deletes by path with no identity check, so the caller must already be sure of the source. An
// error from the hook stands in for the unlink, and the file then stays.
FsStatus _supprimer_source_apres_copie(const fs::path& source) {
    std::error_code ec;
    if (const TransferFaults* f = faults(); f && f->delete_source) {
        ec = f->delete_source(source);
    }
    // No chmod-and-retry here: on POSIX the right to delete a file belongs to
    // its folder, and making the file world-writable would change nothing
    // but expose it.
    if (!ec && ::unlink(source.c_str()) != 0) {
        ec = last_error();
    }
    if (ec) {
        return FsStatus::from_os(ec, source.string());
    }
    return FsStatus::success();
}

// When the source has no creation time to give, the destination keeps its own. Nothing is reported
// either way.
void _conserver_date_creation(int source, int destination) {
    try {
        if (auto ns = platform::creation_time_ns(source)) {
            platform::set_creation_time_ns(destination, *ns);
        }
    } catch (...) {
        // Keeping the creation time is a courtesy; it never fails a copy.
    }
}

// Returns the witness that was in place so the caller can put it back. It also means the old one
// is not destroyed while the lock is held.
std::shared_ptr<TemoinCreations> _set_temoin_creations(std::shared_ptr<TemoinCreations> temoin) {
    std::lock_guard<std::mutex> lock(g_temoin_mutex);
    std::swap(g_temoin, temoin);
    return temoin;
}

// The copy shares ownership, so a witness replaced by another thread stays alive until the call
// using it ends.
std::shared_ptr<TemoinCreations> _temoin_creations() {
    std::lock_guard<std::mutex> lock(g_temoin_mutex);
    return g_temoin;
}

// The global points into this object, so it must stay in place and outlive every transfer that may
// use the hooks.
ScopedTransferFaults::ScopedTransferFaults(TransferFaults faults) : faults_(std::move(faults)) {
    g_faults.store(&faults_, std::memory_order_release);
}

// Goes back to null, not to an earlier scope's hooks, so one scope is in force at a time.
ScopedTransferFaults::~ScopedTransferFaults() { g_faults.store(nullptr, std::memory_order_release); }

}  // namespace quenza::sorting
