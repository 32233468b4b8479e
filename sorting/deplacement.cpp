// The move of one file: a rename on one volume checked to have moved the
// file opened, else a verified copy and the source's removal.

#include "sorting/transfer.h"
#include "sorting/transfer_detail.h"

#include "sorting/root_guard.h"

#include "platform/os.h"
#include "sorting/hash_cache.h"
#include "sorting/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace quenza::sorting {

using namespace transfer_detail;

namespace {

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
// under `name` (`to` is its path, for the seam). On a file system with no
// such rename the fallback stays on the folders held too.
// `racine`, when given, is looked at before that fallback.
// A source opened in a folder held goes from that folder by its name alone.
std::error_code rename_into(const SourceOuverte& source, const fs::path& to, int dirfd, const std::string& name,
                            const RootGuard* racine) {
    const fs::path& from = source.chemin();
    if (const TransferFaults* f = faults(); f && f->before_rename) {
        f->before_rename(from, to);
    }
    const int depuis = source.dossier_fd();
    const int depuis_fd = depuis >= 0 ? depuis : AT_FDCWD;
    const fs::path depuis_nom = depuis >= 0 ? fs::path(source.nom()) : from;
    if (::syscall(SYS_renameat2, depuis_fd, depuis_nom.c_str(), dirfd, name.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    const int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        if (racine) {
            if (FsStatus st = racine->check(); !st) {
                return st.code ? st.code : std::make_error_code(std::errc::no_such_device);
            }
        }
        return platform::rename_no_replace_at(depuis_fd, depuis_nom, dirfd, name);
    }
    return std::error_code(err, std::generic_category());
}

// Renames the entry `name` of the folder held as `dirfd` back to the
// source's name, never over anything that took it since.
std::error_code back_to_source(const SourceOuverte& source, int dirfd, const std::string& name) {
    const int retour = source.dossier_fd();
    return platform::rename_no_replace_at(dirfd, name, retour >= 0 ? retour : AT_FDCWD,
                                          retour >= 0 ? fs::path(source.nom()) : source.chemin());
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
    if (const std::error_code back = back_to_source(source, dirfd, name)) {
        return FsStatus::failure(FsErrorKind::Other, std::string(MSG_SOURCE_CHANGEE) + " " + destination.string(), back);
    }
    return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
}

// check_arrival_at for a folder held below `racine`: the file must also be
// where its path says, looked up from the root's descriptor. When the
// folder it went through was moved meanwhile it follows to the folder made
// again at that path, or goes back to its source.
// `folder` gives the destination's folder as a path, made only when the
// file did not arrive where its path says.
template <class Dossier>
FsStatus check_arrival_below(const SourceOuverte& source, const fs::path& destination, int& dirfd,
                             const std::string& name, const RootGuard& racine, const Dossier& folder,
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
    if (suivre_dossier(racine, folder(), dirfd, name, destination, dev, ino, &st)) {
        if (arrivee) {
            arrivee->connue = true;
            arrivee->etat = st;
        }
        return FsStatus::success();
    }
    if (arrivee) {
        arrivee->connue = false;
    }
    const std::error_code back = back_to_source(source, dirfd, name);
    return FsStatus::failure(FsErrorKind::Other, std::string(MSG_DOSSIER_DEPLACE) + " " + destination.string(), back);
}

// One move from an open source to an absolute destination, in its steps:
// the destination's folder held, a rename on one volume, else the verified
// copy to another volume, its publication and the source's removal.
class Deplacement {
public:
    // `same_volume` is the answer already known, if any.
    Deplacement(const SourceOuverte& source, const fs::path& dst, const std::string& expected_hash,
                const Checkpoint& checkpoint, std::optional<bool> same_volume, const RootGuard* racine,
                bool racine_vue_ensuite, ArriveeDeplacement* arrivee)
        : source_(source),
          src_(source.chemin()),
          dst_(dst),
          expected_hash_(expected_hash),
          checkpoint_(checkpoint),
          same_volume_(same_volume),
          racine_(racine),
          racine_vue_ensuite_(racine_vue_ensuite),
          arrivee_(arrivee) {}

    FsStatus executer() {
        if (FsStatus st = tenir_dossier(); !st) {
            return st;
        }
        if (renommer_) {
            if (std::optional<FsStatus> fait = renommer()) {
                return *fait;
            }
            // Another disk after all: the verified copy below covers it, its
            // check resting on the source bytes the copy reads.
        }
        return copier();
    }

private:
    const fs::path& destination_dir() {
        if (!dossier_chemin_) {
            dossier_chemin_ = dst_.parent_path();
        }
        return *dossier_chemin_;
    }

    // The folder held at `texte` as `folder_fd_now` gives it or, when the
    // guard keeps no more folders, one of this move's own (`dossier_`)
    // reached the same way: a rename below a held root never goes by the
    // path. -1 with `why` a failure when it cannot be reached so.
    int dossier_maintenant(std::string_view texte, FsStatus& why, bool check_root) {
        const int fd = racine_->folder_fd_now(texte, why, check_root);
        if (fd >= 0 || !why) {
            return fd;
        }
        dossier_.reset();
        dossier_.fd = racine_->open_folder(destination_dir(), why, check_root);
        return dossier_.fd;
    }

    // The destination's folder, and whether the move is a rename. Below a
    // held root the folder is reached through its descriptor, kept from the
    // first file that went there. For a caller that looks at the root once
    // its batch is done, a rename on one volume goes through it alone, with
    // no look at the root's path: a root replaced meanwhile never receives
    // the file. Anything that goes by the path looks at the root first.
    // A rename on one volume by any other caller goes through the held
    // folder too, once the root is looked at: a link put in the folder's
    // place meanwhile is never followed, and the folder is not walked again.
    FsStatus tenir_dossier() {
        // `dst` is absolute, normal and has a name: its folder is the text
        // before its last separator. Made a path only off the usual way.
        const std::string& dst_texte = dst_.native();
        const std::size_t coupe = dst_texte.rfind('/');
        const std::string_view dossier_texte =
            coupe == 0 ? std::string_view(dst_texte).substr(0, 1) : std::string_view(dst_texte).substr(0, coupe);
        const bool renommage = racine_vue_ensuite_ && same_volume_.value_or(false);
        // Known before the folder is asked for: a caller that leaves the volume
        // to the move gets the held folder too, or its rename would go by the
        // path and follow a link put in a folder's place since the last look.
        renommer_ = same_volume_ ? *same_volume_ : _meme_volume(src_, destination_dir());
        if (racine_ && renommer_) {
            FsStatus why;
            // Its path looked at right before the rename, beneath the root
            // with no link on the way: a folder renamed away since, with a
            // link to it put at its old name, never receives the file.
            dirfd_ = dossier_maintenant(dossier_texte, why, !renommage);
            if (dirfd_ < 0) {
                return why;
            }
        }
        // A copy to another volume makes its folder as it opens it, below.
        if (dirfd_ < 0 && renommer_) {
            if (FsStatus st = prepare_folder(destination_dir(), racine_); !st) {
                return st;
            }
        }
        // The root not looked at yet: only for a rename through the descriptor.
        racine_vue_ = dirfd_ < 0 || !renommage;
        name_.assign(std::string_view(dst_texte).substr(coupe + 1));
        return FsStatus::success();
    }

    // A look at the destination's own entry: a link (dangling or not) is
    // refused, anything else there already exists.
    std::optional<FsStatus> entree_prise() const {
        struct stat dst_st {};
        if ((dirfd_ >= 0 ? ::fstatat(dirfd_, name_.c_str(), &dst_st, AT_SYMLINK_NOFOLLOW)
                         : ::lstat(dst_.c_str(), &dst_st)) != 0) {
            return std::nullopt;
        }
        if (S_ISLNK(dst_st.st_mode)) {
            return FsStatus::failure(FsErrorKind::Other, MSG_DESTINATION_LIEN);
        }
        return already_exists(dst_);
    }

    // A rename that replaces nothing tells by itself that the name is
    // taken: the entry is looked at only then, to say by what.
    FsStatus echec_renommage(const std::error_code& rec) const {
        if (rec == std::errc::file_exists) {
            if (auto prise = entree_prise()) {
                return *prise;
            }
        }
        return rename_failure(rec, src_, dst_);
    }

    // The rename on one volume; nullopt when the volumes differ after all.
    std::optional<FsStatus> renommer() {
        if (dirfd_ >= 0) {
            return renommer_dans_dossier_tenu();
        }
        if (std::error_code rec = checked_rename(src_, dst_, source_.dossier_fd(), source_.nom()); !rec) {
            return check_arrival(source_, dst_, arrivee_);
        } else if (!_erreur_autre_disque(rec)) {
            return echec_renommage(rec);
        }
        return std::nullopt;
    }

    std::optional<FsStatus> renommer_dans_dossier_tenu() {
        const RootGuard* vue = racine_vue_ ? nullptr : racine_;
        std::error_code rec = rename_into(source_, dst_, dirfd_, name_, vue);
        if (rec == std::errc::no_such_file_or_directory && entry_exists(src_)) {
            // The held folder may have been removed since: looked at, and
            // made again if so.
            FsStatus why;
            const int again = dossier_maintenant(destination_dir().native(), why, false);
            if (again < 0) {
                return why;
            }
            dirfd_ = again;
            rec = rename_into(source_, dst_, dirfd_, name_, vue);
        }
        if (!rec) {
            FsStatus arrive = check_arrival_below(
                source_, dst_, dirfd_, name_, *racine_, [this]() -> const fs::path& { return destination_dir(); },
                arrivee_);
            // A caller that never looks at the root once its moves are
            // done has it looked at again: a root replaced between the
            // first look and the rename keeps no file its path no longer
            // reaches. One that cannot go back stays where it is, in the
            // folder taken.
            if (arrive && !racine_vue_ensuite_) {
                if (FsStatus st = racine_->check(); !st && !back_to_source(source_, dirfd_, name_)) {
                    if (arrivee_) {
                        arrivee_->connue = false;
                    }
                    return st;
                }
            }
            return arrive;
        }
        if (!_erreur_autre_disque(rec)) {
            return echec_renommage(rec);
        }
        return std::nullopt;
    }

    // The copy goes into its folder open, by its name alone. A copy is long:
    // a name taken is found before it starts.
    FsStatus ouvrir_dossier_copie() {
        if (dirfd_ >= 0 && dirfd_ != dossier_.fd) {
            dossier_.fd = ::fcntl(dirfd_, F_DUPFD_CLOEXEC, 0);
            if (dossier_.fd < 0) {
                return FsStatus::from_os(last_error(), destination_dir().string());
            }
        } else if (FsStatus st = open_copy_folder(destination_dir(), racine_, dossier_); !st) {
            return st;
        }
        dirfd_ = dossier_.fd;
        if (auto prise = entree_prise()) {
            return *prise;
        }
        if (!racine_vue_) {
            if (FsStatus st = racine_->check(); !st) {
                return st;
            }
        }
        return FsStatus::success();
    }

    // A source opened only to be renamed is opened again for reading, and
    // must still be the same file.
    FsStatus ouvrir_lecture() {
        if (!source_.lisible()) {
            const SignatureSource ouverte = source_.signature();
            if (FsStatus st = SourceOuverte::ouvrir(src_, &ouverte, true, relue_); !st) {
                return st;
            }
            lue_ = &relue_;
        }
        return FsStatus::success();
    }

    FsStatus abandonner_copie(FsStatus st) {
        ecrite_.reset();
        drop_temporary(dirfd_, temp_);
        return st;
    }

    // The copy to another volume, written, read back and checked, then
    // given its name; the source goes once that name is on the disk.
    FsStatus copier() {
        if (FsStatus st = ouvrir_dossier_copie(); !st) {
            return st;
        }
        if (FsStatus st = ouvrir_lecture(); !st) {
            return st;
        }
        // One temporary, straight from the source: its name is short, so every
        // name the destination can hold can be moved there.
        temp_ = temp_path_for(dst_);
        std::string source_digest;
        FsStatus ecrit = write_temporary(*lue_, dossier_, temp_, checkpoint_,
                                         expected_hash_.empty() ? &source_digest : nullptr, true, ecrite_, racine_);
        dirfd_ = dossier_.fd;
        if (!ecrit) {
            return ecrit;
        }
        temp_complete_seam(temp_, dst_);
        struct stat copie {};
        if (::fstat(ecrite_.fd, &copie) != 0) {
            return abandonner_copie(FsStatus::from_os(last_error(), temp_.string()));
        }
        // Every cross-volume move is verified: against the caller's hash when it
        // holds one, else against the bytes the copy read from the source. What
        // was written is read back through the temporary's own descriptor.
        const std::string& reference = expected_hash_.empty() ? source_digest : expected_hash_;
        std::error_code hec;
        std::optional<std::string> copied = _calculer_hash_descripteur(ecrite_.fd, checkpoint_, hec);
        if (!hec && ecrite_.reset() != 0) {
            hec = last_error();
        }
        if (hec) {
            return abandonner_copie(FsStatus::from_os(hec, temp_.string()));
        }
        if (FsStatus st = copie_verifiee(copied, reference, *lue_, src_); !st) {
            return abandonner_copie(st);
        }
        // Only into the folder its path reaches now, as a sort's copies.
        if (racine_) {
            FsStatus st = suivre_au_dossier_atteint(*racine_, destination_dir(), dossier_.fd, temp_);
            dirfd_ = dossier_.fd;
            if (!st) {
                return abandonner_copie(st);
            }
        }
        if (std::error_code rec = publish_at(dirfd_, temp_, dst_)) {
            return abandonner_copie(rename_status(rec, dst_));
        }
        return poser_copie(copie);
    }

    // The copy published: where its path says (or following a folder moved
    // meanwhile), its name forced to the disk, then the source removed.
    FsStatus poser_copie(const struct stat& copie) {
        if (racine_) {
            struct stat vu {};
            if (FsStatus st = copie_a_sa_place(*racine_, destination_dir(), dirfd_, name_, dst_, copie.st_dev,
                                               copie.st_ino, &vu);
                !st) {
                return st;
            }
            if (arrivee_) {
                arrivee_->connue = true;
                arrivee_->etat = vu;
            }
        }
        copie_posee(dirfd_, name_, dst_, copie, lue_->etat());
        // The source goes only once its new place is known to survive a power
        // cut; otherwise both stay and the caller hears of it.
        if (std::error_code sec = sync_copies_folder(destination_dir(), dirfd_)) {
            return FsStatus::from_os(sec, destination_dir().string());
        }
        return remove_moved_source(*lue_, src_, dirfd_, fs::path(name_), dst_, copie);
    }

    const SourceOuverte& source_;
    const fs::path& src_;
    const fs::path& dst_;
    const std::string& expected_hash_;
    const Checkpoint& checkpoint_;
    const std::optional<bool> same_volume_;
    const RootGuard* const racine_;
    const bool racine_vue_ensuite_;
    ArriveeDeplacement* const arrivee_;

    std::optional<fs::path> dossier_chemin_;
    bool renommer_ = false;
    bool racine_vue_ = true;
    int dirfd_ = -1;
    std::string name_;
    // The copy's folder, the source as read and the temporary, closed in
    // this order's reverse when the move ends.
    Fd dossier_;
    const SourceOuverte* lue_ = &source_;
    SourceOuverte relue_;
    fs::path temp_;
    Fd ecrite_;
};

FsStatus move_open(const SourceOuverte& source, const fs::path& dst, const std::string& expected_hash,
                   const Checkpoint& checkpoint, std::optional<bool> same_volume, const RootGuard* racine,
                   bool racine_vue_ensuite = false, ArriveeDeplacement* arrivee = nullptr) {
    return Deplacement(source, dst, expected_hash, checkpoint, same_volume, racine, racine_vue_ensuite, arrivee)
        .executer();
}

}  // namespace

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
    // A source below the held root (a copy moved aside in the destination)
    // is reached beneath it with no link at any level, as the destination
    // is, once the root is seen to be the one held: a folder on its way
    // swapped for a link never gives up another file of that name.
    const bool sous_racine = racine && racine->below(src.native());
    if (sous_racine) {
        if (FsStatus st = racine->check(); !st) {
            return st;
        }
    }
    SourceOuverte ouverte;
    if (FsStatus st = sous_racine ? SourceOuverte::ouvrir_sous(*racine, src, attendue, !same_volume, ouverte)
                                  : SourceOuverte::ouvrir(src, attendue, !same_volume, ouverte);
        !st) {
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

}  // namespace quenza::sorting
