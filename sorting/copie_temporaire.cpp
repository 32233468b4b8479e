// The copy: its temporary written from the open source, then forced and
// renamed, for a lone file or for a group forced together.

#include "sorting/transfer.h"
#include "sorting/transfer_detail.h"

#include "sorting/root_guard.h"

#include "platform/os.h"
#include "sorting/hash_cache.h"
#include "sorting/paths.h"
#include "sorting/posix_io.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quenza::sorting {

using namespace transfer_detail;

namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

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

}  // namespace

namespace transfer_detail {

namespace {

// The temporary `temp`, made by its path beneath the held root with no
// link at any level (openat2 makes it in the folder the path reaches as it
// looks), then looked for at its path again: a folder renamed away while
// it was made takes no byte of it. Found in `dossier`, or in the folder its
// path reaches now, which `dossier` becomes. A folder gone from its path is
// made again there first. Its status in `fait`. -1 with `why` set when it
// cannot be made so; the temporary is then gone or, lost with a folder
// moved twice meanwhile, still empty and written down as made. `id`, the
// identity of `dossier`, follows it. `encore` when it went with the folder
// it was made in, renamed away before the look.
int creer_une_fois(const RootGuard& racine, Fd& dossier, const fs::path& temp, mode_t bits, struct stat& fait,
                   FsStatus& why, std::optional<IdentiteDossier>& id, bool& encore) {
    constexpr int flags = O_RDWR | O_CREAT | O_EXCL;
    int fd = racine.open_beneath(temp.native(), flags, bits);
    if (fd < 0 && errno == ENOENT) {
        // Looked at now, not as the round saw it: the one held is no longer
        // at its path.
        FsStatus made;
        const int ici = racine.own_folder_fd_now(temp.parent_path(), made, false);
        if (ici < 0) {
            why = made ? FsStatus::from_os(last_error(), temp.string()) : made;
            return -1;
        }
        dossier.reset();
        dossier.fd = ici;
        id = identite_dossier(dossier.fd);
        // Written down again with the folder it is now made in.
        temporaire_prevu(id, temp);
        fd = racine.open_beneath(temp.native(), flags, bits);
    }
    if (fd < 0) {
        why = errno == ELOOP || errno == ENOTDIR ? link_error() : FsStatus::from_os(last_error(), temp.string());
        return -1;
    }
    if (const TransferFaults* f = faults(); f && f->temp_made) {
        f->temp_made(temp);
    }
    const std::string name = temp.filename().native();
    const auto le_meme = [&fait](const struct stat& la) {
        return la.st_dev == fait.st_dev && la.st_ino == fait.st_ino;
    };
    struct stat la {};
    const auto tient = [&](int dir) {
        return ::fstatat(dir, name.c_str(), &la, AT_SYMLINK_NOFOLLOW) == 0 && le_meme(la);
    };
    struct stat vu {};
    const bool a_sa_place = ::fstat(fd, &fait) == 0 && racine.stat_beneath(temp.native(), vu) == 0 && le_meme(vu);
    const bool dans_le_dossier = tient(dossier.fd);
    if (a_sa_place && dans_le_dossier) {
        return fd;
    }
    if (a_sa_place) {
        // Made in another folder than the one open: that one, as its path
        // reaches it now, is where the copy goes on.
        std::string dernier;
        Fd ici;
        ici.fd = racine.open_parent_beneath(temp.native(), dernier, O_RDONLY);
        if (ici.fd >= 0 && tient(ici.fd)) {
            dossier.reset();
            dossier.fd = std::exchange(ici.fd, -1);
            id = identite_dossier(dossier.fd);
            temporaire_prevu(id, temp);
            return fd;
        }
    }
    ::close(fd);
    if (dans_le_dossier) {
        // Taken away with the folder it was made in: worth another try.
        drop_temporary(dossier.fd, temp);
        encore = true;
    }
    why = FsStatus::failure(FsErrorKind::Other, std::string(MSG_DOSSIER_DEPLACE) + " " + temp.parent_path().string());
    return -1;
}

int creer_sous_racine(const RootGuard& racine, Fd& dossier, const fs::path& temp, mode_t bits, struct stat& fait,
                      FsStatus& why, std::optional<IdentiteDossier>& id) {
    // A folder renamed away between the temporary's making and its look
    // takes it along: it is removed there, and made again in the folder
    // made again at its path. A few times only: a folder renamed at every
    // try ends as the one moved during the transfer.
    for (int essai = 1;; ++essai) {
        bool encore = false;
        const int fd = creer_une_fois(racine, dossier, temp, bits, fait, why, id, encore);
        if (fd >= 0 || !encore || essai == 3) {
            return fd;
        }
    }
}

}  // namespace

FsStatus write_temporary(const SourceOuverte& source, Fd& dossier, const fs::path& temp, const Checkpoint& checkpoint,
                         std::string* source_digest, bool forcer, Fd& garder, const RootGuard* racine,
                         std::optional<IdentiteDossier>* dossier_id) {
    garder.reset();
    Fd out;
    const std::string temp_name = temp.filename().native();
    bool temp_created = false;
    auto fail = [&](FsStatus st) {
        out.reset();
        if (temp_created) {
            drop_temporary(dossier.fd, temp);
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
    std::optional<IdentiteDossier> id = identite_dossier(dossier.fd);
    temporaire_prevu(id, temp);
    // O_EXCL: the temporary never takes over an entry that is already there,
    // a link included. Made with the source's rwx bits (the owner's read
    // and write always, for the copy): most copies then need no change of
    // bits, on a share a round trip each.
    const mode_t bits = src_st.st_mode & 0777;
    // What the umask or a folder's default ACL left of them.
    struct stat made {};
    if (racine) {
        FsStatus why;
        out.fd = creer_sous_racine(*racine, dossier, temp, bits | 0600, made, why, id);
        if (out.fd < 0) {
            return fail(why);
        }
        temp_created = true;
    } else {
        out.fd = ::openat(dossier.fd, temp_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits | 0600);
        if (out.fd < 0) {
            return fail(FsStatus::from_os(last_error(), temp.string()));
        }
        temp_created = true;
        if (::fstat(out.fd, &made) != 0) {
            return fail(FsStatus::from_os(last_error(), temp.string()));
        }
    }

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
    if ((made.st_mode & 07777) != bits && ::fchmod(out.fd, bits) != 0) {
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
    if (dossier_id) {
        *dossier_id = id;
    }
    return FsStatus::success();
}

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

FsStatus ecrire_copie(const SourceOuverte& source, const fs::path& dst, const Checkpoint& checkpoint,
                      const RootGuard* racine, bool voir_cible, std::string* source_digest, bool forcer,
                      CopieEcrite& out, bool racine_du_groupe) {
    if (FsStatus st = open_copy_folder(dst.parent_path(), racine, out.dossier, racine_du_groupe); !st) {
        return st;
    }
    if (voir_cible) {
        if (FsStatus st = check_copy_target(out.dossier.fd, dst); !st) {
            return st;
        }
    }
    out.temporaire = temp_path_for(dst);
    return write_temporary(source, out.dossier, out.temporaire, checkpoint, source_digest, forcer, out.ecrite, racine,
                           &out.dossier_id);
}

}  // namespace transfer_detail

namespace {

// The copy proper, from an open source to an absolute destination.
FsStatus copy_open(const SourceOuverte& source, const fs::path& destination, const Checkpoint& checkpoint,
                   const RootGuard* racine) {
    CopieEcrite copie;
    if (FsStatus st = ecrire_copie(source, destination, checkpoint, racine, true, nullptr, true, copie); !st) {
        return st;
    }
    auto fail = [&](FsStatus st) {
        copie.ecrite.reset();
        drop_temporary(copie.dossier.fd, copie.temporaire);
        return st;
    };
    // A network file system may say only at the close that the bytes were
    // refused.
    if (copie.ecrite.reset() != 0) {
        return fail(FsStatus::from_os(last_error(), copie.temporaire.string()));
    }
    temp_complete_seam(copie.temporaire, destination);
    if (std::error_code rec = publish_at(copie.dossier.fd, copie.temporaire, destination)) {
        return fail(rename_status(rec, destination));
    }
    // The folder is not synced here: its caller does, once per folder for a
    // whole run of copies.
    return FsStatus::success();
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
      dossier_id_(other.dossier_id_),
      dev_(other.dev_),
      ino_(other.ino_),
      racine_(other.racine_),
      sur_disque_(other.sur_disque_),
      posee_connue_(other.posee_connue_),
      posee_(other.posee_),
      temporaire_(std::move(other.temporaire_)),
      destination_(std::move(other.destination_)) {
    other.temporaire_.clear();
}

CopieTemporaire& CopieTemporaire::operator=(CopieTemporaire&& other) noexcept {
    if (this != &other) {
        abandonner();
        fd_ = std::exchange(other.fd_, -1);
        dossier_ = std::exchange(other.dossier_, -1);
        dossier_id_ = other.dossier_id_;
        dev_ = other.dev_;
        ino_ = other.ino_;
        racine_ = other.racine_;
        sur_disque_ = other.sur_disque_;
        posee_connue_ = other.posee_connue_;
        posee_ = other.posee_;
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

void CopieTemporaire::prendre(transfer_detail::CopieEcrite& ecrite, const fs::path& destination,
                              const RootGuard* racine) {
    fd_ = std::exchange(ecrite.ecrite.fd, -1);
    dossier_ = std::exchange(ecrite.dossier.fd, -1);
    dossier_id_ = ecrite.dossier_id;
    temporaire_ = ecrite.temporaire;
    destination_ = destination;
    racine_ = racine;
}

FsStatus _ecrire_copie_temporaire(const fs::path& source, const fs::path& destination, const Checkpoint& checkpoint,
                                  const SignatureSource* attendue, const RootGuard* racine, CopieTemporaire& out,
                                  bool racine_du_groupe) {
    out = CopieTemporaire();
    SourceOuverte ouverte;
    fs::path dst;
    if (FsStatus st = ouvrir_copie(source, destination, attendue, ouverte, dst); !st) {
        return st;
    }
    // The name is not asked of the folder again, as for a move's copy: the
    // sort has just found it free, and the copy takes it only by a rename
    // that never replaces an entry.
    CopieEcrite ecrite;
    if (FsStatus st = ecrire_copie(ouverte, dst, checkpoint, racine, false, nullptr, false, ecrite, racine_du_groupe);
        !st) {
        return st;
    }
    CopieTemporaire c;
    c.prendre(ecrite, dst, racine);
    struct stat st {};
    if (::fstat(c.fd_, &st) != 0) {
        return FsStatus::from_os(last_error(), ecrite.temporaire.string());
    }
    c.dev_ = st.st_dev;
    c.ino_ = st.st_ino;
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
    // Only into the folder its path reaches now, beneath the root with no
    // link on the way: one renamed since the temporary was written has the
    // temporary follow to the folder made again there; one whose path now
    // goes through a link receives no copy.
    if (copie.racine_) {
        if (FsStatus st = suivre_au_dossier_atteint(*copie.racine_, dossier, copie.dossier_, copie.temporaire_); !st) {
            return fail(st);
        }
        copie.dossier_id_.reset();
    }
    if (std::error_code rec = publish_at(copie.dossier_, copie.temporaire_, copie.destination_)) {
        return fail(rename_status(rec, copie.destination_));
    }
    copie.temporaire_.clear();
    // The copy is where its path says, or follows a folder moved meanwhile
    // to the one made again there; else it goes (the source is untouched).
    if (copie.racine_) {
        int dirfd = copie.dossier_;
        if (FsStatus st = copie_a_sa_place(*copie.racine_, dossier, dirfd, copie.destination_.filename().native(),
                                           copie.destination_, copie.dev_, copie.ino_, &copie.posee_);
            !st) {
            return fail(st);
        }
        copie.posee_connue_ = true;
        if (garder_dossier && dirfd != copie.dossier_) {
            // The folder it followed to is the one its caller forces.
            const int suivi = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
            if (suivi < 0) {
                return fail(FsStatus::from_os(last_error(), dossier.string()));
            }
            ::close(copie.dossier_);
            copie.dossier_ = suivi;
            copie.dossier_id_.reset();
        }
    }
    if (!garder_dossier) {
        copie.abandonner();
    }
    return FsStatus::success();
}

PublicationsDuGroupe::~PublicationsDuGroupe() {
    for (auto& [chemin, d] : dossiers_) {
        ::close(d.fd);
    }
}

FsStatus PublicationsDuGroupe::voir_dossier(const CopieTemporaire& copie, const Dossier** trouve) {
    const fs::path dossier = copie.destination_.parent_path();
    // The folder its path reaches beneath the root with no link at any
    // level, looked at once for the group, in a descriptor of our own: the
    // guard may let its own go while the group is named.
    if (auto it = dossiers_.find(dossier.native()); it != dossiers_.end()) {
        *trouve = &it->second;
        return FsStatus::success();
    }
    if (auto it = refuses_.find(dossier.native()); it != refuses_.end()) {
        return it->second;
    }
    const auto refuser = [&](FsStatus st) {
        refuses_.emplace(dossier.native(), st);
        return st;
    };
    FsStatus why;
    const int ici = copie.racine_->own_folder_fd_now(dossier, why, false);
    if (ici < 0) {
        return refuser(why ? FsStatus::from_os(std::make_error_code(std::errc::bad_file_descriptor), dossier.string())
                           : why);
    }
    const std::optional<IdentiteDossier> id = identite_dossier(ici);
    if (!id) {
        const std::error_code ec = last_error();
        ::close(ici);
        return refuser(FsStatus::from_os(ec, dossier.string()));
    }
    *trouve = &dossiers_.emplace(dossier.native(), Dossier{ici, *id}).first->second;
    return FsStatus::success();
}

std::vector<FsStatus> PublicationsDuGroupe::publier_ensemble(const std::vector<CopieTemporaire*>& copies,
                                                            unsigned fils) {
    std::vector<FsStatus> statuts(copies.size());
    // The folders first, one after the other: the threads then only read
    // what was found.
    for (CopieTemporaire* c : copies) {
        const Dossier* trouve = nullptr;
        if (c->racine_ && !c->temporaire_.empty() && c->sur_disque_) {
            (void)voir_dossier(*c, &trouve);
        }
    }
    _cote_a_cote(copies.size(), fils, [&](std::size_t i) {
        try {
            statuts[i] = publier(*copies[i]);
        } catch (const std::exception& e) {
            copies[i]->abandonner();
            statuts[i] = FsStatus::failure(FsErrorKind::Other, e.what());
        }
    });
    return statuts;
}

void _cote_a_cote(std::size_t n, unsigned fils, const std::function<void(std::size_t)>& faire) {
    std::atomic<std::size_t> suivante{0};
    const auto prendre = [&] {
        for (std::size_t i = suivante++; i < n; i = suivante++) {
            faire(i);
        }
    };
    const unsigned combien = static_cast<unsigned>(std::min<std::size_t>(fils, n));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < combien; ++t) {
        try {
            threads.emplace_back(prendre);
        } catch (const std::system_error&) {
            // No thread to be had: those started and this one share the work.
            break;
        }
    }
    prendre();
    for (std::thread& t : threads) {
        t.join();
    }
}

FsStatus PublicationsDuGroupe::publier(CopieTemporaire& copie) {
    if (!copie.racine_ || copie.temporaire_.empty() || !copie.sur_disque_) {
        return _publier_copie_temporaire(copie);
    }
    auto fail = [&](FsStatus st) {
        copie.abandonner();
        return st;
    };
    if (copie.fd_ >= 0 && ::close(std::exchange(copie.fd_, -1)) != 0) {
        return fail(FsStatus::from_os(last_error(), copie.temporaire_.string()));
    }
    const fs::path dossier = copie.destination_.parent_path();
    const Dossier* trouve = nullptr;
    if (FsStatus st = voir_dossier(copie, &trouve); !st) {
        return fail(st);
    }
    const Dossier& d = *trouve;
    if (!copie.dossier_id_) {
        copie.dossier_id_ = identite_dossier(copie.dossier_);
    }
    if (copie.dossier_id_ != d.id) {
        // Moved since the temporary was written: it follows to the folder
        // made again there, never over a name taken there, written down
        // there first.
        Fd propre;
        propre.fd = ::fcntl(d.fd, F_DUPFD_CLOEXEC, 0);
        if (propre.fd < 0) {
            return fail(FsStatus::from_os(last_error(), dossier.string()));
        }
        const std::string nom = copie.temporaire_.filename().native();
        temporaire_prevu(std::optional<IdentiteDossier>(d.id), copie.temporaire_);
        if (std::error_code rec = platform::rename_no_replace_at(copie.dossier_, nom, propre.fd, nom)) {
            return fail(FsStatus::from_os(rec, copie.temporaire_.string()));
        }
        ::close(copie.dossier_);
        copie.dossier_ = std::exchange(propre.fd, -1);
        copie.dossier_id_ = d.id;
    }
    if (std::error_code rec = publish_at(copie.dossier_, copie.temporaire_, copie.destination_)) {
        return fail(rename_status(rec, copie.destination_));
    }
    copie.temporaire_.clear();
    // Each copy's own arrival check, whatever the group's look saw: one
    // whose folder was swapped since follows it to the folder made again
    // at its path, or goes.
    int dirfd = copie.dossier_;
    if (FsStatus st = copie_a_sa_place(*copie.racine_, dossier, dirfd, copie.destination_.filename().native(),
                                       copie.destination_, copie.dev_, copie.ino_, &copie.posee_);
        !st) {
        return fail(st);
    }
    copie.posee_connue_ = true;
    copie.abandonner();
    return FsStatus::success();
}

std::optional<std::string> _relire_copie_temporaire(const CopieTemporaire& copie, const Checkpoint& checkpoint,
                                                    std::error_code& ec) {
    if (copie.fd_ < 0) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return std::nullopt;
    }
    return _calculer_hash_descripteur(copie.fd_, checkpoint, ec);
}

}  // namespace quenza::sorting
