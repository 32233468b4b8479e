#pragma once

// Of two files with the same content, the older keeps (or takes) the normal
// place and the other goes to the duplicates folder; neither is deleted.
// The tie-break only reads files; the placement moves the existing copy
// aside, journalled, when the incoming file is the older one.

#include "operations/hash_need.h"
#include "operations/journalled_transfer.h"
#include "platform/sort_date.h"
#include "sorting/destination.h"
#include "sorting/operation_context.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quenza::operations {

namespace fs = std::filesystem;

// Capture date of an image (".jpg", ".jpeg", ".png", ".tif", ".tiff",
// ".webp", ".heic"): DateTimeOriginal, then DateTimeDigitized, of the Exif
// sub-directory, then of the main directory; failing those, an
// exif:DateTimeOriginal attribute of an XMP packet in the first 8 MiB.
// Never a file-system date; none for any other kind (the file is then not
// opened), for no usable date or an unreadable file.
std::optional<SortDate> _obtenir_date_exif_fichier(const fs::path& filepath);

// Creation time in nanoseconds as the run's context reads it (the
// modification time where the file system keeps none), 0 when neither can
// be read.
std::int64_t _date_creation_fichier(const fs::path& filepath, const sorting::OperationContext& ctx);

// Both times of a file as the tie-break reads them.
HorodatageFichier horodatage_fichier(const fs::path& filepath, const sorting::OperationContext& ctx);

// True when the incoming file is strictly older than the existing one:
// capture dates for two images, internal dates for two videos (when both
// have one and they differ), then creation times, then modification times.
// A full tie, or a modification time that cannot be read, answers false:
// the existing file counts as the older. The incoming video's date read
// ahead (`date_entrant`) is used only while its status is unchanged.
// `meme_contenu`: the two are known to hold the same bytes (same hash):
// two images then have the same capture date (read from their bytes
// alone), which is not read.
bool _entrant_plus_ancien_doublon(const fs::path& incoming_path, const fs::path& existing_path,
                                  const sorting::OperationContext& ctx, const DateAvance* date_entrant = nullptr,
                                  bool meme_contenu = false);
// Same, with the existing file's times given instead of read from it (a
// file this run moved keeps standing for its source's original times).
bool _entrant_plus_ancien_doublon(const fs::path& incoming_path, const fs::path& existing_path,
                                  const HorodatageFichier& existing_times, const sorting::OperationContext& ctx,
                                  const DateAvance* date_entrant = nullptr, bool meme_contenu = false);

// Whether the tie-break reads the file's internal date (a video): such a
// file's date may be read ahead of its turn. Touches no file.
bool _date_video_lue(const fs::path& filepath);

// The duplicate decision of one readable source file of a sort.
struct DecisionDoublon {
    bool is_duplicate = false;
    std::optional<fs::path> existing_duplicate_path;
    // The incoming file takes the normal place; the existing copy goes aside.
    bool remplacer_copie_plus_recente = false;
    fs::path dossier_cible;
};

// `dossiers` builds the run's folders, each once, below `racine`, the
// destination.
DecisionDoublon _decision_doublon(EtatTri& etat, const fs::path& filepath, const std::optional<std::string>& file_hash,
                                  sorting::OperationContext& ctx, const DateAvance* date_entrant,
                                  sorting::DossiersDestination& dossiers, const fs::path& racine);

struct ResultatDeplacement {
    IssueTransfert issue = IssueTransfert::Confirme;
    sorting::FsStatus erreur;
    fs::path existing_moved_to_duplicate;
};

// Moves the existing, newer copy into the duplicates folder under a free
// name, with its own "pending" and "committed" lines. When the "committed"
// line cannot be written the copy is put back at once. `reserve`: names
// counted as taken in the duplicates folder.
ResultatDeplacement _deplacer_copie_existante(EtatTri& etat, const fs::path& existing_duplicate_path,
                                              const std::optional<std::string>& file_hash,
                                              const std::function<bool(const fs::path&)>& reserve = nullptr);

