#pragma once

// Putting a user's file into place without ever losing or overwriting one:
// the bytes go to a hidden temporary beside the target, are forced to disk
// and take the target's name by a rename that never replaces a file; a move
// deletes its source only once the file is complete and verified at its new
// place. The source is opened once, never through a link, and every byte
// copied or hashed is read from that one descriptor; a renamed name is
// checked to hold the file that was opened.
//
// source_ouverte.cpp opens the source and its folder, copie_temporaire.cpp
// writes and publishes a copy, copie_deplacee.cpp moves a group's files to
// another volume, deplacement.cpp moves one file, transfer.cpp holds what
// they share (transfer_detail.h declares their common steps).

#include "sorting/checkpoint.h"
#include "sorting/fs_status.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace quenza::sorting {

namespace fs = std::filesystem;

class RootGuard;

inline constexpr std::size_t COPY_BLOCK_SIZE = 1'048'576;

// Bytes of the target's name that its temporary's name starts with.
inline constexpr std::size_t TEMP_NAME_PREFIX_MAX = 32;

// "." + the start of the name (at most TEMP_NAME_PREFIX_MAX bytes, never
// cut inside a UTF-8 sequence) + ".QUENZA-copy-" + 32 hex digits of a fresh
// v4 UUID + ".tmp", in the folder of `destination`: at most 82 bytes, so a
// temporary fits wherever its target's name fits (255 bytes on Linux file
// systems). Each transfer writes exactly one, never a temporary of a
// temporary.
fs::path temp_path_for(const fs::path& destination);
// What every temporary of `destination` is named up to its hex digits.
std::string temp_name_start(const fs::path& destination);

// The device and inode of the folder a file is made, placed or set aside
// in. The folder may be renamed, within its root or out of it, while the
// file is there: its path then no longer says where the file is, its
// identity still does.
struct IdentiteDossier {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;

    bool operator==(const IdentiteDossier&) const = default;
    auto operator<=>(const IdentiteDossier&) const = default;
};

// The file a caller decided to transfer: device, inode, size and
// modification time of one lstat of a regular file.
struct SignatureSource {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;

    bool operator==(const SignatureSource&) const = default;
    static SignatureSource de_stat(const struct ::stat& st);
};

