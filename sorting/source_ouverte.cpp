// The file a transfer reads and the source folder it is reached through,
// each opened once and held.

#include "sorting/transfer.h"
#include "sorting/transfer_detail.h"

#include "sorting/root_guard.h"

#include "sorting/hash_cache.h"
#include "sorting/sized_file.h"
#include "sorting/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quenza::sorting {

using namespace transfer_detail;

// Gathers device, inode, size and modification time in nanoseconds, so that a file replaced under
// its name and one rewritten in place can both show. The seconds are widened before the product: 2
// s and 5 ns give 2,000,000,005.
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

// `O_PATH` gives a handle that serves as a base for `openat` and `fstatat` without needing read
// permission on the folder; it cannot list the folder. Null when the open fails.
std::shared_ptr<const DossierSource> DossierSource::ouvrir(const fs::path& chemin) {
    const int fd = ::open(chemin.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::shared_ptr<const DossierSource>(new DossierSource(fd));
}

// The object moved from is left with -1, so its destructor closes nothing and the descriptor keeps
// one owner.
SourceOuverte::SourceOuverte(SourceOuverte&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      lisible_(other.lisible_),
      chemin_(std::move(other.chemin_)),
      dossier_(std::move(other.dossier_)),
      nom_(std::move(other.nom_)),
      etat_(other.etat_) {}

SourceOuverte& SourceOuverte::operator=(SourceOuverte&& other) noexcept {
    // Moving onto itself would close the descriptor and then keep its number.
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

// `out` is emptied first and filled only on success, and the local `s` owns the descriptor once it
// is open, so each early return closes it. The checks read the status of the open descriptor, not
// the path again, which might lead to another file by then.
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
        // With `O_NOFOLLOW` a link in the file's place gives ELOOP when opened for reading, and is
        // answered as an absent file.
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
    // `O_PATH` with `O_NOFOLLOW` opens a link itself instead of failing, so without this test a
    // link would pass when `lecture` is false. Folders and pipes are turned away here too.
    if (!S_ISREG(s.etat_.st_mode)) {
        return not_found(abs);
    }
    if (attendue && s.signature() != *attendue) {
        return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
    }
    out = std::move(s);
    return FsStatus::success();
}

// Looks the name up in the folder held, so the file comes from that folder even if its path has
// since been renamed or replaced. `chemin` gives the last part and the text of messages; its
// folder part is not compared with `dossier`.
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
    // For "/a/b.txt" the last slash is at 2, so the name starts at 3. With no slash, `npos + 1`
    // wraps to 0 and the whole text is the name.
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
    // Kept with the file so that `revoir` can look the name up in the same folder.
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

FsStatus SourceOuverte::ouvrir_sous(const RootGuard& racine, const fs::path& chemin, const SignatureSource* attendue,
                                    bool lecture, SourceOuverte& out) {
    out = SourceOuverte();
    std::string nom;
    const int fd = racine.open_parent_beneath(chemin.native(), nom, O_PATH);
    if (fd < 0) {
        // These errors come from opening the parent folder, before the file itself is tried, and
        // get their own message instead of the absent-file answer of `ouvrir`.
        if (errno == ELOOP || errno == ENOTDIR) {
            return FsStatus::failure(FsErrorKind::Other, MSG_CHEMIN_AVEC_LIEN, last_error());
        }
        return errno == ENOENT ? not_found(chemin) : FsStatus::from_os(last_error(), chemin.string());
    }
    const std::shared_ptr<const DossierSource> dossier(new DossierSource(fd));
    if (FsStatus st = ouvrir_dans(dossier, chemin, lecture, out); !st) {
        return st;
    }
    // `out` is already filled, so a file that does not match is closed again before the failure is
    // returned.
    if (attendue && out.signature() != *attendue) {
        out = SourceOuverte();
        return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
    }
    return FsStatus::success();
}

// Asks whether the name still leads to the file held, with the signature `attendue`, without
// reading any content.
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
    // Finds another file put under the name; the signature test after it finds the same file with
    // a new size or time.
    if (st.st_dev != etat_.st_dev || st.st_ino != etat_.st_ino) {
        return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
    }
    if (SignatureSource::de_stat(st) != attendue) {
        return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
    }
    return FsStatus::success();
}

// Only device and inode count, so another hard link to the held file answers true, whatever its
// size or time now; a symbolic link to it answers false.
bool SourceOuverte::est_a(const fs::path& p) const {
    struct stat st {};
    return fd_ >= 0 && ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == etat_.st_dev &&
           st.st_ino == etat_.st_ino;
}

// Opens a copy for reading and keeps it open only if its content has the hash given. Without a
// hash, or with an empty one, the regular file found is accepted unread.
FsStatus _ouvrir_copie_de(const fs::path& chemin, const std::optional<std::string>& hash, const Checkpoint& checkpoint,
                          SourceOuverte& out, const RootGuard* racine) {
    if (FsStatus st = racine ? SourceOuverte::ouvrir_sous(*racine, chemin_absolu(chemin), nullptr, true, out)
                             : SourceOuverte::ouvrir(chemin, nullptr, true, out);
        !st) {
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
    // No hash and no error is taken as a reading stopped by the checkpoint.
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

namespace {

// The hash of the file `open_regular` opened as `fd`, its status `st`, when
// it is the file `vu` saw; -1 (errno set) when it could not be opened so. The
// descriptor closed.
std::optional<std::string> hash_si_vu(int fd, const struct stat& st, const struct ::stat& vu, bool& autre,
                                      const Checkpoint& checkpoint, std::error_code& ec) {
    // `autre` and `ec` keep two outcomes apart: another file than the one seen, or an error. An
    // empty result with neither set comes from `_calculer_hash_descripteur`.
    ec.clear();
    autre = false;
    if (fd < 0) {
        // A link (at its name or on the way), or no longer a regular file, is
        // another file than the one seen.
        if (errno == ELOOP || errno == ENOTDIR || errno == EINVAL || errno == EISDIR) {
            autre = true;
        } else {
            ec = std::error_code(errno, std::generic_category());
        }
        return std::nullopt;
    }
    std::optional<std::string> h;
    if (SignatureSource::de_stat(st) != SignatureSource::de_stat(vu)) {
        autre = true;
    } else {
        h = _calculer_hash_descripteur(fd, checkpoint, ec);
    }
    ::close(fd);
    return h;
}

}  // namespace

// `O_NOFOLLOW` concerns the last part of the path only; the form taking `racine` opens the parent
// folder through that guard.
std::optional<std::string> _hash_du_fichier_vu(const fs::path& chemin, const struct ::stat& vu, bool& autre,
                                               const Checkpoint& checkpoint, std::error_code& ec) {
    struct stat st {};
    const int fd = open_regular(chemin.c_str(), st, O_NOFOLLOW);
    return hash_si_vu(fd, st, vu, autre, checkpoint, ec);
}

std::optional<std::string> _hash_du_fichier_vu(const RootGuard& racine, const fs::path& chemin, const struct ::stat& vu,
                                               bool& autre, const Checkpoint& checkpoint, std::error_code& ec) {
    std::string nom;
    Fd dossier;
    dossier.fd = racine.open_parent_beneath(chemin.native(), nom, O_PATH);
    struct stat st {};
    // When the folder cannot be opened, -1 goes on with the errno of that failure, which
    // `hash_si_vu` reads, so no other call may come between.
    const int fd = dossier.fd < 0 ? -1 : open_regular_at(dossier.fd, nom.c_str(), chemin.c_str(), st, O_NOFOLLOW);
    return hash_si_vu(fd, st, vu, autre, checkpoint, ec);
}

}  // namespace quenza::sorting
