#include "sorting/transfer.h"

#include "sorting/root_guard.h"

#include "platform/os.h"
#include "sorting/durable_write.h"
#include "sorting/hash_cache.h"
#include "sorting/links.h"
#include "sorting/posix_io.h"

#include <openssl/evp.h>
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
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace quenza::sorting {

namespace {

std::atomic<const TransferFaults*> g_faults{nullptr};

const TransferFaults* faults() { return g_faults.load(std::memory_order_acquire); }

std::mutex g_temoin_mutex;
std::shared_ptr<TemoinCreations> g_temoin;

void temporaire_prevu(const fs::path& temp) {
    if (const std::shared_ptr<TemoinCreations> t = _temoin_creations()) {
        t->temporaire_prevu(temp);
    }
}

// `name` in the folder open as `dirfd` is the copy `copie` judged, renamed
// there just now.
void copie_posee(int dirfd, const std::string& name, const fs::path& dst, const struct stat& copie) {
    if (const std::shared_ptr<TemoinCreations> t = _temoin_creations()) {
        struct stat st {};
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == copie.st_dev &&
            st.st_ino == copie.st_ino) {
            t->copie_posee(dst, st);
        }
    }
}

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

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

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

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

// Present in any form, a dangling link included.
bool entry_exists(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

std::error_code write_all(int fd, const unsigned char* p, std::size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, p, len);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        p += n;
        len -= static_cast<std::size_t>(n);
    }
    return {};
}

FsStatus link_error() { return FsStatus::failure(FsErrorKind::Other, MSG_CHEMIN_AVEC_LIEN); }

FsStatus rename_status(std::error_code ec, const fs::path& to) {
    if (ec == std::errc::file_exists) {
        return FsStatus::failure(FsErrorKind::AlreadyExists, to.string(), ec);
    }
    return FsStatus::from_os(ec, to.string());
}

// A source opened in a folder held (`from_dir` not -1) goes from that
// folder by its name alone.
std::error_code checked_rename(const fs::path& from, const fs::path& to, int from_dir = -1,
                               const std::string& from_name = {}) {
    if (const TransferFaults* f = faults(); f && f->before_rename) {
        f->before_rename(from, to);
    }
    if (from_dir >= 0) {
        return platform::rename_no_replace_at(from_dir, from_name, AT_FDCWD, to);
    }
    return platform::rename_no_replace(from, to);
}

// Creates the destination folder and its missing parents, but refuses a
// path that goes through a link before creating anything: the deepest
// existing level is tested first, the finished folder again afterwards.
FsStatus prepare_folder(const fs::path& folder, const RootGuard* racine) {
    if (racine) {
        return racine->make_folders(folder);
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // Already there: nothing to create, one look for a link.
        return _dossier_contient_lien(folder) ? link_error() : FsStatus::success();
    }
    fs::path existing = folder;
    while (!entry_exists(existing)) {
        fs::path parent = existing.parent_path();
        if (parent.empty() || parent == existing) {
            break;
        }
        existing = parent;
    }
    if (_dossier_contient_lien(existing)) {
        return link_error();
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        return FsStatus::from_os(ec, folder.string());
    }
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

// The folder a copy goes into, open, for `out`: the copy's temporary is
// made, written, read back, renamed and removed there by its name alone,
// never by the path again, so that a link put since in the folder's place,
// or in a folder's above it, never takes the copy elsewhere. Through the
// held root when one is given (its descriptor, once the root is looked
// at); else made by the path, then opened without following a link.
FsStatus open_copy_folder(const fs::path& folder, const RootGuard* racine, Fd& out) {
    out.reset();
    if (racine) {
        FsStatus why;
        out.fd = racine->open_folder(folder, why);
        if (out.fd < 0 && why) {
            why = FsStatus::from_os(std::make_error_code(std::errc::bad_file_descriptor), folder.string());
        }
        return why;
    }
    if (FsStatus st = prepare_folder(folder, nullptr); !st) {
        return st;
    }
    out.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (out.fd < 0) {
        return errno == ELOOP || errno == ENOTDIR ? link_error() : FsStatus::from_os(last_error(), folder.string());
    }
    return FsStatus::success();
}

// A copy's target in its open folder: absent, or already there. A link
// there is refused when it leads nowhere; one to an entry is that entry.
FsStatus check_copy_target(int dirfd, const fs::path& destination) {
    const std::string name = destination.filename().native();
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return FsStatus::success();
    }
    if (S_ISLNK(st.st_mode) && ::fstatat(dirfd, name.c_str(), &st, 0) != 0) {
        return FsStatus::failure(FsErrorKind::Other, MSG_DESTINATION_LIEN);
    }
    return already_exists(destination);
}

// The no-replace rename of a temporary onto its target, both in the folder
// open as `dirfd`.
std::error_code publish_at(int dirfd, const fs::path& temp, const fs::path& target) {
    if (const TransferFaults* f = faults(); f && f->before_rename) {
        f->before_rename(temp, target);
    }
    if (const TransferFaults* f = faults(); f && f->share_gone && f->share_gone(temp)) {
        return std::make_error_code(std::errc::not_connected);
    }
    return platform::rename_no_replace_at(dirfd, temp.filename(), dirfd, target.filename());
}

// fsync of a folder open as `dirfd` that a copy was renamed into.
std::error_code sync_copies_folder(const fs::path& folder, int dirfd) {
    if (const TransferFaults* f = faults(); f && f->folder_sync) {
        f->folder_sync(folder);
    }
    return sync_folder_fd(dirfd);
}

// Removes a temporary that will not be published, by its name in its
// folder.
void drop_temporary(int dirfd, const fs::path& temp) {
    if (const TransferFaults* f = faults(); f && f->share_gone && f->share_gone(temp)) {
        return;
    }
    ::unlinkat(dirfd, temp.filename().c_str(), 0);
}

void temp_complete_seam(const fs::path& temp, const fs::path& target) {
    if (const TransferFaults* f = faults(); f && f->temp_complete) {
        f->temp_complete(temp, target);
    }
}