// A source folder held open (a path descriptor) so that the files of it
// are reached by their names alone; shared by the sources opened in it and
// closed with the last of them.
class DossierSource {
public:
    ~DossierSource();
    DossierSource(const DossierSource&) = delete;
    DossierSource& operator=(const DossierSource&) = delete;
    // The folder at `chemin` as its path reaches it now; null when it
    // cannot be opened as a folder.
    static std::shared_ptr<const DossierSource> ouvrir(const fs::path& chemin);
    int fd() const { return fd_; }

private:
    friend class SourceOuverte;
    explicit DossierSource(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The source of a transfer, opened once by its name without following a
// link and found, by the descriptor's own status, to be a regular file and
// (when one is given) the file the caller decided on. The transfer reads
// only through this descriptor and tells by it whether a name still holds
// that file. Closed when destroyed.
class SourceOuverte {
public:
    SourceOuverte() = default;
    ~SourceOuverte();
    SourceOuverte(SourceOuverte&& other) noexcept;
    SourceOuverte& operator=(SourceOuverte&& other) noexcept;
    SourceOuverte(const SourceOuverte&) = delete;
    SourceOuverte& operator=(const SourceOuverte&) = delete;

    // `lecture`: opened for reading (a copy, a hash); otherwise a path
    // descriptor that reads nothing, for a rename, which needs no right to
    // read the file. NotFound when nothing or no regular file is there (a
    // link, a folder); SourceChanged when it is another file than
    // `attendue`; an OS error otherwise (a read refused, a lease held by
    // another program).
    static FsStatus ouvrir(const fs::path& chemin, const SignatureSource* attendue, bool lecture, SourceOuverte& out);
    // The same for the entry named as `chemin`'s last part in the folder
    // `dossier` holds (the folder `chemin` names), reached by that name
    // alone; its later looks and its rename on one volume go by that name
    // in that folder too. `chemin` absolute.
    static FsStatus ouvrir_dans(std::shared_ptr<const DossierSource> dossier, const fs::path& chemin, bool lecture,
                                SourceOuverte& out);
    // The same for a file below a held root (a sorted file the undo puts
    // back, a copy moved aside): its folder reached beneath the root with no
    // link at any level (a link on the way fails it, with the link's message),
    // then the file by its name there as `ouvrir_dans` does, and it must be
    // `attendue` when one is given.
    static FsStatus ouvrir_sous(const RootGuard& racine, const fs::path& chemin, const SignatureSource* attendue,
                                bool lecture, SourceOuverte& out);
    // The look a new open would take now, without one: NotFound when the
    // name no longer holds a regular file, SourceChanged when it holds
    // another file than this one or this one is no longer `attendue`.
    FsStatus revoir(const SignatureSource& attendue) const;

    bool ouverte() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool lisible() const { return lisible_; }
    const fs::path& chemin() const { return chemin_; }
    const struct ::stat& etat() const { return etat_; }
    SignatureSource signature() const { return SignatureSource::de_stat(etat_); }
    // The entry at `p` (not followed) is this very file.
    bool est_a(const fs::path& p) const;
    // The folder held it was opened in (-1: opened by its path) and its name
    // there.
    int dossier_fd() const { return dossier_ ? dossier_->fd() : -1; }
    const std::string& nom() const { return nom_; }

private:
    int fd_ = -1;
    bool lisible_ = false;
    fs::path chemin_;
    std::shared_ptr<const DossierSource> dossier_;
    std::string nom_;
    struct ::stat etat_ {};
};

// Copies `source` to `destination`, which must not exist. Missing folders are
// created, but never through a link. The checkpoint runs before every 1 MiB
// block (an empty one never stops). The copy keeps the source's access and
// modification times, permission bits and creation time. On any failure the
// temporary is removed, the source is untouched and the destination absent.
// The bytes are synced before the rename; the folder is not, so the caller
// makes the new name durable with `_synchroniser_dossier_copies` (a sort
// does it once per folder rather than once per file: the source stays
// where it is until then).
// The source is opened once without following a link (a link is refused as
// no regular file) and, when `attendue` is given, must be that file.
// With `racine`, the destination's missing folders are made through that
// held root, which must still be the folder it was (else Unreachable).
// Once its folder is made the copy goes through that folder's descriptor
// alone: a link put since in its place, or in a folder's above it, never
// takes the copy elsewhere.
FsStatus _copier_fichier_interruptible(const fs::path& source, const fs::path& destination,
                                       const Checkpoint& checkpoint, const SignatureSource* attendue = nullptr,
                                       const RootGuard* racine = nullptr);

struct CopieDeplacee;
namespace transfer_detail {
struct CopieEcrite;
}

// A copy written to a fresh temporary beside its target and not yet forced
// to the disk nor renamed, so that a sort pays one flush for a whole group
// of copies. Its temporary is removed when it is dropped unpublished.
class CopieTemporaire {
public:
    CopieTemporaire() = default;
    ~CopieTemporaire();
    CopieTemporaire(CopieTemporaire&& other) noexcept;
    CopieTemporaire& operator=(CopieTemporaire&& other) noexcept;
    CopieTemporaire(const CopieTemporaire&) = delete;
    CopieTemporaire& operator=(const CopieTemporaire&) = delete;

    const fs::path& temporaire() const { return temporaire_; }
    const fs::path& destination() const { return destination_; }
    bool sur_disque() const { return sur_disque_; }
    // The folder it was made in, open (-1 once dropped); kept past the
    // publication when asked, for the folder's own flush.
    int dossier_fd() const { return dossier_; }
    // The file written, the temporary and then the copy once published
    // (0 before it is written).
    dev_t dev() const { return dev_; }
    ino_t ino() const { return ino_; }
    // Once published below a held root: the copy's status as the look that
    // found it where its path says took it (none otherwise).
    const struct ::stat* posee() const { return posee_connue_ ? &posee_ : nullptr; }
    // Removes the temporary (nothing when it was published).
    void abandonner();

private:
    friend class PublicationsDuGroupe;
    friend FsStatus _ecrire_copie_temporaire(const fs::path&, const fs::path&, const Checkpoint&,
                                             const SignatureSource*, const RootGuard*, CopieTemporaire&, bool);
    friend std::error_code _forcer_copies_temporaires(const std::vector<CopieTemporaire*>&);
    friend FsStatus _publier_copie_temporaire(CopieTemporaire&, bool);
    friend FsStatus _ecrire_copie_deplacee(const fs::path&, const fs::path&, const Checkpoint&,
                                           const SignatureSource*, const RootGuard*, bool, CopieDeplacee&, bool);
    friend FsStatus _publier_copie_deplacee(CopieDeplacee&, const std::string&);
    friend std::optional<std::string> _relire_copie_temporaire(const CopieTemporaire&, const Checkpoint&,
                                                               std::error_code&);
    // Takes over the temporary `ecrite` wrote for `destination`.
    void prendre(transfer_detail::CopieEcrite& ecrite, const fs::path& destination, const RootGuard* racine);
    // The temporary, open for reading and writing, and the folder it was
    // made in, where it is renamed and removed by its name alone.
    int fd_ = -1;
    int dossier_ = -1;
    // The identity of that folder, when it could be told.
    std::optional<IdentiteDossier> dossier_id_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    // The held root it was made below, if any: the folder its path reaches
    // is looked at again before it takes its name.
    const RootGuard* racine_ = nullptr;
    bool sur_disque_ = false;
    bool posee_connue_ = false;
    struct ::stat posee_ {};
    fs::path temporaire_;
    fs::path destination_;
};

// The first half of `_copier_fichier_interruptible`: the same checks but
// that of the target's name (a sort has just found it free; the rename
// refuses any entry there), the same temporary with the source's times and
// bits, but its bytes not yet forced and no rename. With `racine_du_groupe`,
// neither the root nor the folder is looked at for this copy: its caller
// looks at the root once for a group of copies before any takes its name
// (the temporary is still made beneath the root's descriptor, where its
// folder's path reaches now).
FsStatus _ecrire_copie_temporaire(const fs::path& source, const fs::path& destination, const Checkpoint& checkpoint,
                                  const SignatureSource* attendue, const RootGuard* racine, CopieTemporaire& out,
                                  bool racine_du_groupe = false);
// Forces every given temporary's bytes to the disk: a lone one by its own
// fsync, several by one syncfs per file system, a flush of each file where
// that fails. The first error of a file that could not be forced; the
// others are marked on the disk.
std::error_code _forcer_copies_temporaires(const std::vector<CopieTemporaire*>& copies);
// The second half: a temporary forced to the disk takes its target's name,
// never over an entry (anything there already exists). Refused for one
// not forced. On failure the temporary is gone. With `garder_dossier`, its
// folder stays open in `copie` once published.
FsStatus _publier_copie_temporaire(CopieTemporaire& copie, bool garder_dossier = false);
// The copies of a group taking their names one after the other, as
// `_publier_copie_temporaire` gives each its name, the folder each goes
// into looked at beneath the root with no link at any level once for the
// group instead of once a copy (a temporary in another folder than the one
// its path reached then follows to that one). Each copy is still looked
// for at its path beneath the root once named: a folder swapped since the
// group's look has it follow to the folder made again there, or go.
// `faire(i)` for each i below `n`, on up to `fils` threads side by side
// (this one among them), every thread joined before it returns. An
// exception out of `faire` is the caller's to keep from leaving it.
void _cote_a_cote(std::size_t n, unsigned fils, const std::function<void(std::size_t)>& faire);

class PublicationsDuGroupe {
public:
    PublicationsDuGroupe() = default;
    ~PublicationsDuGroupe();
    PublicationsDuGroupe(const PublicationsDuGroupe&) = delete;
    PublicationsDuGroupe& operator=(const PublicationsDuGroupe&) = delete;

    FsStatus publier(CopieTemporaire& copie);
    // The same for each of `copies`, on up to `fils` threads side by side
    // once the folders they go into are looked at, one after the other: on
    // a share each look and rename is a round trip, and the server answers
    // several at once. Each copy's status, in their order; every thread is
    // joined before it returns.
    std::vector<FsStatus> publier_ensemble(const std::vector<CopieTemporaire*>& copies, unsigned fils);

private:
    struct Dossier {
        int fd = -1;
        IdentiteDossier id;
    };
    // The folder `copie` goes into, looked at for the group: its entry, or
    // why it could not be reached (kept too, so that a copy taking its name
    // beside others never looks again).
    FsStatus voir_dossier(const CopieTemporaire& copie, const Dossier** trouve);
    std::unordered_map<std::string, Dossier> dossiers_;
    std::unordered_map<std::string, FsStatus> refuses_;
};
// The SHA-256 of what was written, read back through the temporary's own
// descriptor (never its name, which someone who can write the folder could
// give to another file). Nullopt with `ec` clear when the checkpoint stops
// it.
std::optional<std::string> _relire_copie_temporaire(const CopieTemporaire& copie, const Checkpoint& checkpoint,
                                                    std::error_code& ec);

// A move to another volume in three steps, so that a sort writes a group's
// copies on its copy threads and removes their sources on its own thread
// once every copy of the group has its name on the disk. The safeties are
// those of `_deplacer_fichier_securise`: the source opened once and held
// open to its removal, the copy forced to the disk and read back before it
// takes its name, and the source removed only while its name holds that
// very file, unchanged.
struct CopieDeplacee {
    FsStatus statut;
    SourceOuverte source;
    CopieTemporaire temporaire;
    // The SHA-256 of the source bytes the copy read (asked for when the
    // caller holds no hash to check the copy against).
    std::string empreinte_source;
    // The SHA-256 of what was written, read back; none when stopped.
    std::optional<std::string> hash_copie;
    // Once published: the copy's status as written.
    struct ::stat ecrite {};
    bool publiee = false;
};
// First step, on any thread: the source (`attendue` when given) opened,
// written to a fresh temporary beside the destination, forced to the disk
// and read back. The destination's name is not looked at here: the caller
// has just found it free, and it is taken only by a rename that never
// replaces an entry. On failure nothing is left. `racine_du_groupe` as
// for _ecrire_copie_temporaire.
FsStatus _ecrire_copie_deplacee(const fs::path& source, const fs::path& destination, const Checkpoint& checkpoint,
                                const SignatureSource* attendue, const RootGuard* racine, bool hacher_source,
                                CopieDeplacee& out, bool racine_du_groupe = false);
// Second step: the copy checked against `hash_attendu` (else the source's
// bytes as read), the source still at its name and unchanged, then the
// temporary renamed onto its target, never over an entry. On failure the
// temporary is gone and the source untouched. The caller then forces the
// folder (`temporaire.dossier_fd()`) to the disk before the third step.
FsStatus _publier_copie_deplacee(CopieDeplacee& copie, const std::string& hash_attendu);
// Third step, once the copy's name is on the disk: the source removed while
// its name still holds the file copied, unchanged. One written to since
// keeps its bytes and the copy goes (SourceChanged); another file put at
// its name stays with the copy (a failure, both kept).
FsStatus _retirer_source_deplacee(CopieDeplacee& copie);

// Moves `source` to `destination`, which must not exist. On one volume a
// rename; across volumes one temporary written from the source, its bytes
// checked by SHA-256 against `expected_hash` when given, else against the
// hash of the source bytes it was written from, renamed onto the
// destination, the folder synced, and only then the source deleted. Any failure before the
// final rename leaves the source in place and no temporary; a failure to
// delete the source leaves both files and is reported.
//
// The source is opened once without following a link and, when `attendue`
// is given, must be that file. After a rename on one volume the new entry
// must be the file opened: anything else (a link or another file put in its
// place meanwhile) is renamed back and SourceChanged reported. Across
// volumes the source is deleted only while its name still holds the file
// that was copied.
// `arrivee` (of either form), when given, receives the status of the new
// entry as the check that the file arrived took it (a rename on one
// volume, or a copy to another volume below a held root), so that the
// caller need not look again.
struct ArriveeDeplacement {
    bool connue = false;
    struct ::stat etat {};
};
FsStatus _deplacer_fichier_securise(const fs::path& source, const fs::path& destination,
                                    const std::string& expected_hash, const Checkpoint& checkpoint,
                                    const SignatureSource* attendue = nullptr, const RootGuard* racine = nullptr,
                                    ArriveeDeplacement* arrivee = nullptr);
// The same from a source already open (for reading, unless it is known to
// stay on its volume), `meme_volume` the answer when the caller knows it.
// With `racine_vue_ensuite` (a caller that looks at the root itself once
// its batch of moves is done), a rename on one volume into a folder the
// root holds open goes through that folder's descriptor alone, without a
// look at the root's path first: a root replaced meanwhile never receives
// the file either way.
FsStatus _deplacer_fichier_securise(const SourceOuverte& source, const fs::path& destination,
                                    const std::string& expected_hash, const Checkpoint& checkpoint,
                                    const RootGuard* racine = nullptr, std::optional<bool> meme_volume = std::nullopt,
                                    bool racine_vue_ensuite = false, ArriveeDeplacement* arrivee = nullptr);

// Same drive part and same volume identifier; in doubt false (which sends a
// move through the verified copy).
bool _meme_volume(const fs::path& a, const fs::path& b);

// fsync of a folder that copies were renamed into (a sort's copies, or the
// copy of a move across volumes), so that their names survive a power cut.
// With `fd`, the folder open there (its path then only names it).
std::error_code _synchroniser_dossier_copies(const fs::path& dossier, int fd = -1);

// The error of a rename to another disk (EXDEV).
bool _erreur_autre_disque(const std::error_code& ec);

// Deletes the source of a finished cross-volume move.
FsStatus _supprimer_source_apres_copie(const fs::path& source);

// Deletes the entry at `chemin` only while it is the regular file `dev` /
// `ino`, the one its caller judged: a file or link put under its name since
// goes back to that name and stays. NotFound when nothing is there;
// SourceChanged when another entry was.
FsStatus _supprimer_si_meme_fichier(const fs::path& chemin, std::uint64_t dev, std::uint64_t ino);
// The same, and only while the file keeps the size and modification time of
// `vu`, the status its caller judged its bytes by: another program that
// wrote into it since keeps what it wrote (SourceChanged).
FsStatus _supprimer_si_meme_fichier(const fs::path& chemin, const SignatureSource& vu);
FsStatus _supprimer_si_meme_fichier(const fs::path& chemin, const struct ::stat& vu);
// The same in the folder open as `dossier`, by the name `nom` alone
// (`chemin` names it in messages): for a caller that reached the folder
// itself, below a root and with no link on the way. Only
// `vu`'s device and inode are judged, unless `signature`.
FsStatus _supprimer_si_meme_fichier_dans(int dossier, const std::string& nom, const fs::path& chemin,
                                         const SignatureSource& vu, bool signature);

// The same for `chemin` below the held root `racine`: its folder reached
// beneath the root with no link at any level, never one a link put on the
// way since would reach (a link there fails the removal, nothing removed).
FsStatus _supprimer_si_meme_fichier(const RootGuard& racine, const fs::path& chemin, const SignatureSource& vu);
// Removes a copy this program made, named as `chemin`'s last part in the
// folder open as `dossier`, while that name holds the regular file `vu`
// judged, with its size and time (a look, then the removal: the cheap form
// for an undo's many copies, where only whoever could remove a file
// themselves could put one under the name in between). SourceChanged when
// another entry is there, or the copy was written to since.
FsStatus _retirer_copie_dans(int dossier, const fs::path& chemin, const SignatureSource& vu);
// A copy of known content opened for a move of that very file: opened once
// without following a link, and its bytes, read through that open, must
// have the SHA-256 `hash` (when given). A folder on its way swapped for a
// link since reaches another file of that name, which is then refused as
// SourceChanged.
// With `racine`, `chemin` lies below that held root and is reached beneath
// it with no link at any level: a folder on its way swapped for a link,
// even to a folder that holds the same bytes, reaches nothing.
FsStatus _ouvrir_copie_de(const fs::path& chemin, const std::optional<std::string>& hash, const Checkpoint& checkpoint,
                          SourceOuverte& out, const RootGuard* racine = nullptr);
// The SHA-256 of the file at `chemin` as `vu` (an lstat of it) saw it,
// read through one open of that name that follows no link: `autre` set, and
// no hash, when the name holds another file by now.
std::optional<std::string> _hash_du_fichier_vu(const fs::path& chemin, const struct ::stat& vu, bool& autre,
                                               const Checkpoint& checkpoint, std::error_code& ec);
// The same for `chemin` below the held root `racine`, opened beneath it with
// no link at any level: a link on the way reaches another file than the
// one seen (`autre`).
std::optional<std::string> _hash_du_fichier_vu(const RootGuard& racine, const fs::path& chemin, const struct ::stat& vu,
                                               bool& autre, const Checkpoint& checkpoint, std::error_code& ec);

// Carries the creation time over, between open files, where the platform
// can set one; never fails.
void _conserver_date_creation(int source, int destination);

// Told of the files the transfers create, so that the running operation
// can write down which files are its own: a temporary just before it is
// created (its name, drawn at random, is then free: the creation refuses
// any entry there), the copy a move across volumes has just renamed onto
// its destination, before the source goes (its status then, and the file
// it was copied from), and a file about to be renamed aside under a
// temporary's name to be removed. Each with the folder it is in (none when
// that could not be told). One operation runs at a time: the witness is
// process-wide. It may be called from any thread that transfers.
class TemoinCreations {
public:
    virtual ~TemoinCreations() = default;
    virtual void temporaire_prevu(const fs::path& temporaire, const std::optional<IdentiteDossier>& dossier) = 0;
    virtual void copie_posee(const fs::path& copie, const struct ::stat& etat,
                             const std::optional<IdentiteDossier>& dossier, const struct ::stat& origine) = 0;
    // `nom`, in the folder of `cote`, is about to take the name `cote` and
    // then go while it is the file `vu` judged (with its size and time too
    // when `signature`): a kill in between leaves it under that name.
    virtual void mis_de_cote(const fs::path& cote, const std::string& nom,
                             const std::optional<IdentiteDossier>& dossier, const SignatureSource& vu,
                             bool signature) = 0;
    // The temporary written down is gone by the transfer's own hand: renamed
    // onto its target or removed. Nothing is left to look for under it.
    virtual void temporaire_regle(const fs::path& temporaire) { (void)temporaire; }
};
// Installs `temoin` (null: none) and answers the one it replaced.
std::shared_ptr<TemoinCreations> _set_temoin_creations(std::shared_ptr<TemoinCreations> temoin);
std::shared_ptr<TemoinCreations> _temoin_creations();

// Fault seam for tests, off unless a ScopedTransferFaults is alive. Each hook
// may be left empty.
struct TransferFaults {
    // Error to report for the write of block `index` (0-based) of a copy.
    std::function<std::error_code(std::size_t index)> write_block;
    // A copy's temporary was just made by its path below a held root,
    // before it is looked for again and before its first byte.
    std::function<void(const fs::path& temp)> temp_made;
    // The temporary is complete and synced, before its check (a move) and
    // the final checks; `target` is what it is about to be renamed to. A
    // copy of a sort's group comes here once written, before it is read
    // back and before the group's flush.
    std::function<void(const fs::path& temp, const fs::path& target)> temp_complete;
    // Just before each no-replace rename, after the existence check where
    // one is made (a rename on one volume makes none: it replaces nothing
    // and says when the name is taken).
    std::function<void(const fs::path& from, const fs::path& to)> before_rename;
    // Error to report instead of deleting a moved source (called once the
    // verified file is in place and its folder synced).
    std::function<std::error_code(const fs::path& source)> delete_source;
    // Just before a folder that copies were renamed into is synced.
    std::function<void(const fs::path& folder)> folder_sync;
    // Around the flush of a group of copies' temporaries, on the thread that
    // forces them: before it (`ended` false) and once it returned.
    std::function<void(const std::vector<fs::path>& temps, bool ended)> copies_flush;
    // Just after a file to be removed took a temporary's name beside it
    // (`aside`), before it is judged and unlinked.
    std::function<void(const fs::path& aside)> set_aside;
    // True when the share holding the temporary `temp` is gone since it was
    // written: its rename onto its target and its removal then fail as on a
    // share cut off, and it is left where it is.
    std::function<bool(const fs::path& temp)> share_gone;
};

class ScopedTransferFaults {
public:
    explicit ScopedTransferFaults(TransferFaults faults);
    ~ScopedTransferFaults();
    ScopedTransferFaults(const ScopedTransferFaults&) = delete;
    ScopedTransferFaults& operator=(const ScopedTransferFaults&) = delete;

private:
    TransferFaults faults_;
};

}  // namespace quenza::sorting
