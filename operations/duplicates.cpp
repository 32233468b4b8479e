/*
 * Decides what happens when an incoming file has the same contents as one already known, and
 * carries out the swap when the incoming file is the older. The decision looks the hash up in the
 * run's state, compares ages, and picks either the duplicates folder or the file's ordinary one.
 * Moving a known copy aside follows a fixed order: choose a free name, write a "pending" journal
 * line, add the record to the run's list, move the file, then write "committed". The same steps
 * exist in one call or split in parts, so that several lines can share one sync. Records are
 * addressed by their position in the list, which shifts when an earlier one is erased.
 */
#include "operations/duplicates.h"

#include "operations/free_names.h"
#include "platform/error_log.h"
#include "platform/numeric.h"
#include "sorting/date_reader.h"
#include "sorting/date_reader_detail.h"
#include "sorting/destination.h"
#include "sorting/duplicates_folders.h"
#include "sorting/settings.h"

#include <set>
#include <string_view>
#include <system_error>

namespace quenza::operations {

namespace {

// The two date layouts tried on an XMP value; `date_xmp` picks one from the value's first ten
// characters.
constexpr std::string_view kFormatExif = "%Y:%m:%d %H:%M:%S";
constexpr std::string_view kFormatIso = "%Y-%m-%dT%H:%M:%S";
constexpr std::string_view kMarqueurXmp = "exif:DateTimeOriginal";

// Lower case with the dot, since lookups are made with the result of `lower_extension`.
const std::set<std::string>& image_exts() {
    static const std::set<std::string> s{".jpg", ".jpeg", ".png", ".tif", ".tiff", ".webp", ".heic"};
    return s;
}

const std::set<std::string>& video_exts() {
    static const std::set<std::string> s{".mp4", ".m4v", ".mov",  ".3gp", ".3g2",  ".f4v",
                                         ".mkv", ".mk3d", ".webm", ".avi", ".divx", ".xvid"};
    return s;
}

// Does not follow symbolic links, so a link whose target is gone still counts as present and its
// name as occupied. A status that cannot be determined gives false, without throwing.
bool existe(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

std::optional<SortDate> date_exif(const fs::path& filepath) {
    try {
        // Kept inside the try so that a failure to set up the reader also ends as "no date"
        // instead of stopping the run.
        sorting::init_date_reader();
        return sorting::detail::exif_date(filepath);
    } catch (...) {
        // Unsupported or damaged image: the XMP scan still runs.
        return std::nullopt;
    }
}

// Looks for the capture date as text in the first `MAX_XMP_SCAN_BYTES` of the file; a date written
// further on is not found.
std::optional<SortDate> date_xmp(const fs::path& filepath) {
    auto octets = sorting::detail::read_prefix(filepath, MAX_XMP_SCAN_BYTES);
    if (!octets) {
        return std::nullopt;
    }
    // Cleaning the whole prefix is worth its cost only when the marker occurs in it; otherwise the
    // searches below run on an empty text and find nothing.
    const std::string texte =
        octets->find(kMarqueurXmp) != std::string::npos ? sorting::detail::clean_utf8(*octets) : std::string();
    // Two passes over the same text, the ISO form first. A value that is found but does not parse
    // does not end the search: the other form is still tried.
    for (bool iso : {true, false}) {
        auto valeur = sorting::detail::xmp_attribute(texte, kMarqueurXmp, iso);
        if (!valeur) {
            continue;
        }
        // Only the date part is examined: in "2021:05:03 10:00:00-05:00" the dash belongs to the
        // time zone and stands after the tenth character, so the colon layout is chosen, while
        // "2021-05-03T10:00:00" gets the ISO one.
        const bool tiret = valeur->substr(0, 10).find('-') != std::string_view::npos;
        if (auto d = sorting::parse_date_pattern(*valeur, tiret ? kFormatIso : kFormatExif)) {
            return d;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> mtime_ns(const fs::path& p) {
    std::error_code ec;
    auto st = sorting::file_status(p, ec);
    if (!st) {
        return std::nullopt;
    }
    return st->mtime_ns;
}

// The incoming video's date: the one read ahead while the file is as it was
// then, else read now (by the run's hashing pool while it lives).
std::optional<SortDate> date_video_entrant(const fs::path& incoming, const DateAvance* date_entrant) {
    // The date read ahead holds only for the file it was read from, so the status is taken again
    // and compared; a file changed since then, or no longer regular, is read anew.
    if (date_entrant) {
        const auto statut = statut_fichier_regulier(incoming);
        if (statut && meme_statut(*statut, date_entrant->statut)) {
            return date_entrant->date;
        }
    }
    return lire_date_video(incoming);
}

// The known copy's date: the one the pool read while it is as it was then
// (an earlier file of the run), else read now (by the run's hashing pool
// while it lives).
std::optional<SortDate> date_video_existant(const fs::path& existing, const DateAvance* date_entrant) {
    if (date_entrant && date_entrant->lues) {
        if (auto lue = date_entrant->lues->trouver(existing)) {
            return *lue;
        }
    }
    return lire_date_video(existing);
}

// True when the incoming file is strictly older. Capture dates decide first, then creation times,
// then modification times, each step reached only when the one before is missing a date or ties.
// With equal creation times and modification times of 900 for the incoming file and 1000 for the
// known one, the answer is true; with 1000 for both it is false, so a full tie leaves the known
// copy in place.
bool plus_ancien(const fs::path& incoming, const fs::path& existing, const std::optional<HorodatageFichier>& temps,
                 const sorting::OperationContext& ctx, const DateAvance* date_entrant, bool meme_contenu) {
    const std::string ext_in = sorting::detail::lower_extension(incoming);
    const std::string ext_ex = sorting::detail::lower_extension(existing);
    // Capture dates are compared only within one family: an image against a video goes straight to
    // the file times.
    if (image_exts().count(ext_in) && image_exts().count(ext_ex)) {
        // Capture dates read from the same bytes tie.
        if (!meme_contenu) {
            const auto a = _obtenir_date_exif_fichier(incoming);
            const auto b = _obtenir_date_exif_fichier(existing);
            // One date alone proves nothing about the order, so both must be known and differ;
            // otherwise the file times decide.
            if (a && b && *a != *b) {
                return *a < *b;
            }
        }
    } else if (video_exts().count(ext_in) && video_exts().count(ext_ex)) {
        const auto a = date_video_entrant(incoming, date_entrant);
        const auto b = date_video_existant(existing, date_entrant);
        if (a && b && *a != *b) {
            return *a < *b;
        }
    }
    const std::int64_t c_in = _date_creation_fichier(incoming, ctx);
    // `temps` stands in for the known copy's file times when its present ones no longer tell its
    // age. It has no part in the capture dates above, which are read through the path.
    const std::int64_t c_ex = temps ? temps->creation_ns : _date_creation_fichier(existing, ctx);
    if (c_in != c_ex) {
        return c_in < c_ex;
    }
    const auto m_in = mtime_ns(incoming);
    const auto m_ex = temps ? temps->mtime_ns : mtime_ns(existing);
    // Without both modification times no order can be shown, and the known copy keeps its place.
    if (!m_in || !m_ex) {
        return false;
    }
    return *m_in < *m_ex;
}

// Moves the copy whose "pending" record stands at `position` to its place
// in the duplicates folder and commits that record; when the "committed"
// line cannot be written the copy goes back to its place, which its
// "pending" line still describes.
IssueTransfert ecarter_copie(EtatTri& etat, std::size_t position, const fs::path& existing_duplicate_path,
                             const std::optional<std::string>& file_hash, ResultatDeplacement& r) {
    sorting::SourceOuverte copie;
    const sorting::RootGuard* racine = _racine_tenue(etat);
    // The copy is opened first and moved through that same open handle. A failure to open skips
    // the move and leaves through the same error branch below, with the record still "pending" in
    // the list.
    sorting::FsStatus st = sorting::_ouvrir_copie_de(existing_duplicate_path, file_hash, etat.checkpoint, copie, racine);
    if (st) {
        // The copy and the duplicates folder are both in the destination: a
        // rename, through the folder held (a volume mounted on the way
        // answers so, and the move is then a verified copy).
        st = sorting::_deplacer_fichier_securise(copie, r.existing_moved_to_duplicate, file_hash.value_or(std::string()),
                                                 etat.checkpoint, racine,
                                                 racine ? std::optional<bool>(true) : std::nullopt);
    }
    if (!st) {
        r.issue = IssueTransfert::Erreur;
        r.erreur = st;
        return r.issue;
    }
    // A copy of the record, made to write the journal line; the list's own entry is changed
    // separately through `statut`, and both must say the same.
    UndoEntry record = etat.historique_deplacement[position];
    record.status = UndoEntryStatus::Committed;
    etat.historique_deplacement.statut(position, UndoEntryStatus::Committed);
    // In a group the confirmation goes with the group's others.
    const bool ecrite = etat.confirmations_differees ? journaliser_differe(etat, record, UndoEntryStatus::Committed)
                                                     : journaliser(etat, record, UndoEntryStatus::Committed, false);
    if (!ecrite) {
        (void)sorting::_deplacer_fichier_securise(r.existing_moved_to_duplicate, existing_duplicate_path,
                                                  file_hash.value_or(std::string()), etat.checkpoint, nullptr,
                                                  _racine_tenue(etat));
        // The result of the move back is judged by where the file stands. If it has left the
        // duplicates folder the record returns to "pending"; if it is still there the record stays
        // "committed", because the move did take place.
        if (!existe(r.existing_moved_to_duplicate)) {
            etat.historique_deplacement.statut(position, UndoEntryStatus::Pending);
        }
        noter_echec(etat, existing_duplicate_path, "confirmation impossible à écrire dans le journal");
        r.issue = IssueTransfert::Ignore;
    }
    // Reached with `Ignore` as well when the confirmation failed; the folder must then stay, since
    // the copy was sent back into it.
    if (r.issue == IssueTransfert::Confirme) {
        // A folder this run made for the copy goes with it, while empty: a
        // file still to come there makes it again.
        if (const sorting::RootGuard* racine = _racine_tenue(etat)) {
            racine->remove_made_if_empty(existing_duplicate_path.parent_path());
        }
    }
    return r.issue;
}

}  // namespace

// Tries the embedded EXIF date, then the XMP text. Files with other extensions get no date, and
// are not opened for it.
std::optional<SortDate> _obtenir_date_exif_fichier(const fs::path& filepath) {
    if (!image_exts().count(sorting::detail::lower_extension(filepath))) {
        return std::nullopt;
    }
    if (auto d = date_exif(filepath)) {
        return d;
    }
    return date_xmp(filepath);
}

std::int64_t _date_creation_fichier(const fs::path& filepath, const sorting::OperationContext& ctx) {
    return ctx.date_creation_fichier(filepath).value_or(0);
}

// Captures both file times in the form that `_decision_doublon` later finds in `dates_origine`, so
// that a moved file can still be judged by the times it had before.
HorodatageFichier horodatage_fichier(const fs::path& filepath, const sorting::OperationContext& ctx) {
    return {_date_creation_fichier(filepath, ctx), mtime_ns(filepath)};
}

// Reads the known file's times from `existing_path` itself; the overload below takes them from the
// caller instead.
bool _entrant_plus_ancien_doublon(const fs::path& incoming_path, const fs::path& existing_path,
                                  const sorting::OperationContext& ctx, const DateAvance* date_entrant,
                                  bool meme_contenu) {
    return plus_ancien(incoming_path, existing_path, std::nullopt, ctx, date_entrant, meme_contenu);
}

bool _entrant_plus_ancien_doublon(const fs::path& incoming_path, const fs::path& existing_path,
                                  const HorodatageFichier& existing_times, const sorting::OperationContext& ctx,
                                  const DateAvance* date_entrant, bool meme_contenu) {
    return plus_ancien(incoming_path, existing_path, existing_times, ctx, date_entrant, meme_contenu);
}

// Tests the same extension set as the age comparison, so it tells which files can have a video
// date read there.
bool _date_video_lue(const fs::path& filepath) { return video_exts().count(sorting::detail::lower_extension(filepath)) != 0; }

DecisionDoublon _decision_doublon(EtatTri& etat, const fs::path& filepath, const std::optional<std::string>& file_hash,
                                  sorting::OperationContext& ctx, const DateAvance* date_entrant,
                                  sorting::DossiersDestination& dossiers, const fs::path& racine) {
    DecisionDoublon d;
    if (file_hash) {
        // The path found may be empty. The file is then still a duplicate and goes to the
        // duplicates folder, but there is no copy to compare with or replace.
        auto it = etat.hashes_vrais.find(*file_hash);
        if (it != etat.hashes_vrais.end()) {
            d.is_duplicate = true;
            d.existing_duplicate_path = it->second;
        }
    }
    bool incoming_is_older = false;
    // An existing copy whose name cannot be journalled stays where it is.
    if (d.is_duplicate && !d.existing_duplicate_path->empty() &&
        is_valid_utf8(d.existing_duplicate_path->native()) && existe(*d.existing_duplicate_path)) {
        // Both maps below are keyed by the known copy's path as text. The original of a copy is
        // preferred while it still exists, then the recorded times, then the copy's own.
        const std::string cle = d.existing_duplicate_path->string();
        // A copy made by this run is judged by the file it was copied from,
        // a file moved by this run by the times its source had.
        auto origine = etat.origines_copie.find(cle);
        if (origine != etat.origines_copie.end() && !origine->second.empty() && existe(fs::path(origine->second))) {
            // The last argument is true because both files share one hash: images skip their
            // capture dates, which would tie, and go straight to the file times.
            incoming_is_older =
                _entrant_plus_ancien_doublon(filepath, fs::path(origine->second), ctx, date_entrant, true);
        } else if (auto dates = etat.dates_origine.find(cle); dates != etat.dates_origine.end()) {
            // The known path is still passed along, since a video's date is read from it; only the
            // file times come from the record.
            incoming_is_older = _entrant_plus_ancien_doublon(filepath, *d.existing_duplicate_path, dates->second, ctx,
                                                             date_entrant, true);
        } else {
            incoming_is_older =
                _entrant_plus_ancien_doublon(filepath, *d.existing_duplicate_path, ctx, date_entrant, true);
        }
    }
    // An older incoming file takes the ordinary folder, as a file that is no duplicate would, and
    // the known copy will be moved aside. With an equal age or a newer incoming file, this stays
    // false and the incoming file itself goes to the duplicates folder.
    d.remplacer_copie_plus_recente = d.is_duplicate && incoming_is_older && !d.existing_duplicate_path->empty();
    if (d.is_duplicate && !d.remplacer_copie_plus_recente) {
        d.dossier_cible = sorting::_dossier_doublons(racine, etat.config.lang);
    } else {
        d.dossier_cible = dossiers.dossier(filepath).chemin;
    }
    return d;
}

// Does the whole displacement in one call, from the free name to the confirmation. `Ignore` means
// a journal line could not be written, `Erreur` that a file operation failed.
ResultatDeplacement _deplacer_copie_existante(EtatTri& etat, const fs::path& existing_duplicate_path,
                                              const std::optional<std::string>& file_hash,
                                              const std::function<bool(const fs::path&)>& reserve) {
    ResultatDeplacement r = _choisir_ecart(etat, existing_duplicate_path, reserve);
    if (r.issue == IssueTransfert::Erreur) {
        return r;
    }
    std::error_code ec;
    // The size goes into the record, so it is read while the copy is still at its first place.
    const std::uint64_t taille = fs::file_size(existing_duplicate_path, ec);
    if (ec) {
        r.issue = IssueTransfert::Erreur;
        r.erreur = sorting::FsStatus::from_os(ec, existing_duplicate_path.string());
        return r;
    }
    UndoEntry entry = nouvelle_entree(etat, existing_duplicate_path, r.existing_moved_to_duplicate, file_hash,
                                      static_cast<std::int64_t>(taille), std::nullopt, false);
    // The line comes before the move and before the list entry: a file is never moved without a
    // line that describes it, and a failed line leaves no record to take back.
    if (!journaliser(etat, entry, UndoEntryStatus::Pending, true)) {
        noter_echec(etat, existing_duplicate_path, "journal d'annulation impossible à écrire");
        r.issue = IssueTransfert::Ignore;
        return r;
    }
    etat.historique_deplacement.push_back(entry);
    const std::size_t position = etat.historique_deplacement.size() - 1;
    // The returned value can be dropped, as the outcome is also stored in `r.issue`.
    ecarter_copie(etat, position, existing_duplicate_path, file_hash, r);
    return r;
}

// Only chooses: the copy is not moved and nothing is journalled. The folder is made first, because
// the free name is looked for inside it.
ResultatDeplacement _choisir_ecart(EtatTri& etat, const fs::path& existing_duplicate_path,
                                   const std::function<bool(const fs::path&)>& reserve) {
    ResultatDeplacement r;
    const fs::path duplicate_dir = sorting::_dossier_doublons(fs::path(etat.config.destination), etat.config.lang);
    if (sorting::FsStatus st = _creer_dossier_tri(etat, duplicate_dir); !st) {
        r.issue = IssueTransfert::Erreur;
        r.erreur = std::move(st);
        return r;
    }
    r.existing_moved_to_duplicate =
        _chemin_libre_du_tri(etat, duplicate_dir, existing_duplicate_path.filename().string(), reserve);
    return r;
}

// First half of a displacement whose journal line is grouped with others; `_ecarter_prepare` does
// the second half with the same `position`. `position` is set only on `Confirme` and `erreur` only
// on `Erreur`, so the caller must look at the result before using either.
IssueTransfert _journaliser_ecart(EtatTri& etat, const fs::path& existing_duplicate_path, const fs::path& moved_to,
                                  const std::optional<std::string>& file_hash, std::optional<std::int64_t> taille,
                                  bool force_ensuite, std::size_t& position, sorting::FsStatus& erreur) {
    // A size already known to the caller saves reading it from the disk again.
    if (!taille) {
        std::error_code ec;
        const std::uint64_t lue = fs::file_size(existing_duplicate_path, ec);
        if (ec) {
            erreur = sorting::FsStatus::from_os(ec, existing_duplicate_path.string());
            return IssueTransfert::Erreur;
        }
        taille = static_cast<std::int64_t>(lue);
    }
    const UndoEntry entry =
        nouvelle_entree(etat, existing_duplicate_path, moved_to, file_hash, *taille, std::nullopt, false);
    if (!journaliser_differe(etat, entry, UndoEntryStatus::Pending, force_ensuite)) {
        noter_echec(etat, existing_duplicate_path, "journal d'annulation impossible à écrire");
        return IssueTransfert::Ignore;
    }
    etat.historique_deplacement.push_back(entry);
    // An index, not a lasting handle: erasing an earlier record before the move makes it point one
    // too far.
    position = etat.historique_deplacement.size() - 1;
    return IssueTransfert::Confirme;
}

IssueTransfert _ecarter_prepare(EtatTri& etat, std::size_t position, const fs::path& existing_duplicate_path,
                                const fs::path& moved_to, const std::optional<std::string>& file_hash,
                                sorting::FsStatus& erreur) {
    // Starts from a fresh result because `ecarter_copie` writes the issue only when something goes
    // wrong.
    ResultatDeplacement r;
    r.existing_moved_to_duplicate = moved_to;
    const IssueTransfert issue = ecarter_copie(etat, position, existing_duplicate_path, file_hash, r);
    erreur = std::move(r.erreur);
    return issue;
}

// Drops the record of a displacement that was prepared but not carried out. Does nothing when no
// record matches.
void _oublier_ecart(EtatTri& etat, const fs::path& existing_duplicate_path, const fs::path& moved_to) {
    HistoriqueTri& h = etat.historique_deplacement;
    // Runs from the newest record to the oldest; the test comes before the decrement, so an empty
    // list is not entered and index 0 is still visited.
    for (std::size_t i = h.size(); i-- > 0;) {
        // Source and destination must both match, since one copy can have records with different
        // destinations. A "committed" record is left alone: its file did move.
        if (h.statut(i) == UndoEntryStatus::Pending && h.source(i) == existing_duplicate_path.native() &&
            h.destination(i) == moved_to.native()) {
            h.erase(i);
            return;
        }
    }
}

// Moves the known copy aside, then brings the incoming file in. `out.entrant` is filled only once
// the copy's displacement is confirmed, so a caller reads `out.copie` first.
ResultatRemplacement _remplacer_copie_existante(EtatTri& etat, const fs::path& existing_duplicate_path,
                                                const fs::path& filepath, const fs::path& dest_path,
                                                const std::optional<std::string>& file_hash,
                                                const std::function<bool(const fs::path&)>& reserve,
                                                const std::function<Forcage()>& forcer) {
    ResultatRemplacement out;
    ResultatDeplacement& r = out.copie;
    // When the run copies, the two steps simply follow one another, each with its own journalling.
    // The rest of the method is for moves, where both lines are written before a single sync.
    if (!etat.config.is_move) {
        r = _deplacer_copie_existante(etat, existing_duplicate_path, file_hash);
        if (r.issue == IssueTransfert::Confirme) {
            out.entrant = _transfert_journalise(etat, filepath, dest_path, file_hash);
        }
        return out;
    }
    // The copy's record, as `_deplacer_copie_existante` makes it.
    r = _choisir_ecart(etat, existing_duplicate_path, reserve);
    if (r.issue == IssueTransfert::Erreur) {
        return out;
    }
    std::error_code ec;
    const std::uint64_t taille = fs::file_size(existing_duplicate_path, ec);
    if (ec) {
        r.issue = IssueTransfert::Erreur;
        r.erreur = sorting::FsStatus::from_os(ec, existing_duplicate_path.string());
        return out;
    }
    const UndoEntry entry = nouvelle_entree(etat, existing_duplicate_path, r.existing_moved_to_duplicate, file_hash,
                                            static_cast<std::int64_t>(taille), std::nullopt, false);
    // Noted before the first line is written and compared after the sync: a different value then
    // counts as a failure, even if the sync itself succeeded.
    const std::uint64_t ouverture = etat.journal.ouverture();
    if (!journaliser_differe(etat, entry, UndoEntryStatus::Pending, true)) {
        noter_echec(etat, existing_duplicate_path, "journal d'annulation impossible à écrire");
        r.issue = IssueTransfert::Ignore;
        return out;
    }
    etat.historique_deplacement.push_back(entry);
    // The last `n` records leave the run's list, newest first, as records
    // whose line failed never enter it. The copy's and the incoming file's
    // are always its last ones (a window settled meanwhile may take earlier
    // ones out, never add one).
    const auto retirer = [&etat](std::size_t n) {
        for (; n > 0 && !etat.historique_deplacement.empty(); --n) {
            etat.historique_deplacement.erase(etat.historique_deplacement.size() - 1);
        }
    };

    // The incoming file's record and line, kept back with the copy's.
    TransfertPrepare p;
    // At this point only the copy's record is in the list, so a failure takes back one record. The
    // copy has not moved yet, and its result carries the incoming file's error.
    const ResultatTransfert prepare = _preparer_transfert(etat, filepath, dest_path, file_hash, false, p, true);
    if (prepare.issue != IssueTransfert::Confirme) {
        retirer(1);
        r.issue = prepare.issue;
        r.erreur = prepare.erreur;
        return out;
    }
    // One sync for both lines, before either file moves: the window's, when
    // it has moves to settle first.
    const Forcage forcage = forcer ? forcer() : (etat.journal.sync() ? Forcage::Fait : Forcage::Echec);
    if (forcage != Forcage::Fait || etat.journal.ouverture() != ouverture) {
        // Their lines name files never moved: the records go.
        retirer(2);
        // A stop is not a failure of this file, so it is left out of the failures noted.
        if (forcage != Forcage::Arret) {
            noter_echec(etat, filepath, "journal d'annulation impossible à écrire");
        }
        r.issue = IssueTransfert::Ignore;
        return out;
    }
    // Counted from the end only now, because `forcer` may have removed earlier records: a list of
    // 10 puts the copy at 8 and the incoming file at 9. The position set during the preparation
    // may be out of date, hence the new one given to `p`.
    const std::size_t position = etat.historique_deplacement.size() - 2;
    p.position = position + 1;

    // The copy goes first; the incoming file moves only when that is confirmed. On failure just
    // the incoming record is removed, and the copy's stays with the status `ecarter_copie` left
    // it.
    if (ecarter_copie(etat, position, existing_duplicate_path, file_hash, r) != IssueTransfert::Confirme) {
        // The incoming file stays where it is: its line names a file never
        // moved, its record goes.
        retirer(1);
        return out;
    }
    out.entrant = _deplacer_prepare(etat, p);
    return out;
}

// Brings a displaced copy back from the duplicates folder. It is journalled as a new move in the
// opposite direction, with `moved_to` as the source, and the record of the first move is left as
// it is.
bool _retablir_copie_existante(EtatTri& etat, const fs::path& moved_to, const fs::path& existing_duplicate_path,
                               const std::optional<std::string>& file_hash) {
    std::error_code ec;
    const std::uint64_t taille = fs::file_size(moved_to, ec);
    // A size that cannot be read means there is nothing usable to bring back, and an occupied
    // first place must not be overwritten. Both cases leave the copy where it is.
    if (ec || existe(existing_duplicate_path)) {
        log_error("Copie déplacée laissée dans le dossier des doublons : " + log_name(moved_to));
        return false;
    }
    UndoEntry entry = nouvelle_entree(etat, moved_to, existing_duplicate_path, file_hash,
                                      static_cast<std::int64_t>(taille), std::nullopt, false);
    if (!journaliser(etat, entry, UndoEntryStatus::Pending, true)) {
        log_error("Copie déplacée laissée dans le dossier des doublons (journal impossible à écrire) : " +
                  log_name(moved_to));
        return false;
    }
    etat.historique_deplacement.push_back(entry);
    const std::size_t position = etat.historique_deplacement.size() - 1;
    (void)_creer_dossier_tri(etat, existing_duplicate_path.parent_path());
    // The parent folder is made again just before, as `ecarter_copie` may have removed it when it
    // became empty. That result is ignored: if the folder is still missing, the move reports the
    // failure.
    sorting::FsStatus st = sorting::_deplacer_fichier_securise(moved_to, existing_duplicate_path,
                                                               file_hash.value_or(std::string()), etat.checkpoint,
                                                  nullptr, _racine_tenue(etat));
    // The new record stays "pending" in the list here, as it does in `ecarter_copie` when a move
    // fails.
    if (!st) {
        log_error("Copie déplacée laissée dans le dossier des doublons : " + log_name(moved_to) + " (" + st.message +
                  ")");
        return false;
    }
    UndoEntry record = etat.historique_deplacement[position];
    record.status = UndoEntryStatus::Committed;
    etat.historique_deplacement.statut(position, UndoEntryStatus::Committed);
    // A missing confirmation does not change the result: true tells that the file is back, not
    // that the journal is complete.
    if (!journaliser(etat, record, UndoEntryStatus::Committed, false)) {
        // The file is back; its "pending" line, with the hash, lets the next
        // start confirm it.
        etat.historique_deplacement.statut(position, UndoEntryStatus::Pending);
    }
    return true;
}

// Updates the map that `_decision_doublon` consults for the following files, so it must be told
// whether the incoming file took the known copy's place.
void _maj_contenus(EtatTri& etat, const std::string& file_hash, const fs::path& dest_path,
                   bool remplacer_copie_plus_recente) {
    if (remplacer_copie_plus_recente) {
        etat.hashes_vrais[file_hash] = dest_path.native();
    } else {
        // `emplace` keeps an entry that exists: if a hash is known at "a/x.jpg" and a duplicate of
        // it goes to the duplicates folder, the map still names "a/x.jpg". Only a new hash is
        // added.
        etat.hashes_vrais.emplace(file_hash, dest_path.native());
    }
}

}  // namespace quenza::operations