// Writes the bytes of the open `source` into the fresh temporary `temp`,
// made by its name in the folder open as `dirfd`, with the source's times
// and permission bits; forced to the disk with `forcer`, else its
// writeback only started (for its caller to force with others). The open
// temporary is handed over in `garder`, readable (for the check of what
// was written), for its caller to close. `source_digest` receives the
// SHA-256 of the bytes read from the source, so that a move can check its
// copy without reading the source twice. On any failure the temporary is
// gone.
FsStatus write_temporary(const SourceOuverte& source, int dirfd, const fs::path& temp, const Checkpoint& checkpoint,
                         std::string* source_digest, bool forcer, Fd& garder) {
    garder.reset();
    Fd out;
    const std::string temp_name = temp.filename().native();
    bool temp_created = false;
    auto fail = [&](FsStatus st) {
        out.reset();
        if (temp_created) {
            drop_temporary(dirfd, temp);
        }
        return st;
    };

    if (!source.lisible()) {
        return fail(FsStatus::from_os(std::make_error_code(std::errc::bad_file_descriptor), source.chemin().string()));
    }
    // From the first byte, whatever read the descriptor before.
    if (::lseek(source.fd(), 0, SEEK_SET) < 0) {
        return fail(FsStatus::from_os(last_error(), source.chemin().string()));
    }
    const struct stat& src_st = source.etat();
    // Written down first: a kill right after the creation leaves nothing
    // the program cannot tell as its own.
    temporaire_prevu(temp);
    // O_EXCL: the temporary never takes over an entry that is already there,
    // a link included.
    out.fd = ::openat(dirfd, temp_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out.fd < 0) {
        return fail(FsStatus::from_os(last_error(), temp.string()));
    }
    temp_created = true;

    // Hashing while copying costs CPU time, so only a caller that checks the
    // copy against the source bytes asks for it.
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx;
    if (source_digest) {
        ctx.reset(EVP_MD_CTX_new());
        if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
            return fail(FsStatus::from_os(std::make_error_code(std::errc::not_enough_memory)));
        }
    }
    // Left uninitialised (zeroing cost more than copying a small file), and
    // allocated per call, which lands in the heap's reused memory.
    auto block = std::make_unique_for_overwrite<unsigned char[]>(COPY_BLOCK_SIZE);
    unsigned char* buf = block.get();
    for (std::size_t block = 0;; ++block) {
        if (!continue_at(checkpoint)) {
            return fail(FsStatus::failure(FsErrorKind::Interrupted, MSG_COPIE_INTERROMPUE,
                                          std::make_error_code(std::errc::interrupted)));
        }
        ssize_t n = read_full(source.fd(), buf, COPY_BLOCK_SIZE);
        if (n < 0) {
            return fail(FsStatus::from_os(last_error(), source.chemin().string()));
        }
        if (n == 0) {
            break;
        }
        if (ctx) {
            EVP_DigestUpdate(ctx.get(), buf, static_cast<std::size_t>(n));
        }
        std::error_code wec;
        if (const TransferFaults* f = faults(); f && f->write_block) {
            wec = f->write_block(block);
        }
        if (!wec) {
            wec = write_all(out.fd, buf, static_cast<std::size_t>(n));
        }
        if (wec) {
            return fail(FsStatus::from_os(wec, temp.string()));
        }
    }

    // Permission bits and times before the sync, so that they are as durable
    // as the bytes. Only the rwx bits: a copy never gains set-id bits.
    if (::fchmod(out.fd, src_st.st_mode & 0777) != 0) {
        return fail(FsStatus::from_os(last_error(), temp.string()));
    }
    const struct timespec times[2] = {src_st.st_atim, src_st.st_mtim};
    if (::futimens(out.fd, times) != 0) {
        return fail(FsStatus::from_os(last_error(), temp.string()));
    }
    _conserver_date_creation(source.fd(), out.fd);
    if (!forcer) {
        // The writeback starts now, on the copying thread: the group's one
        // flush then waits on writes already under way instead of starting
        // every file's itself. Only a hint, but a device that already
        // refuses the bytes fails the copy here.
        if (::sync_file_range(out.fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && (errno == EIO || errno == ENOSPC)) {
            return fail(FsStatus::from_os(last_error(), temp.string()));
        }
    } else if (::fsync(out.fd) != 0) {
        return fail(FsStatus::from_os(last_error(), temp.string()));
    }

    if (ctx) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx.get(), digest, &len);
        *source_digest = to_hex(digest, len);
    }
    garder.fd = std::exchange(out.fd, -1);
    return FsStatus::success();
}

// The error of a failed rename of `from` onto `to`. A source that vanished
// meanwhile is named itself: the destination was never the missing one.
FsStatus rename_failure(std::error_code ec, const fs::path& from, const fs::path& to) {
    if (ec == std::errc::no_such_file_or_directory && !entry_exists(from)) {
        return not_found(from);
    }
    return rename_status(ec, to);
}

// The copy proper, from an open source to an absolute destination.
FsStatus copy_open(const SourceOuverte& source, const fs::path& destination, const Checkpoint& checkpoint,
                   const RootGuard* racine) {
    Fd dossier;
    if (FsStatus st = open_copy_folder(destination.parent_path(), racine, dossier); !st) {
        return st;
    }
    if (FsStatus st = check_copy_target(dossier.fd, destination); !st) {
        return st;
    }
    const fs::path temp = temp_path_for(destination);
    Fd out;
    if (FsStatus st = write_temporary(source, dossier.fd, temp, checkpoint, nullptr, true, out); !st) {
        return st;
    }
    auto fail = [&](FsStatus st) {
        out.reset();
        drop_temporary(dossier.fd, temp);
        return st;
    };
    // A network file system may say only at the close that the bytes were
    // refused.
    if (out.reset() != 0) {
        return fail(FsStatus::from_os(last_error(), temp.string()));
    }
    temp_complete_seam(temp, destination);
    if (std::error_code rec = publish_at(dossier.fd, temp, destination)) {
        return fail(rename_status(rec, destination));
    }
    // The folder is not synced here: its caller does, once per folder for a
    // whole run of copies.
    return FsStatus::success();
}

// A rename on one volume moved whatever held the source's name: unless that
// is the file opened, it is another entry put there since (a link, another
// file), which goes back to its name.
FsStatus check_arrival(const SourceOuverte& source, const fs::path& destination, ArriveeDeplacement* arrivee) {
    struct stat st {};
    if (::lstat(destination.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == source.etat().st_dev &&
        st.st_ino == source.etat().st_ino) {
        if (arrivee) {
            arrivee->connue = true;
            arrivee->etat = st;
        }
        return FsStatus::success();
    }
    const std::error_code ec = source.dossier_fd() >= 0
                                   ? platform::rename_no_replace_at(AT_FDCWD, destination, source.dossier_fd(), source.nom())
                                   : platform::rename_no_replace(destination, source.chemin());
    if (ec) {
        return FsStatus::failure(FsErrorKind::Other, std::string(MSG_SOURCE_CHANGEE) + " " + destination.string(), ec);
    }
    return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
}

// The no-replace rename of `from` into the folder held open as `dirfd`,
// under `name` (`to` is its path, for the seam and for file systems with
// no such rename, which go by the path).
// `racine`, when given, is looked at before the path is used.
// A source opened in a folder held goes from that folder by its name alone.
std::error_code rename_into(const SourceOuverte& source, const fs::path& to, int dirfd, const std::string& name,
                            const RootGuard* racine) {
    const fs::path& from = source.chemin();
    if (const TransferFaults* f = faults(); f && f->before_rename) {
        f->before_rename(from, to);
    }
    const int depuis = source.dossier_fd();
    if (::syscall(SYS_renameat2, depuis >= 0 ? depuis : AT_FDCWD, depuis >= 0 ? source.nom().c_str() : from.c_str(),
                  dirfd, name.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    const int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        if (racine) {
            if (FsStatus st = racine->check(); !st) {
                return st.code ? st.code : std::make_error_code(std::errc::no_such_device);
            }
        }
        return platform::rename_no_replace(from, to);
    }
    return std::error_code(err, std::generic_category());
}

// Renames the entry `name` of the folder held as `dirfd` back to the
// source's name, never over anything that took it since.
std::error_code back_to_source(const SourceOuverte& source, const fs::path& destination, int dirfd,
                               const std::string& name) {
    std::error_code back;
    const int retour = source.dossier_fd();
    if (::syscall(SYS_renameat2, dirfd, name.c_str(), retour >= 0 ? retour : AT_FDCWD,
                  retour >= 0 ? source.nom().c_str() : source.chemin().c_str(), RENAME_NOREPLACE) != 0) {
        back = last_error();
        if (back == std::errc::invalid_argument || back == std::errc::function_not_supported ||
            back == std::errc::not_supported) {
            back = platform::rename_no_replace(destination, source.chemin());
        }
    }
    return back;
}

// check_arrival for a file renamed into the folder held as `dirfd`.
FsStatus check_arrival_at(const SourceOuverte& source, const fs::path& destination, int dirfd, const std::string& name,
                          ArriveeDeplacement* arrivee) {
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_dev == source.etat().st_dev && st.st_ino == source.etat().st_ino) {
        if (arrivee) {
            arrivee->connue = true;
            arrivee->etat = st;
        }
        return FsStatus::success();
    }
    if (const std::error_code back = back_to_source(source, destination, dirfd, name)) {
        return FsStatus::failure(FsErrorKind::Other, std::string(MSG_SOURCE_CHANGEE) + " " + destination.string(), back);
    }
    return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
}

// The entry `name` of the folder held as `dirfd`, the file `dev`/`ino`,
// whose path from the root no longer reaches it (the folder was renamed
// meanwhile, within the root or out of it): it goes on by its name to the
// folder `folder`'s path reaches now, made again there. True once its path
// reaches it; `dirfd` is then, and on a failure after it left, the folder
// it is in.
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
    dirfd = ici;
    return racine.reaches(destination.native(), dev, ino, vu);
}