// The same displacement for a group of moves, in steps. The free name in
// the duplicates folder (made when missing) the copy is to take, none that
// `reserve` answers true for: Confirme and `existing_moved_to_duplicate`, or
// Erreur. Nothing is journalled.
ResultatDeplacement _choisir_ecart(EtatTri& etat, const fs::path& existing_duplicate_path,
                                   const std::function<bool(const fs::path&)>& reserve);
// Its record and "pending" line, kept back for a sync to come, only once
// the copy is there (a line naming two paths where no file is could not be
// settled after a crash): the group's, or the caller's own when
// `force_ensuite`. `taille`: the copy's size when known, else read.
// Confirme: `position` is its record's; Ignore: the line failed (counted).
IssueTransfert _journaliser_ecart(EtatTri& etat, const fs::path& existing_duplicate_path, const fs::path& moved_to,
                                  const std::optional<std::string>& file_hash, std::optional<std::int64_t> taille,
                                  bool force_ensuite, std::size_t& position, sorting::FsStatus& erreur);
// Its settling, once the group's lines are forced: the copy moves to
// `moved_to` and its record is committed, its confirmation kept back with
// the group's; when that cannot be written the copy is put back. Unless
// Confirme the copy is where it was (`erreur` says why for an Erreur).
IssueTransfert _ecarter_prepare(EtatTri& etat, std::size_t position, const fs::path& existing_duplicate_path,
                                const fs::path& moved_to, const std::optional<std::string>& file_hash,
                                sorting::FsStatus& erreur);
// Takes a prepared displacement's record out of the run's list when the file
// that was to displace the copy cannot join the group: its line names a file
// never moved, as a line whose file is never touched.
void _oublier_ecart(EtatTri& etat, const fs::path& existing_duplicate_path, const fs::path& moved_to);

// The displacement and the incoming older file's transfer to `dest_path`
// (chosen before the copy moves). For a move both "pending" lines are
// forced to the disk with one sync before either file is touched; the copy
// moves first, and the incoming file only once it is aside. A copy sort
// goes as `_deplacer_copie_existante` then `_transfert_journalise`.
// `copie` is the displacement's outcome: unless Confirme, the incoming file
// was not transferred and has no record (an Erreur is the caller's to
// count for it); else `entrant` is the incoming file's.
// `reserve`: names counted as taken in the duplicates folder (those files
// not yet in place are about to take). `forcer`, when given, forces every
// line written so far instead of a sync of its own (a sort's window of
// moves, settled first); Arret: a stop came before, nothing is moved.
struct ResultatRemplacement {
    ResultatDeplacement copie;
    ResultatTransfert entrant;
};
enum class Forcage { Fait, Echec, Arret };
ResultatRemplacement _remplacer_copie_existante(EtatTri& etat, const fs::path& existing_duplicate_path,
                                                const fs::path& filepath, const fs::path& dest_path,
                                                const std::optional<std::string>& file_hash,
                                                const std::function<bool(const fs::path&)>& reserve = nullptr,
                                                const std::function<Forcage()>& forcer = nullptr);

// Takes back a displacement after the incoming file failed to arrive, so
// the normal place is never left empty: the copy is moved from the
// duplicates folder to where it was, as a journalled move of its own. False
// when it stays in the duplicates folder (still recorded there).
bool _retablir_copie_existante(EtatTri& etat, const fs::path& moved_to, const fs::path& existing_duplicate_path,
                               const std::optional<std::string>& file_hash);

// After the incoming file's transfer was committed: the content now points
// at the file at its normal place (the older one when it replaced).
void _maj_contenus(EtatTri& etat, const std::string& file_hash, const fs::path& dest_path,
                   bool remplacer_copie_plus_recente);

}  // namespace quenza::operations