// check_arrival_at for a folder held below `racine`: the file must also be
// where its path says, looked up from the root's descriptor. When the
// folder it went through was moved meanwhile it follows to the folder made
// again at that path, or goes back to its source.
FsStatus check_arrival_below(const SourceOuverte& source, const fs::path& destination, int& dirfd,
                             const std::string& name, const RootGuard& racine, const fs::path& folder,
                             ArriveeDeplacement* arrivee) {
    struct stat st {};
    const dev_t dev = source.etat().st_dev;
    const ino_t ino = source.etat().st_ino;
    if (racine.reaches(destination.native(), dev, ino, &st)) {
        if (arrivee) {
            arrivee->connue = true;
            arrivee->etat = st;
        }
        return FsStatus::success();
    }
    if (FsStatus arrive = check_arrival_at(source, destination, dirfd, name, arrivee); !arrive) {
        return arrive;
    }
    if (suivre_dossier(racine, folder, dirfd, name, destination, dev, ino, &st)) {
        if (arrivee) {
            arrivee->connue = true;
            arrivee->etat = st;
        }
        return FsStatus::success();
    }
    if (arrivee) {
        arrivee->connue = false;
    }
    const std::error_code back = back_to_source(source, destination, dirfd, name);
    return FsStatus::failure(FsErrorKind::Other, std::string(MSG_DOSSIER_DEPLACE) + " " + destination.string(), back);
}

// Deletes the entry `name` of the folder `dir` (AT_FDCWD: `name` is the
// path) only when it is the file `dev`/`ino`. A check of the name followed
// by its deletion would let another entry take the name in between, so the
// name is first moved aside to a temporary beside it in one step: whatever
// held it then is what is judged, deleted when it is that file and put back
// otherwise. `chemin` names the entry in messages. With `attendue`, the
// file must also still have that size and time.
FsStatus delete_if_same(int dir, const fs::path& name, const fs::path& chemin, dev_t dev, ino_t ino,
                        const SignatureSource* attendue = nullptr) {
    const fs::path aside = dir == AT_FDCWD ? temp_path_for(chemin) : temp_path_for(chemin).filename();
    if (std::error_code ec = platform::rename_no_replace_at(dir, name, dir, aside)) {
        return FsStatus::from_os(ec, chemin.string());
    }
    struct stat st {};
    if (::fstatat(dir, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_dev != dev ||
        st.st_ino != ino || (attendue && SignatureSource::de_stat(st) != *attendue)) {
        const std::error_code back = platform::rename_no_replace_at(dir, aside, dir, name);
        return FsStatus::failure(FsErrorKind::SourceChanged, std::string(MSG_SOURCE_CHANGEE) + " " + chemin.string(),
                                 back);
    }
    // No chmod-and-retry: on POSIX the right to delete a file belongs to its
    // folder.
    if (::unlinkat(dir, aside.c_str(), 0) != 0) {
        const std::error_code ec = last_error();
        (void)platform::rename_no_replace_at(dir, aside, dir, name);
        return FsStatus::from_os(ec, chemin.string());
    }
    return FsStatus::success();
}

// Deletes the source of a finished cross-volume move, but only the file
// that was copied (both files stay otherwise, as when a deletion fails). A
// source opened in its folder held is judged and deleted there by its name
// alone.
FsStatus delete_copied_source(const SourceOuverte& copied, const fs::path& src) {
    if (const TransferFaults* f = faults(); f && f->delete_source) {
        if (std::error_code ec = f->delete_source(src)) {
            return FsStatus::from_os(ec, src.string());
        }
    }
    const int dir = copied.dossier_fd() >= 0 ? copied.dossier_fd() : AT_FDCWD;
    const SignatureSource lue = copied.signature();
    return delete_if_same(dir, dir == AT_FDCWD ? src : fs::path(copied.nom()), src, copied.etat().st_dev,
                          copied.etat().st_ino, &lue);
}

// The end of a move to another volume, once its copy's name is on the
// disk: the source goes while it is the file copied. Another program wrote
// into the source since it was copied: the source keeps those bytes and the
// copy (`copie`, named `name` in `dirfd`), now behind them, goes again.
// Another file at its name: both stay, as when a deletion fails.
FsStatus remove_moved_source(const SourceOuverte& lue, const fs::path& src, int dirfd, const fs::path& name,
                             const fs::path& dst, const struct stat& copie) {
    FsStatus supprime = delete_copied_source(lue, src);
    if (supprime.kind == FsErrorKind::SourceChanged) {
        if (lue.est_a(src)) {
            (void)delete_if_same(dirfd, name, dst, copie.st_dev, copie.st_ino);
            return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
        }
        supprime.kind = FsErrorKind::Other;
    }
    return supprime;
}

// The move proper, from an open source to an absolute destination.
// `same_volume` is the answer already known, if any.
FsStatus move_open(const SourceOuverte& source, const fs::path& dst, const std::string& expected_hash,
                   const Checkpoint& checkpoint, std::optional<bool> same_volume, const RootGuard* racine,
                   bool racine_vue_ensuite = false, ArriveeDeplacement* arrivee = nullptr) {
    const fs::path& src = source.chemin();
    // `dst` is absolute, normal and has a name: its folder is the text
    // before its last separator. Made a path only off the usual way.
    const std::string& dst_texte = dst.native();
    const std::size_t coupe = dst_texte.rfind('/');
    const std::string_view dossier_texte =
        coupe == 0 ? std::string_view(dst_texte).substr(0, 1) : std::string_view(dst_texte).substr(0, coupe);
    std::optional<fs::path> dossier_chemin;
    const auto destination_dir = [&]() -> const fs::path& {
        if (!dossier_chemin) {
            dossier_chemin = dst.parent_path();
        }
        return *dossier_chemin;
    };
    // Below a held root the folder is reached through its descriptor, kept
    // from the first file that went there. For a caller that looks at the
    // root once its batch is done, a rename on one volume goes through it
    // alone, with no look at the root's path: a root replaced meanwhile
    // never receives the file. Anything that goes by the path looks at the
    // root first.
    // A rename on one volume by any other caller goes through the held
    // folder too, once the root is looked at: a link put in the folder's
    // place meanwhile is never followed, and the folder is not walked again.
    const bool renommage = racine_vue_ensuite && same_volume.value_or(false);
    // Known before the folder is asked for: a caller that leaves the volume
    // to the move gets the held folder too, or its rename would go by the
    // path and follow a link put in a folder's place since the last look.
    const bool renommer = same_volume ? *same_volume : _meme_volume(src, destination_dir());
    int dirfd = -1;
    if (racine && renommer) {
        FsStatus why;
        // A folder removed since shows in the rename, which then asks again.
        dirfd = racine->folder_fd_of_text(dossier_texte, why, !renommage, false);
        if (dirfd < 0 && !why) {
            return why;
        }
    }

    // A copy to another volume makes its folder as it opens it, below.
    if (dirfd < 0 && renommer) {
        if (FsStatus st = prepare_folder(destination_dir(), racine); !st) {
            return st;
        }
    }
    // The root not looked at yet: only for a rename through the descriptor.
    const bool racine_vue = dirfd < 0 || !renommage;
    const std::string name(std::string_view(dst_texte).substr(coupe + 1));
    // A look at the destination's own entry: a link (dangling or not) is
    // refused, anything else there already exists.
    const auto entree_prise = [&]() -> std::optional<FsStatus> {
        struct stat dst_st {};
        if ((dirfd >= 0 ? ::fstatat(dirfd, name.c_str(), &dst_st, AT_SYMLINK_NOFOLLOW)
                        : ::lstat(dst.c_str(), &dst_st)) != 0) {
            return std::nullopt;
        }
        if (S_ISLNK(dst_st.st_mode)) {
            return FsStatus::failure(FsErrorKind::Other, MSG_DESTINATION_LIEN);
        }
        return already_exists(dst);
    };
    // A rename that replaces nothing tells by itself that the name is
    // taken: the entry is looked at only then, to say by what.
    const auto echec_renommage = [&](const std::error_code& rec) {
        if (rec == std::errc::file_exists) {
            if (auto prise = entree_prise()) {
                return *prise;
            }
        }
        return rename_failure(rec, src, dst);
    };

    if (renommer) {
        if (dirfd >= 0) {
            std::error_code rec = rename_into(source, dst, dirfd, name, racine_vue ? nullptr : racine);
            if (rec == std::errc::no_such_file_or_directory && entry_exists(src)) {
                // The held folder may have been removed since: looked at, and
                // made again if so.
                FsStatus why;
                const int again = racine->folder_fd(destination_dir(), why, false, true);
                if (again < 0 && !why) {
                    return why;
                }
                if (again >= 0) {
                    dirfd = again;
                    rec = rename_into(source, dst, dirfd, name, racine_vue ? nullptr : racine);
                }
            }
            if (!rec) {
                FsStatus arrive = check_arrival_below(source, dst, dirfd, name, *racine, destination_dir(), arrivee);
                // A caller that never looks at the root once its moves are
                // done has it looked at again: a root replaced between the
                // first look and the rename keeps no file its path no longer
                // reaches. One that cannot go back stays where it is, in the
                // folder taken.
                if (arrive && !racine_vue_ensuite) {
                    if (FsStatus st = racine->check(); !st && !back_to_source(source, dst, dirfd, name)) {
                        if (arrivee) {
                            arrivee->connue = false;
                        }
                        return st;
                    }
                }
                return arrive;
            }
            if (!_erreur_autre_disque(rec)) {
                return echec_renommage(rec);
            }
        } else if (std::error_code rec = checked_rename(src, dst, source.dossier_fd(), source.nom()); !rec) {
            return check_arrival(source, dst, arrivee);
        } else if (!_erreur_autre_disque(rec)) {
            return echec_renommage(rec);
        }
        // Another disk after all: the verified copy below covers it, its
        // check resting on the source bytes the copy reads.
    }
    // The copy goes into its folder open, by its name alone.
    Fd dossier;
    if (dirfd >= 0) {
        dossier.fd = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
        if (dossier.fd < 0) {
            return FsStatus::from_os(last_error(), destination_dir().string());
        }
    } else if (FsStatus st = open_copy_folder(destination_dir(), racine, dossier); !st) {
        return st;
    }
    dirfd = dossier.fd;
    // A copy is long: a name taken is found before it starts.
    if (auto prise = entree_prise()) {
        return *prise;
    }
    if (!racine_vue) {
        if (FsStatus st = racine->check(); !st) {
            return st;
        }
    }

    // A source opened only to be renamed is opened again for reading, and
    // must still be the same file.
    const SourceOuverte* lue = &source;
    SourceOuverte relue;
    if (!source.lisible()) {
        const SignatureSource ouverte = source.signature();
        if (FsStatus st = SourceOuverte::ouvrir(src, &ouverte, true, relue); !st) {
            return st;
        }
        lue = &relue;
    }

    // One temporary, straight from the source: its name is short, so every
    // name the destination can hold can be moved there.
    const fs::path temp = temp_path_for(dst);
    std::string source_digest;
    Fd ecrite;
    if (FsStatus st = write_temporary(*lue, dirfd, temp, checkpoint, expected_hash.empty() ? &source_digest : nullptr,
                                      true, ecrite);
        !st) {
        return st;
    }
    auto fail = [&](FsStatus st) {
        ecrite.reset();
        drop_temporary(dirfd, temp);
        return st;
    };
    temp_complete_seam(temp, dst);
    struct stat copie {};
    if (::fstat(ecrite.fd, &copie) != 0) {
        return fail(FsStatus::from_os(last_error(), temp.string()));
    }
    // Every cross-volume move is verified: against the caller's hash when it
    // holds one, else against the bytes the copy read from the source. What
    // was written is read back through the temporary's own descriptor.
    const std::string& reference = expected_hash.empty() ? source_digest : expected_hash;
    std::error_code hec;
    std::optional<std::string> copied = _calculer_hash_descripteur(ecrite.fd, checkpoint, hec);
    if (!hec && ecrite.reset() != 0) {
        hec = last_error();
    }
    if (hec) {
        return fail(FsStatus::from_os(hec, temp.string()));
    }
    if (!copied || *copied != reference) {
        return fail(FsStatus::failure(FsErrorKind::Other, MSG_VERIFICATION_ECHOUEE));
    }
    // The source's name no longer holds the file copied, or another program
    // wrote into it since it was opened: the copy is dropped, the file
    // itself is untouched wherever it now is.
    if (!lue->est_a(src) || !lue->revoir(lue->signature())) {
        return fail(FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE));
    }
    if (std::error_code rec = publish_at(dirfd, temp, dst)) {
        return fail(rename_status(rec, dst));
    }
    // The copy is where its path says, or follows a folder moved meanwhile
    // to the one made again there; else it goes and the source stays.
    if (racine && !racine->reaches(dst.native(), copie.st_dev, copie.st_ino) &&
        !suivre_dossier(*racine, destination_dir(), dirfd, name, dst, copie.st_dev, copie.st_ino, nullptr)) {
        (void)delete_if_same(dirfd, fs::path(name), dst, copie.st_dev, copie.st_ino);
        return FsStatus::failure(FsErrorKind::Other, std::string(MSG_DOSSIER_DEPLACE) + " " + dst.string());
    }
    copie_posee(dirfd, name, dst, copie);
    // The source goes only once its new place is known to survive a power
    // cut; otherwise both stay and the caller hears of it.
    if (std::error_code sec = sync_copies_folder(destination_dir(), dirfd)) {
        return FsStatus::from_os(sec, destination_dir().string());
    }
    return remove_moved_source(*lue, src, dirfd, fs::path(name), dst, copie);
}

}  // namespace

FsStatus FsStatus::from_os(std::error_code ec, const std::string& context) {
    FsStatus st;
    st.code = ec;
    if (ec == std::errc::no_such_file_or_directory) {
        st.kind = FsErrorKind::NotFound;
    } else if (ec == std::errc::file_exists) {
        st.kind = FsErrorKind::AlreadyExists;
    } else if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
        st.kind = FsErrorKind::PermissionDenied;
    } else if (ec == std::errc::interrupted) {
        st.kind = FsErrorKind::Interrupted;
    } else {
        st.kind = FsErrorKind::Other;
    }
    st.message = context.empty() ? ec.message() : ec.message() + ": " + context;
    return st;
}

FsStatus FsStatus::failure(FsErrorKind kind, std::string message, std::error_code ec) {
    FsStatus st;
    st.kind = kind == FsErrorKind::None ? FsErrorKind::Other : kind;
    st.code = ec;
    st.message = std::move(message);
    return st;
}

std::string temp_name_start(const fs::path& destination) {
    // Only the start of the name: the temporary must fit wherever the name
    // itself fits, however long it is. The cut never splits a UTF-8
    // sequence, so the start stays readable to whoever finds a leftover.
    const std::string full = destination.filename().native();
    std::size_t keep = std::min(full.size(), TEMP_NAME_PREFIX_MAX);
    while (keep > 0 && keep < full.size() && (static_cast<unsigned char>(full[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    std::string name(".");
    name.append(full, 0, keep).append(".QUENZA-copy-");
    return name;
}

fs::path temp_path_for(const fs::path& destination) {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        std::random_device rd;
        for (auto& x : b) {
            x = static_cast<unsigned char>(rd());
        }
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    std::string name = temp_name_start(destination);
    name.append(to_hex(b, sizeof b)).append(".tmp");
    return destination.parent_path() / name;
}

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

std::error_code _synchroniser_dossier_copies(const fs::path& dossier, int fd) {
    if (fd >= 0) {
        return sync_copies_folder(dossier, fd);
    }
    if (const TransferFaults* f = faults(); f && f->folder_sync) {
        f->folder_sync(dossier);
    }
    return sync_folder(dossier);
}

FsStatus _ouvrir_copie_de(const fs::path& chemin, const std::optional<std::string>& hash, const Checkpoint& checkpoint,
                          SourceOuverte& out) {
    if (FsStatus st = SourceOuverte::ouvrir(chemin, nullptr, true, out); !st) {
        return st;
    }
    if (!hash || hash->empty()) {
        return FsStatus::success();
    }
    std::error_code ec;
    const std::optional<std::string> lu = _calculer_hash_descripteur(out.fd(), checkpoint, ec);
    if (ec) {
        out = SourceOuverte();
        return FsStatus::from_os(ec, chemin.string());
    }
    if (!lu) {
        out = SourceOuverte();
        return FsStatus::failure(FsErrorKind::Interrupted, MSG_COPIE_INTERROMPUE,
                                 std::make_error_code(std::errc::interrupted));
    }
    if (*lu != *hash) {
        out = SourceOuverte();
        return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
    }
    return FsStatus::success();
}

int _ouvrir_dossier_sous(const fs::path& racine, const fs::path& dossier) {
    const fs::path relative = dossier.lexically_normal().lexically_relative(racine.lexically_normal());
    if (relative.empty() || *relative.begin() == "..") {
        errno = EINVAL;
        return -1;
    }
    Fd dir;
    dir.fd = ::open(racine.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const fs::path& part : relative) {
        if (dir.fd < 0) {
            return -1;
        }
        if (part.empty() || part == ".") {
            continue;
        }
        const int next = ::openat(dir.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        dir.reset();
        dir.fd = next;
        errno = err;
    }
    return std::exchange(dir.fd, -1);
}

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

FsStatus _supprimer_si_meme_fichier(const fs::path& chemin, std::uint64_t dev, std::uint64_t ino) {
    return supprimer_si_meme(chemin, static_cast<dev_t>(dev), static_cast<ino_t>(ino), nullptr);
}

FsStatus _supprimer_si_meme_fichier(const fs::path& chemin, const SignatureSource& vu) {
    return supprimer_si_meme(chemin, static_cast<dev_t>(vu.dev), static_cast<ino_t>(vu.ino), &vu);
}

FsStatus _supprimer_si_meme_fichier(const fs::path& chemin, const struct ::stat& vu) {
    return _supprimer_si_meme_fichier(chemin, SignatureSource::de_stat(vu));
}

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

void _conserver_date_creation(int source, int destination) {
    try {
        if (auto ns = platform::creation_time_ns(source)) {
            platform::set_creation_time_ns(destination, *ns);
        }
    } catch (...) {
        // Keeping the creation time is a courtesy; it never fails a copy.
    }
}

SignatureSource SignatureSource::de_stat(const struct ::stat& st) {
    return SignatureSource{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                           static_cast<std::int64_t>(st.st_size),
                           static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

SourceOuverte::~SourceOuverte() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

DossierSource::~DossierSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::shared_ptr<const DossierSource> DossierSource::ouvrir(const fs::path& chemin) {
    const int fd = ::open(chemin.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::shared_ptr<const DossierSource>(new DossierSource(fd));
}

SourceOuverte::SourceOuverte(SourceOuverte&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      lisible_(other.lisible_),
      chemin_(std::move(other.chemin_)),
      dossier_(std::move(other.dossier_)),
      nom_(std::move(other.nom_)),
      etat_(other.etat_) {}

SourceOuverte& SourceOuverte::operator=(SourceOuverte&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        lisible_ = other.lisible_;
        chemin_ = std::move(other.chemin_);
        dossier_ = std::move(other.dossier_);
        nom_ = std::move(other.nom_);
        etat_ = other.etat_;
    }
    return *this;
}

FsStatus SourceOuverte::ouvrir(const fs::path& chemin, const SignatureSource* attendue, bool lecture,
                               SourceOuverte& out) {
    out = SourceOuverte();
    const fs::path abs = chemin_absolu(chemin);
    if (abs.empty()) {
        return FsStatus::failure(FsErrorKind::NotFound, chemin.string());
    }
    // Non-blocking: a lease held by another program answers at once rather
    // than after the lease's break time, and a pipe put in the file's place
    // never waits for a writer.
    const int flags = lecture ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC : O_PATH | O_NOFOLLOW | O_CLOEXEC;
    const int fd = ::open(abs.c_str(), flags);
    if (fd < 0) {
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) {
            return not_found(abs);
        }
        return FsStatus::from_os(last_error(), abs.string());
    }
    SourceOuverte s;
    s.fd_ = fd;
    s.lisible_ = lecture;
    s.chemin_ = abs;
    if (::fstat(fd, &s.etat_) != 0) {
        return FsStatus::from_os(last_error(), abs.string());
    }
    if (!S_ISREG(s.etat_.st_mode)) {
        return not_found(abs);
    }
    if (attendue && s.signature() != *attendue) {
        return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
    }
    out = std::move(s);
    return FsStatus::success();
}

FsStatus SourceOuverte::ouvrir_dans(std::shared_ptr<const DossierSource> dossier, const fs::path& chemin,
                                    bool lecture, SourceOuverte& out) {
    out = SourceOuverte();
    if (!dossier || !chemin.has_filename()) {
        return FsStatus::failure(FsErrorKind::NotFound, chemin.string());
    }
    SourceOuverte s;
    // Its last part, taken from the text (`chemin` has a name, so it ends
    // with no separator).
    const std::string& texte = chemin.native();
    s.nom_.assign(std::string_view(texte).substr(texte.rfind('/') + 1));
    // The flags of `ouvrir`, for the same answers.
    const int flags = lecture ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC : O_PATH | O_NOFOLLOW | O_CLOEXEC;
    const int fd = ::openat(dossier->fd(), s.nom_.c_str(), flags);
    if (fd < 0) {
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) {
            return not_found(chemin);
        }
        return FsStatus::from_os(last_error(), chemin.string());
    }
    s.fd_ = fd;
    s.lisible_ = lecture;
    s.chemin_ = chemin;
    s.dossier_ = std::move(dossier);
    if (::fstat(fd, &s.etat_) != 0) {
        return FsStatus::from_os(last_error(), chemin.string());
    }
    if (!S_ISREG(s.etat_.st_mode)) {
        return not_found(chemin);
    }
    out = std::move(s);
    return FsStatus::success();
}

FsStatus SourceOuverte::revoir(const SignatureSource& attendue) const {
    if (fd_ < 0) {
        return not_found(chemin_);
    }
    // The name's entry, not followed: when it is still this file, its
    // status is this file's own, as an fstat would give it.
    struct stat st {};
    const int r = dossier_ ? ::fstatat(dossier_->fd(), nom_.c_str(), &st, AT_SYMLINK_NOFOLLOW)
                           : ::lstat(chemin_.c_str(), &st);
    if (r != 0) {
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) {
            return not_found(chemin_);
        }
        return FsStatus::from_os(last_error(), chemin_.string());
    }
    if (!S_ISREG(st.st_mode)) {
        return not_found(chemin_);
    }
    if (st.st_dev != etat_.st_dev || st.st_ino != etat_.st_ino) {
        return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
    }
    if (SignatureSource::de_stat(st) != attendue) {
        return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
    }
    return FsStatus::success();
}

bool SourceOuverte::est_a(const fs::path& p) const {
    struct stat st {};
    return fd_ >= 0 && ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == etat_.st_dev &&
           st.st_ino == etat_.st_ino;
}

namespace {

// Both ends of a copy made absolute and its source opened once; the
// destination must name a file.
FsStatus ouvrir_copie(const fs::path& source, const fs::path& destination, const SignatureSource* attendue,
                      SourceOuverte& ouverte, fs::path& dst) {
    const fs::path src = chemin_absolu(source);
    dst = chemin_absolu(destination);
    if (src.empty()) {
        return FsStatus::failure(FsErrorKind::NotFound, source.string());
    }
    if (dst.empty() || !dst.has_filename()) {
        return FsStatus::from_os(std::make_error_code(std::errc::invalid_argument), destination.string());
    }
    return SourceOuverte::ouvrir(src, attendue, true, ouverte);
}

}  // namespace

FsStatus _copier_fichier_interruptible(const fs::path& source, const fs::path& destination,
                                       const Checkpoint& checkpoint, const SignatureSource* attendue,
                                       const RootGuard* racine) {
    SourceOuverte ouverte;
    fs::path dst;
    if (FsStatus st = ouvrir_copie(source, destination, attendue, ouverte, dst); !st) {
        return st;
    }
    return copy_open(ouverte, dst, checkpoint, racine);
}

CopieTemporaire::~CopieTemporaire() { abandonner(); }

CopieTemporaire::CopieTemporaire(CopieTemporaire&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      dossier_(std::exchange(other.dossier_, -1)),
      dev_(other.dev_),
      ino_(other.ino_),
      racine_(other.racine_),
      sur_disque_(other.sur_disque_),
      temporaire_(std::move(other.temporaire_)),
      destination_(std::move(other.destination_)) {
    other.temporaire_.clear();
}

CopieTemporaire& CopieTemporaire::operator=(CopieTemporaire&& other) noexcept {
    if (this != &other) {
        abandonner();
        fd_ = std::exchange(other.fd_, -1);
        dossier_ = std::exchange(other.dossier_, -1);
        dev_ = other.dev_;
        ino_ = other.ino_;
        racine_ = other.racine_;
        sur_disque_ = other.sur_disque_;
        temporaire_ = std::move(other.temporaire_);
        destination_ = std::move(other.destination_);
        other.temporaire_.clear();
    }
    return *this;
}

void CopieTemporaire::abandonner() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporaire_.empty() && dossier_ >= 0) {
        drop_temporary(dossier_, temporaire_);
    }
    temporaire_.clear();
    if (dossier_ >= 0) {
        ::close(dossier_);
        dossier_ = -1;
    }
    sur_disque_ = false;
}

FsStatus _ecrire_copie_temporaire(const fs::path& source, const fs::path& destination, const Checkpoint& checkpoint,
                                  const SignatureSource* attendue, const RootGuard* racine, CopieTemporaire& out) {
    out = CopieTemporaire();
    SourceOuverte ouverte;
    fs::path dst;
    if (FsStatus st = ouvrir_copie(source, destination, attendue, ouverte, dst); !st) {
        return st;
    }
    Fd dossier;
    if (FsStatus st = open_copy_folder(dst.parent_path(), racine, dossier); !st) {
        return st;
    }
    if (FsStatus st = check_copy_target(dossier.fd, dst); !st) {
        return st;
    }
    const fs::path temp = temp_path_for(dst);
    Fd ecrite;
    if (FsStatus st = write_temporary(ouverte, dossier.fd, temp, checkpoint, nullptr, false, ecrite); !st) {
        return st;
    }
    CopieTemporaire c;
    c.fd_ = std::exchange(ecrite.fd, -1);
    c.dossier_ = std::exchange(dossier.fd, -1);
    c.temporaire_ = temp;
    c.destination_ = dst;
    struct stat st {};
    if (::fstat(c.fd_, &st) != 0) {
        return FsStatus::from_os(last_error(), temp.string());
    }
    c.dev_ = st.st_dev;
    c.ino_ = st.st_ino;
    c.racine_ = racine;
    out = std::move(c);
    temp_complete_seam(out.temporaire_, out.destination_);
    return FsStatus::success();
}

namespace {

// The test seam around a flush of copies: told before it and once it
// returned, whichever way it returns.
class TemoinVidange {
public:
    explicit TemoinVidange(const std::vector<CopieTemporaire*>& copies) : faults_(faults()) {
        if (!faults_ || !faults_->copies_flush) {
            return;
        }
        for (const CopieTemporaire* c : copies) {
            if (c) {
                temps_.push_back(c->temporaire());
            }
        }
        faults_->copies_flush(temps_, false);
    }
    ~TemoinVidange() {
        if (faults_ && faults_->copies_flush) {
            faults_->copies_flush(temps_, true);
        }
    }
    TemoinVidange(const TemoinVidange&) = delete;
    TemoinVidange& operator=(const TemoinVidange&) = delete;

private:
    const TransferFaults* faults_;
    std::vector<fs::path> temps_;
};

}  // namespace

std::error_code _forcer_copies_temporaires(const std::vector<CopieTemporaire*>& copies) {
    const TemoinVidange temoin(copies);
    // A lone copy (a file that could not join a group) is forced by itself:
    // a syncfs would also wait for whatever every other program left
    // unwritten on that file system, several times the file's own flush on
    // a busy disk.
    std::vector<CopieTemporaire*> a_forcer;
    for (CopieTemporaire* c : copies) {
        if (c && c->fd_ >= 0 && !c->sur_disque_) {
            a_forcer.push_back(c);
        }
    }
    if (a_forcer.size() == 1) {
        CopieTemporaire& seule = *a_forcer.front();
        if (::fsync(seule.fd_) != 0) {
            return last_error();
        }
        seule.sur_disque_ = true;
        return {};
    }
    // One syncfs per file system: every temporary's bytes, in one flush of
    // the device instead of one per file. Where it fails, each temporary is
    // forced on its own, so that one bad file does not hold back the rest.
    std::vector<dev_t> faits;
    std::error_code premiere;
    std::vector<dev_t> en_echec;
    for (CopieTemporaire* c : copies) {
        if (!c || c->fd_ < 0 || c->sur_disque_) {
            continue;
        }
        if (std::find(faits.begin(), faits.end(), c->dev_) != faits.end() ||
            std::find(en_echec.begin(), en_echec.end(), c->dev_) != en_echec.end()) {
            continue;
        }
        if (::syncfs(c->fd_) == 0) {
            faits.push_back(c->dev_);
        } else {
            en_echec.push_back(c->dev_);
        }
    }
    for (CopieTemporaire* c : copies) {
        if (!c || c->fd_ < 0 || c->sur_disque_) {
            continue;
        }
        const bool par_volume = std::find(faits.begin(), faits.end(), c->dev_) != faits.end();
        if (par_volume || ::fdatasync(c->fd_) == 0) {
            c->sur_disque_ = true;
        } else if (!premiere) {
            premiere = last_error();
        }
    }
    return premiere;
}

FsStatus _publier_copie_temporaire(CopieTemporaire& copie, bool garder_dossier) {
    if (copie.temporaire_.empty()) {
        return FsStatus::from_os(std::make_error_code(std::errc::invalid_argument), copie.destination_.string());
    }
    // Never before its bytes are on the disk: a name that survives a power
    // cut must hold the whole file.
    if (!copie.sur_disque_) {
        const fs::path d = copie.destination_;
        copie.abandonner();
        return FsStatus::from_os(std::make_error_code(std::errc::io_error), d.string());
    }
    auto fail = [&](FsStatus st) {
        copie.abandonner();
        return st;
    };
    if (copie.fd_ >= 0 && ::close(std::exchange(copie.fd_, -1)) != 0) {
        return fail(FsStatus::from_os(last_error(), copie.temporaire_.string()));
    }
    const fs::path dossier = copie.destination_.parent_path();
    if (copie.racine_ && copie.racine_->holds(dossier)) {
        // The folder its path reaches now (looked at once since the group's
        // flush): one renamed since the temporary was written has the
        // temporary follow to the folder made again there.
        FsStatus why;
        const int ici = copie.racine_->folder_fd(dossier, why, false, false);
        if (ici < 0 && !why) {
            return fail(why);
        }
        struct stat la {};
        struct stat vu {};
        if (ici >= 0 && ::fstat(ici, &la) == 0 && ::fstat(copie.dossier_, &vu) == 0 &&
            (la.st_dev != vu.st_dev || la.st_ino != vu.st_ino)) {
            const std::string temp = copie.temporaire_.filename().native();
            // Never over a name taken there, on a share without the flag too.
            if (std::error_code rec = platform::rename_no_replace_at(copie.dossier_, temp, ici, temp)) {
                return fail(FsStatus::from_os(rec, copie.temporaire_.string()));
            }
            const int propre = ::fcntl(ici, F_DUPFD_CLOEXEC, 0);
            if (propre < 0) {
                const std::error_code ec = last_error();
                ::unlinkat(ici, temp.c_str(), 0);
                copie.temporaire_.clear();
                return fail(FsStatus::from_os(ec, dossier.string()));
            }
            ::close(copie.dossier_);
            copie.dossier_ = propre;
        }
    }
    if (std::error_code rec = publish_at(copie.dossier_, copie.temporaire_, copie.destination_)) {
        return fail(rename_status(rec, copie.destination_));
    }
    copie.temporaire_.clear();
    // The copy is where its path says, or follows a folder moved meanwhile
    // to the one made again there; else it goes (the source is untouched).
    if (copie.racine_ && !copie.racine_->reaches(copie.destination_.native(), copie.dev_, copie.ino_)) {
        int dirfd = copie.dossier_;
        const std::string nom = copie.destination_.filename().native();
        if (!suivre_dossier(*copie.racine_, dossier, dirfd, nom, copie.destination_, copie.dev_, copie.ino_, nullptr)) {
            (void)delete_if_same(dirfd, fs::path(nom), copie.destination_, copie.dev_, copie.ino_);
            return fail(FsStatus::failure(FsErrorKind::Other,
                                          std::string(MSG_DOSSIER_DEPLACE) + " " + copie.destination_.string()));
        }
        if (garder_dossier && dirfd != copie.dossier_) {
            // The folder it followed to is the one its caller forces.
            const int suivi = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
            if (suivi < 0) {
                return fail(FsStatus::from_os(last_error(), dossier.string()));
            }
            ::close(copie.dossier_);
            copie.dossier_ = suivi;
        }
    }
    if (!garder_dossier) {
        copie.abandonner();
    }
    return FsStatus::success();
}

FsStatus _ecrire_copie_deplacee(const fs::path& source, const fs::path& destination, const Checkpoint& checkpoint,
                                const SignatureSource* attendue, const RootGuard* racine, bool hacher_source,
                                CopieDeplacee& out) {
    out.temporaire = CopieTemporaire();
    out.hash_copie.reset();
    out.empreinte_source.clear();
    out.publiee = false;
    fs::path dst;
    if (FsStatus st = ouvrir_copie(source, destination, attendue, out.source, dst); !st) {
        return st;
    }
    Fd dossier;
    if (FsStatus st = open_copy_folder(dst.parent_path(), racine, dossier); !st) {
        return st;
    }
    // The name is not asked of the folder again: the sort has just found it
    // free, and the copy takes it only by a rename that never replaces an
    // entry (on a share each look is a round trip).
    // Forced at once, as a move's copy is: only its name waits for the
    // group.
    const fs::path temp = temp_path_for(dst);
    Fd ecrite;
    if (FsStatus st = write_temporary(out.source, dossier.fd, temp, checkpoint,
                                      hacher_source ? &out.empreinte_source : nullptr, true, ecrite);
        !st) {
        return st;
    }
    CopieTemporaire& c = out.temporaire;
    c.fd_ = std::exchange(ecrite.fd, -1);
    c.dossier_ = std::exchange(dossier.fd, -1);
    c.temporaire_ = temp;
    c.destination_ = dst;
    c.sur_disque_ = true;
    temp_complete_seam(temp, dst);
    if (::fstat(c.fd_, &out.ecrite) != 0) {
        const std::error_code ec = last_error();
        c.abandonner();
        return FsStatus::from_os(ec, temp.string());
    }
    c.dev_ = out.ecrite.st_dev;
    c.ino_ = out.ecrite.st_ino;
    c.racine_ = racine;
    // What was written is read back through the temporary's own descriptor.
    std::error_code hec;
    out.hash_copie = _calculer_hash_descripteur(c.fd_, checkpoint, hec);
    if (hec) {
        c.abandonner();
        return FsStatus::from_os(hec, temp.string());
    }
    return FsStatus::success();
}

FsStatus _publier_copie_deplacee(CopieDeplacee& copie, const std::string& hash_attendu) {
    if (!copie.statut) {
        return copie.statut;
    }
    CopieTemporaire& c = copie.temporaire;
    const auto fail = [&](FsStatus st) {
        c.abandonner();
        return st;
    };
    // Every cross-volume move is verified: against the caller's hash when it
    // holds one, else against the bytes the copy read from the source.
    const std::string& reference = hash_attendu.empty() ? copie.empreinte_source : hash_attendu;
    if (!copie.hash_copie || reference.empty() || *copie.hash_copie != reference) {
        return fail(FsStatus::failure(FsErrorKind::Other, MSG_VERIFICATION_ECHOUEE));
    }
    // The source's name no longer holds the file copied, or another program
    // wrote into it since it was opened: the copy is dropped, the file
    // itself is untouched wherever it now is.
    const fs::path& src = copie.source.chemin();
    if (!copie.source.est_a(src) || !copie.source.revoir(copie.source.signature())) {
        return fail(FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE));
    }
    const fs::path dst = c.destination();
    FsStatus st = _publier_copie_temporaire(c, true);
    copie.publiee = static_cast<bool>(st);
    if (copie.publiee) {
        // Written down as placed before the source goes, as by a move alone.
        copie_posee(c.dossier_, dst.filename().native(), dst, copie.ecrite);
    }
    return st;
}

FsStatus _retirer_source_deplacee(CopieDeplacee& copie) {
    if (!copie.publiee) {
        return FsStatus::failure(FsErrorKind::Other, MSG_VERIFICATION_ECHOUEE);
    }
    const fs::path dst = copie.temporaire.destination();
    FsStatus st = remove_moved_source(copie.source, copie.source.chemin(), copie.temporaire.dossier_fd(),
                                      dst.filename(), dst, copie.ecrite);
    copie.temporaire.abandonner();
    return st;
}

std::optional<std::string> _relire_copie_temporaire(const CopieTemporaire& copie, const Checkpoint& checkpoint,
                                                    std::error_code& ec) {
    if (copie.fd_ < 0) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return std::nullopt;
    }
    return _calculer_hash_descripteur(copie.fd_, checkpoint, ec);
}

FsStatus _deplacer_fichier_securise(const fs::path& source, const fs::path& destination,
                                    const std::string& expected_hash, const Checkpoint& checkpoint,
                                    const SignatureSource* attendue, const RootGuard* racine,
                                    ArriveeDeplacement* arrivee) {
    std::optional<fs::path> src_fait;
    std::optional<fs::path> dst_fait;
    const fs::path& src = chemin_absolu(source, src_fait);
    const fs::path& dst = chemin_absolu(destination, dst_fait);
    if (src.empty()) {
        return FsStatus::failure(FsErrorKind::NotFound, source.string());
    }
    if (dst.empty() || !dst.has_filename()) {
        return FsStatus::from_os(std::make_error_code(std::errc::invalid_argument), destination.string());
    }
    // A rename needs no right to read the file: only a move to another
    // volume opens it for reading.
    const bool same_volume = _meme_volume(src, dst.parent_path());
    SourceOuverte ouverte;
    if (FsStatus st = SourceOuverte::ouvrir(src, attendue, !same_volume, ouverte); !st) {
        return st;
    }
    return move_open(ouverte, dst, expected_hash, checkpoint, same_volume, racine, false, arrivee);
}

FsStatus _deplacer_fichier_securise(const SourceOuverte& source, const fs::path& destination,
                                    const std::string& expected_hash, const Checkpoint& checkpoint,
                                    const RootGuard* racine, std::optional<bool> meme_volume,
                                    bool racine_vue_ensuite, ArriveeDeplacement* arrivee) {
    std::optional<fs::path> fait;
    const fs::path& dst = chemin_absolu(destination, fait);
    if (!source.ouverte()) {
        return not_found(source.chemin());
    }
    if (dst.empty() || !dst.has_filename()) {
        return FsStatus::from_os(std::make_error_code(std::errc::invalid_argument), destination.string());
    }
    return move_open(source, dst, expected_hash, checkpoint, meme_volume, racine, racine_vue_ensuite, arrivee);
}

std::shared_ptr<TemoinCreations> _set_temoin_creations(std::shared_ptr<TemoinCreations> temoin) {
    std::lock_guard<std::mutex> lock(g_temoin_mutex);
    std::swap(g_temoin, temoin);
    return temoin;
}

std::shared_ptr<TemoinCreations> _temoin_creations() {
    std::lock_guard<std::mutex> lock(g_temoin_mutex);
    return g_temoin;
}

ScopedTransferFaults::ScopedTransferFaults(TransferFaults faults) : faults_(std::move(faults)) {
    g_faults.store(&faults_, std::memory_order_release);
}

ScopedTransferFaults::~ScopedTransferFaults() { g_faults.store(nullptr, std::memory_order_release); }

}  // namespace quenza::sorting
