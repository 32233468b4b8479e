#include "operations/recovery.h"

#include "operations/atomic_json.h"
#include "operations/damaged_files.h"
#include "operations/noteur_fichiers_faits.h"
#include "operations/undo_store.h"
#include "platform/error_log.h"
#include "sorting/destination_index.h"
#include "sorting/duplicates_folders.h"
#include "sorting/durable_write.h"
#include "sorting/hash_cache.h"
#include "sorting/paths.h"
#include "sorting/settings.h"
#include "sorting/sized_file.h"
#include "sorting/transfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

std::string text_of(const Json& entry, const char* key) {
    const Json* v = member(entry, key);
    if (v == nullptr || v->is_null()) {
        return {};
    }
    return v->is_string() ? v->get<std::string>() : value_text(v);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(fs::path(path), ec);
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// A path of a record in the form the side files hold theirs.
fs::path normal(const std::string& p) { return fs::path(sorting::normaliser_chemin(p)); }

// The bytes of the very file `vu` saw at `path`: a name swapped for a link
// or for another file since gives no digest.
std::optional<std::string> digest_of_seen(const std::string& path, const struct stat& vu) {
    std::error_code ec;
    bool autre = false;
    try {
        auto d = sorting::_hash_du_fichier_vu(fs::path(path), vu, autre, {}, ec);
        if (ec || autre) {
            return std::nullopt;
        }
        return d;
    } catch (...) {
        return std::nullopt;
    }
}

// The folder open as `fd` (a path descriptor) made durable: its own
// descriptor for the flush.
void sync_held_folder(int fd) {
    const int d = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        (void)sorting::sync_folder_fd(d);
        ::close(d);
    }
}

// A file a record names, reached below one of its sort's roots with no
// link on the way: its folder (held by `lieux` until its next call), its
// name there and its status.
// Its folder is its own descriptor: another file reached meanwhile may have
// `lieux` let go of the one it handed out.
struct Atteint {
    int dossier = -1;
    std::string nom;
    struct stat vue {};

    Atteint() = default;
    Atteint(Atteint&& o) noexcept : dossier(std::exchange(o.dossier, -1)), nom(std::move(o.nom)), vue(o.vue) {}
    Atteint& operator=(Atteint&&) = delete;
    ~Atteint() {
        if (dossier >= 0) {
            ::close(dossier);
        }
    }
};

std::optional<Atteint> reach_below(LieuxFaits& lieux, const fs::path& racine, const fs::path& chemin) {
    if (racine.empty() || !chemin.has_filename()) {
        return std::nullopt;
    }
    const int fd = lieux.dossier_sous(racine, chemin.parent_path());
    if (fd < 0) {
        return std::nullopt;
    }
    Atteint a;
    a.nom = chemin.filename().native();
    if (::fstatat(fd, a.nom.c_str(), &a.vue, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(a.vue.st_mode)) {
        return std::nullopt;
    }
    a.dossier = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (a.dossier < 0) {
        return std::nullopt;
    }
    return a;
}

// `p` (normal form) lies strictly below `racine`.
bool strictly_below(const fs::path& p, const fs::path& racine) {
    return !racine.empty() && p.native().size() > racine.native().size() + 1 &&
           p.native().starts_with(racine.native() == "/" ? racine.native() : racine.native() + "/");
}

// The root of the record `entry` that `chemin` lies below, the source root
// first; empty when none.
fs::path root_below(const Json& entry, const fs::path& chemin) {
    for (const char* key : {"operation_source_root", "operation_destination_root"}) {
        const std::string r = text_of(entry, key);
        if (!r.empty() && strictly_below(chemin, normal(r))) {
            return normal(r);
        }
    }
    return {};
}

// The record's file at `chemin`, reached below the root of the record it
// lies below with no link on the way.
std::optional<Atteint> reach_of_record(LieuxFaits& lieux, const Json& entry, const std::string& chemin) {
    if (chemin.empty()) {
        return std::nullopt;
    }
    const fs::path p = normal(chemin);
    return reach_below(lieux, root_below(entry, p), p);
}

// A move across volumes cut off between the rename of its verified copy
// and the deletion of its source: the same bytes at both places. The copy
// is the program's own (its name was free when it was chosen), so it goes
// and the file stays where the user had it, as if it had never been sorted.
// `vue` is the destination's entry as reached below its root, `ecrite` the
// copy as the sort wrote it down: the source, reached below its root with
// no link on the way, must be the very file that copy was made from.
bool both_places_hold_the_same_file(const Json& entry, const std::string& source, const std::string& destination,
                                    const struct stat& vue, const FichierFait& ecrite, LieuxFaits& lieux) {
    if (text_of(entry, "type") == UNDO_TYPE_COPIE || !ecrite.origine) {
        return false;
    }
    const std::optional<Atteint> atteinte = reach_of_record(lieux, entry, source);
    if (!atteinte) {
        return false;
    }
    const struct stat& vue_source = atteinte->vue;
    if (static_cast<std::uint64_t>(vue_source.st_dev) != ecrite.origine->dev ||
        static_cast<std::uint64_t>(vue_source.st_ino) != ecrite.origine->ino ||
        (vue.st_dev == vue_source.st_dev && vue.st_ino == vue_source.st_ino) || vue.st_size != vue_source.st_size) {
        return false;
    }
    if (const Json* size = member(entry, "size");
        size && size->is_number_integer() && size->get<std::int64_t>() != static_cast<std::int64_t>(vue.st_size)) {
        return false;
    }
    const auto d = digest_of_seen(destination, vue);
    const auto s = digest_of_seen(source, vue_source);
    const std::string recorded = text_of(entry, "hash");
    return d && s && *d == *s && (recorded.empty() || recorded == *d);
}

// The record's two paths lie where its sort could have put them, as the
// undo judges them: the source in the source folder (or, for a file the
// sort moved aside or back within the destination tree, in that tree) and
// the destination in the destination folder. A record naming anything else
// is not the program's word on those files.
bool within_the_sort_folders(const Json& entry, const std::string& source, const std::string& destination) {
    const std::string source_root = text_of(entry, "operation_source_root");
    const std::string destination_root = text_of(entry, "operation_destination_root");
    const auto under_destination = [&](const std::string& p) {
        return sorting::_chemin_sous_racine(fs::path(p), fs::path(destination_root));
    };
    const auto in_duplicates = [&](const std::string& p) {
        for (const std::string& nom : sorting::_noms_dossiers_doublons()) {
            if (sorting::_chemin_sous_racine(fs::path(p), fs::path(destination_root) / nom)) {
                return true;
            }
        }
        return false;
    };
    // A record that does not say where its sort worked, or names the root
    // of the file system, says nothing about whose files these are.
    const auto root_named = [](const std::string& root) {
        return !root.empty() && fs::path(root).is_absolute() && fs::path(root).lexically_normal() != fs::path("/");
    };
    if (!root_named(source_root) || !root_named(destination_root)) {
        return false;
    }
    if (!under_destination(destination)) {
        return false;
    }
    if (sorting::_chemin_sous_racine(fs::path(source), fs::path(source_root))) {
        return true;
    }
    return under_destination(source) &&
           (in_duplicates(destination) || (in_duplicates(source) && under_destination(destination)));
}

// The roots of a record, as the side files hold them.
std::vector<fs::path> roots_of(const Json& entry) {
    std::vector<fs::path> out;
    for (const char* key : {"operation_source_root", "operation_destination_root"}) {
        const std::string r = text_of(entry, key);
        if (!r.empty()) {
            out.push_back(normal(r));
        }
    }
    return out;
}

// The identities written down for each folder path, newest last: a folder
// renamed during the sort and made again at its path has two.
std::map<fs::path, std::vector<FichierFait>> folders_written_down(const std::vector<FichierFait>& faits) {
    std::map<fs::path, std::vector<FichierFait>> out;
    for (const FichierFait& f : faits) {
        if (!f.dossier || f.racine().empty()) {
            continue;
        }
        std::vector<FichierFait>& v = out[f.chemin.parent_path()];
        if (std::none_of(v.begin(), v.end(), [&](const FichierFait& g) { return g.dossier == f.dossier; })) {
            v.push_back(f);
        }
    }
    return out;
}

// A record's destination absent at its path, whose folder was renamed
// below the root during the sort, is found again there: the file at the
// same name in the folder of the identity written down. Its new path, or
// none.
std::optional<std::string> found_again(LieuxFaits& lieux, const std::map<fs::path, std::vector<FichierFait>>& dossiers,
                                       const fs::path& racine, const std::string& destination) {
    if (destination.empty()) {
        return std::nullopt;
    }
    const fs::path d = normal(destination);
    // Present at its path as reached below the root, with no link on the
    // way: a link put at its folder's name reaches nothing of the sort's.
    struct stat st {};
    if (const int fd = lieux.dossier_sous(racine, d.parent_path());
        fd >= 0 && ::fstatat(fd, d.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return std::nullopt;
    }
    const auto it = dossiers.find(d.parent_path());
    if (it == dossiers.end()) {
        return std::nullopt;
    }
    for (const FichierFait& f : it->second) {
        FichierFait sonde = f;
        sonde.chemin = d;
        const LieuxFaits::Lieu l = lieux.trouver(sonde);
        if (l.etat != LieuxFaits::Etat::Ici || l.chemin == d) {
            continue;
        }
        struct stat la {};
        if (::fstatat(l.dossier, d.filename().c_str(), &la, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(la.st_mode)) {
            return l.chemin.native();
        }
    }
    return std::nullopt;
}

// Hidden temporaries the record of made files does not name (it was cut,
// emptied, damaged or removed), in the folders the "pending" records name
// and under the names their targets' temporaries take: one that holds the
// bytes of a file such a record names is the program's own and goes; any
// other stays, and the user is told where.
class TemporairesNonNotes {
public:
    TemporairesNonNotes(LieuxFaits& lieux, const std::vector<FichierFait>& faits) : lieux_(lieux) {
        for (const FichierFait& f : faits) {
            if (f.sorte != FichierFait::Sorte::Copie) {
                notes_.insert(f.chemin.filename().native());
            }
        }
    }

    // The record `e`, "pending", with its paths as they are now.
    void voir(const Json& e, const std::string& source, const std::string& destination) {
        const std::vector<fs::path> racines = roots_of(e);
        const std::vector<std::string> noms = {source, destination};
        for (const std::string& p : noms) {
            if (p.empty()) {
                continue;
            }
            const fs::path chemin = normal(p);
            for (const fs::path& r : racines) {
                if (chemin.parent_path() == r || chemin.parent_path().native().starts_with(r.native() + "/")) {
                    a_voir_[{r, chemin.parent_path()}].push_back(Nomme{sorting::temp_name_start(chemin), source,
                                                                       destination, e});
                    break;
                }
            }
        }
    }

    // Removes the program's own; the folders of the others, to tell.
    std::vector<fs::path> regler() {
        std::vector<fs::path> dire;
        for (const auto& [cle, nommes] : a_voir_) {
            const auto& [racine, dossier] = cle;
            // Its own descriptor: the files compared with reach others.
            const int tenu = lieux_.dossier_sous(racine, dossier);
            const int fd = tenu >= 0 ? ::fcntl(tenu, F_DUPFD_CLOEXEC, 0) : -1;
            if (fd < 0) {
                continue;
            }
            bool reste = false;
            for (const std::string& nom : temporaires_de(fd, nommes)) {
                reste = !retirer_si_copie(fd, dossier / nom, nom, nommes) || reste;
            }
            ::close(fd);
            if (reste) {
                dire.push_back(dossier);
            }
        }
        return dire;
    }

private:
    struct Nomme {
        std::string debut;
        std::string source;
        std::string destination;
        // The record, for its roots.
        Json entree;
    };

    // The names of the program's form in the folder, for the targets named,
    // that the record of made files does not hold.
    std::vector<std::string> temporaires_de(int fd, const std::vector<Nomme>& nommes) const {
        std::vector<std::string> out;
        const int d = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d < 0) {
            return out;
        }
        DIR* dir = ::fdopendir(d);
        if (dir == nullptr) {
            ::close(d);
            return out;
        }
        while (const dirent* e = ::readdir(dir)) {
            const std::string nom = e->d_name;
            if (!sorting::est_copie_temporaire(nom) || notes_.count(nom)) {
                continue;
            }
            if (std::any_of(nommes.begin(), nommes.end(), [&](const Nomme& n) { return nom.starts_with(n.debut); })) {
                out.push_back(nom);
            }
        }
        ::closedir(dir);
        return out;
    }

    // Removes the temporary `nom` when its bytes are those of a file a
    // record names, reached below that record's roots with no link on the
    // way, another file than itself. False when it stays.
    bool retirer_si_copie(int fd, const fs::path& chemin, const std::string& nom, const std::vector<Nomme>& nommes) {
        struct stat vu {};
        if (::fstatat(fd, nom.c_str(), &vu, AT_SYMLINK_NOFOLLOW) != 0) {
            return true;
        }
        if (!S_ISREG(vu.st_mode)) {
            return false;
        }
        const std::optional<std::string> octets = digest_of_seen(chemin.native(), vu);
        if (!octets) {
            return false;
        }
        for (const Nomme& n : nommes) {
            for (const std::string& p : {n.source, n.destination}) {
                const std::optional<Atteint> autre = reach_of_record(lieux_, n.entree, p);
                if (!autre || autre->vue.st_size != vu.st_size ||
                    (autre->vue.st_dev == vu.st_dev && autre->vue.st_ino == vu.st_ino)) {
                    continue;
                }
                if (digest_of_seen(p, autre->vue) == octets) {
                    const sorting::FsStatus r = sorting::_supprimer_si_meme_fichier_dans(
                        fd, nom, chemin, sorting::SignatureSource::de_stat(vu), true);
                    return r.ok() || r.kind == sorting::FsErrorKind::NotFound;
                }
            }
        }
        return false;
    }

    LieuxFaits& lieux_;
    std::unordered_set<std::string> notes_;
    std::map<std::pair<fs::path, fs::path>, std::vector<Nomme>> a_voir_;
};

// The user is told once of each folder where hidden temporaries stay.
void tell_left(const std::vector<fs::path>& dossiers) {
    std::set<fs::path> dits;
    for (const fs::path& d : dossiers) {
        if (!dits.insert(d).second) {
            continue;
        }
        log_error("Reprise au démarrage : fichiers temporaires cachés laissés en place dans " + log_name(d));
        report_damaged_data_file({DataFileKind::LeftTemporaries, d, {}, false});
    }
}

// Keeps a journal with unreadable lines under a dated name, never deleting
// it: the lines the program could not read may be the only trace of where
// some files went.
void keep_journal_aside(const fs::path& journal, const BilanJournal& bilan, RecuperationDemarrage& result) {
    result.lignes_illisibles = bilan.lignes_illisibles;
    const auto aside = sorting::move_aside_damaged(journal);
    if (!aside) {
        result.journal_conserve = true;
        log_error("Reprise au démarrage : " + std::to_string(bilan.lignes_illisibles) +
                  " ligne(s) illisible(s) dans " + log_name(journal) +
                  " ; le journal n'a pas pu être mis de côté et reste en place (" + aside.message + ").");
        return;
    }
    result.journal_mis_de_cote = aside.payload;
    log_error("Reprise au démarrage : " + std::to_string(bilan.lignes_illisibles) + " ligne(s) illisible(s) dans " +
              log_name(journal) + " ; journal conservé sous " + log_name(result.journal_mis_de_cote));
}

// The journal read whole is removed; one with unreadable lines is kept
// aside.
void clore_journal(const fs::path& journal, const BilanJournal& bilan, bool journal_complet,
                   RecuperationDemarrage& result) {
    if (journal_complet) {
        remove_quietly(journal);
    } else {
        keep_journal_aside(journal, bilan, result);
    }
}

// The operation to settle is the most recently journalled one; older
// entries the details may still hold are dropped.
std::vector<Json> derniere_operation(std::vector<Json>& kept) {
    const std::string operation_id = normalize_operation_id(kept.back());
    std::vector<Json> operation;
    for (Json& e : kept) {
        if (normalize_operation_id(e) == operation_id) {
            operation.push_back(std::move(e));
        }
    }
    return operation;
}

// What the sort made, as it made it: only those files are ever removed.
struct FaitsDuTri {
    std::vector<FichierFait> faits;
    std::unordered_map<std::string, FichierFait> copies;
    std::map<fs::path, std::vector<FichierFait>> dossiers;
};

FaitsDuTri lire_faits_du_tri() {
    FaitsDuTri tri;
    tri.faits = lire_fichiers_faits(FICHIERS_FAITS_TRI());
    tri.copies = copies_posees(tri.faits);
    tri.dossiers = folders_written_down(tri.faits);
    return tri;
}

// A pending copy whose placed copy is the very one the sort wrote down,
// reached below the destination root with no link on the way, beside its
// source untouched: the copy goes, and the entry with it. A folder swapped
// for a link since never has another file removed.
bool retirer_copie_posee(const Json& e, const std::string& source, const std::string& destination,
                         const FaitsDuTri& tri, LieuxFaits& lieux) {
    const std::optional<Atteint> copie =
        reach_below(lieux, normal(text_of(e, "operation_destination_root")), normal(destination));
    const auto ecrite = tri.copies.find(normal(text_of(e, "destination")).native());
    if (copie && ecrite != tri.copies.end() && ecrite->second.est(copie->vue) &&
        both_places_hold_the_same_file(e, source, destination, copie->vue, ecrite->second, lieux) &&
        sorting::_supprimer_si_meme_fichier_dans(copie->dossier, copie->nom, fs::path(destination),
                                                  sorting::SignatureSource::de_stat(copie->vue), true)) {
        sync_held_folder(copie->dossier);
        return true;
    }
    return false;
}

// One entry of the operation settled: what the details keep of it, or
// nothing when nothing of it is left to undo.
std::optional<Json> regler_entree(const Json& e, const FaitsDuTri& tri, LieuxFaits& lieux,
                                  TemporairesNonNotes& non_notes, RecuperationDemarrage& result) {
    const std::string source = text_of(e, "source");
    std::string destination = text_of(e, "destination");
    if (result.dossier_source.empty()) {
        result.dossier_source = text_of(e, "operation_source_root");
    }
    if (result.dossier_destination.empty()) {
        result.dossier_destination = text_of(e, "operation_destination_root");
    }
    result.tri_de_copies = result.tri_de_copies || text_of(e, "type") == UNDO_TYPE_COPIE;
    Json settled = e;
    // A folder renamed during the sort took the file with it: the record
    // follows it, so the undo finds it.
    if (const std::optional<std::string> ailleurs =
            found_again(lieux, tri.dossiers, normal(text_of(e, "operation_destination_root")), destination)) {
        destination = *ailleurs;
        settled["destination"] = destination;
    }
    if (text_of(e, "status") != "pending") {
        return settled;
    }
    if (_transfert_jamais_fait(settled)) {
        // Nothing to undo.
        non_notes.voir(e, source, text_of(e, "destination"));
        return std::nullopt;
    }
    non_notes.voir(e, source, destination);
    const bool s = exists(source);
    const bool d = exists(destination);
    if (s && d && within_the_sort_folders(e, source, destination) &&
        retirer_copie_posee(e, source, destination, tri, lieux)) {
        return std::nullopt;
    }
    const std::string hash = text_of(e, "hash");
    if (!s && d && !hash.empty()) {
        // The move completed and only its "committed" event was lost: the
        // file of its bytes is at the destination, reached below the
        // destination root with no link on the way.
        const std::optional<Atteint> arrivee =
            reach_below(lieux, normal(text_of(e, "operation_destination_root")), normal(destination));
        const auto digest = arrivee ? digest_of_seen(destination, arrivee->vue) : std::nullopt;
        if (digest && *digest == hash) {
            settled["status"] = "committed";
        }
    }
    return settled;
}

// What the settling could not remove is told. A folder gone from the root
// is told only where a file still pending may have left a temporary.
void dire_les_restes(const std::vector<Json>& operation, const RestesFaits& restes, std::vector<fs::path> dire) {
    std::set<fs::path> en_attente;
    for (const Json& e : operation) {
        if (text_of(e, "status") == "pending") {
            en_attente.insert(normal(text_of(e, "source")).parent_path());
            en_attente.insert(normal(text_of(e, "destination")).parent_path());
        }
    }
    for (const fs::path& p : restes.laisses) {
        if (en_attente.count(p) || en_attente.count(p.parent_path())) {
            dire.push_back(en_attente.count(p) ? p : p.parent_path());
        } else {
            log_error("Reprise au démarrage : dossier sorti du dossier de tri, rien n'y restait en cours : " +
                      log_name(p));
        }
    }
    tell_left(dire);
}

// The details keep what is left to undo. A damaged record that no copy
// keeps is neither replaced nor removed. False when they could not be
// written.
bool ecrire_details_regles(const std::vector<Json>& operation, const std::vector<Json>& remaining) {
    bool details_ok = true;
    garder_details_endommages(&details_ok);
    if (details_ok && !remaining.empty()) {
        Json array = Json::array();
        for (const Json& e : remaining) {
            array.push_back(e);
        }
        try {
            details_ok = _ecrire_json_atomique_generique(UNDO_DETAILS_FILE(), array);
        } catch (...) {
            details_ok = false;
        }
    } else if (details_ok) {
        remove_quietly(UNDO_DETAILS_FILE());
    }

    try {
        _ecrire_resume_operation(remaining.empty() ? operation : remaining, OperationStatus::Pending);
    } catch (...) {
        log_exception("Résumé de l'opération interrompue non écrit");
    }
    return details_ok;
}

RecuperationDemarrage settle() {
    RecuperationDemarrage result;
    const fs::path journal = UNDO_JOURNAL_FILE();
    std::error_code ec;
    if (!fs::exists(journal, ec)) {
        return result;
    }
    result.journal_existait = true;

    BilanJournal bilan;
    std::vector<Json> kept;
    for (Json& e : _charger_historique_brut(nullptr, &bilan)) {
        if (is_file_entry(e) && membres_bien_types(e)) {
            kept.push_back(std::move(e));
        }
    }
    const bool journal_complet = bilan.lignes_illisibles == 0 && !bilan.lecture_interrompue;
    // Nothing the journal says can be used: the details and the history,
    // which belong to an older sort, are left as they are.
    if (kept.empty() || bilan.evenements_lus == 0) {
        retirer_temporaires_notes(FICHIERS_FAITS_TRI(), true);
        clore_journal(journal, bilan, journal_complet, result);
        return result;
    }

    const std::vector<Json> operation = derniere_operation(kept);
    const FaitsDuTri tri = lire_faits_du_tri();
    // What the settling removes itself is written down first, as the sort's
    // own removals are.
    NoteurFichiersFaits noteur(FICHIERS_FAITS_TRI(), roots_of(operation.back()));
    LieuxFaits lieux;
    TemporairesNonNotes non_notes(lieux, tri.faits);
    std::vector<Json> remaining;
    for (const Json& e : operation) {
        if (std::optional<Json> reste = regler_entree(e, tri, lieux, non_notes, result)) {
            remaining.push_back(std::move(*reste));
        }
    }
    RestesFaits restes;
    const bool temporaires_retires = retirer_temporaires_faits(tri.faits, &restes);
    dire_les_restes(operation, restes, non_notes.regler());

    if (!ecrire_details_regles(operation, remaining)) {
        // The journal is now the only record of the interrupted sort's files.
        log_error("Reprise au démarrage : les détails d'annulation n'ont pas pu être écrits ; journal conservé.");
        result.journal_conserve = true;
        result.lignes_illisibles = bilan.lignes_illisibles;
        return result;
    }
    clore_journal(journal, bilan, journal_complet, result);
    if (temporaires_retires) {
        remove_quietly(FICHIERS_FAITS_TRI());
    }
    return result;
}

// An undo cut off between putting a file back across volumes and removing
// the sorted one: the same bytes at both places. The sorted one goes, as
// the undo would have removed it, only while the file put back is the very
// copy the undo wrote down when it made it, untouched since, and the sorted
// one, reached below the destination root with no link on the way, is the
// very file that copy was made from.
void finir_retour(const Json& e, const std::unordered_map<std::string, FichierFait>& copies, LieuxFaits& lieux) {
    if (text_of(e, "type") == UNDO_TYPE_COPIE) {
        return;
    }
    const fs::path source = normal(text_of(e, "source"));
    const fs::path destination = normal(text_of(e, "destination"));
    const fs::path racine = normal(text_of(e, "operation_destination_root"));
    if (source.empty() || destination.empty() || racine.empty()) {
        return;
    }
    const auto it = copies.find(source.native());
    if (it == copies.end() || !it->second.origine) {
        return;
    }
    const FichierFait& copie = it->second;
    const LieuxFaits::Lieu ici = lieux.trouver(copie);
    struct stat vue_source {};
    if (ici.etat != LieuxFaits::Etat::Ici ||
        ::fstatat(ici.dossier, source.filename().c_str(), &vue_source, AT_SYMLINK_NOFOLLOW) != 0 ||
        !copie.est(vue_source)) {
        return;
    }
    const std::optional<Atteint> trie = reach_below(lieux, racine, destination);
    if (!trie || static_cast<std::uint64_t>(trie->vue.st_dev) != copie.origine->dev ||
        static_cast<std::uint64_t>(trie->vue.st_ino) != copie.origine->ino ||
        trie->vue.st_size != vue_source.st_size) {
        return;
    }
    const auto d = digest_of_seen(destination.native(), trie->vue);
    const auto s = digest_of_seen(ici.chemin.native(), vue_source);
    const std::string recorded = text_of(e, "hash");
    if (!d || !s || *d != *s || (!recorded.empty() && recorded != *d)) {
        return;
    }
    if (!sorting::_supprimer_si_meme_fichier_dans(trie->dossier, trie->nom, destination,
                                                  sorting::SignatureSource::de_stat(trie->vue), true)) {
        return;
    }
    sync_held_folder(trie->dossier);
    // The file put back takes the time the sort recorded, as the undo gives
    // it: a copy carries the sorted file's, cut short on a share that keeps
    // whole seconds.
    const Json* mtime = member(e, "mtime_ns");
    if (mtime == nullptr || !mtime->is_number_integer()) {
        return;
    }
    const std::int64_t mtime_ns = mtime->get<std::int64_t>();
    const LieuxFaits::Lieu remis = lieux.trouver(copie);
    if (remis.etat != LieuxFaits::Etat::Ici) {
        return;
    }
    const int fd =
        ::openat(remis.dossier, source.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_dev == vue_source.st_dev && st.st_ino == vue_source.st_ino &&
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec != mtime_ns) {
        poser_heure_modification(fd, mtime_ns);
    }
    ::close(fd);
}

// The operation id the mark of an undo under way holds, read as the other
// records are (no link, no pipe, a regular file of a bounded size).
std::string operation_of_mark(const fs::path& marque) {
    struct stat st {};
    const int fd = sorting::open_regular(marque.c_str(), st, O_NOFOLLOW);
    if (fd < 0) {
        return {};
    }
    char texte[128];
    const ssize_t n = st.st_size > 0 && st.st_size <= static_cast<off_t>(sizeof texte) ? ::read(fd, texte, sizeof texte)
                                                                                        : -1;
    ::close(fd);
    if (n <= 0) {
        return {};
    }
    std::string out(texte, static_cast<std::size_t>(n));
    out = out.substr(0, out.find('\n'));
    return out.find('\0') == std::string::npos ? out : std::string();
}

// An undo cut off (its mark is still there): its temporaries are removed
// and its last file put back is settled, as its own end would have done.
// The records are read one at a time.
void finir_undo_interrompu() {
    const fs::path marque = UNDO_EN_COURS_FILE();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(marque, ec))) {
        // What an undo that ended left out of reach (a share gone).
        retirer_temporaires_notes(FICHIERS_FAITS_UNDO(), true);
        return;
    }
    const std::vector<FichierFait> faits = lire_fichiers_faits(FICHIERS_FAITS_UNDO());
    const std::unordered_map<std::string, FichierFait> copies = copies_posees(faits);
    std::optional<NoteurFichiersFaits> noteur;
    if (!copies.empty()) {
        // Only the records of the sort that undo was undoing: another
        // operation's record naming the same source is none of its business.
        const std::string operation = operation_of_mark(marque);
        LieuxFaits lieux;
        lire_objets_details_undo([&](Json&& e) {
            if (is_file_entry(e) && (operation.empty() || normalize_operation_id(e) == operation)) {
                if (!noteur) {
                    // Its removals are written down, as the undo's were.
                    noteur.emplace(FICHIERS_FAITS_UNDO(), roots_of(e));
                }
                finir_retour(e, copies, lieux);
            }
        });
    }
    RestesFaits restes;
    const bool tous = retirer_temporaires_faits(faits, &restes);
    noteur.reset();
    tell_left(restes.laisses);
    effacer_undo_en_cours(!tous);
}

std::mutex attente_mutex;
std::function<void()> attente_recuperation;

}  // namespace

bool recuperation_a_faire() {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(UNDO_JOURNAL_FILE(), ec))) {
        return true;
    }
    return fs::exists(fs::symlink_status(UNDO_EN_COURS_FILE(), ec)) ||
           fs::exists(fs::symlink_status(FICHIERS_FAITS_TRI(), ec)) ||
           fs::exists(fs::symlink_status(FICHIERS_FAITS_UNDO(), ec));
}

void _set_attente_recuperation(std::function<void()> attente) {
    std::lock_guard<std::mutex> lock(attente_mutex);
    attente_recuperation = std::move(attente);
}

bool _transfert_jamais_fait(const Json& entree) {
    return text_of(entree, "status") == "pending" && exists(text_of(entree, "source")) &&
           !exists(text_of(entree, "destination"));
}

RecuperationDemarrage _recuperer_historique_incomplet() {
    std::function<void()> attente;
    {
        std::lock_guard<std::mutex> lock(attente_mutex);
        attente = attente_recuperation;
    }
    if (attente) {
        attente();
    }
    try {
        // A save cut short (an undo killed while it wrote its record) leaves
        // its temporary beside the data file.
        for (const fs::path& folder : {APP_DATA_DIR(), LOG_DIR()}) {
            retirer_temporaires_abandonnes(folder);
        }
    } catch (...) {
        log_exception("Temporaires abandonnés non retirés");
    }
    RecuperationDemarrage r;
    try {
        r = settle();
    } catch (...) {
        log_exception("Erreur pendant la reprise d'une opération interrompue");
        r = {};
        std::error_code ec;
        const fs::path journal = UNDO_JOURNAL_FILE();
        r.journal_existait = fs::exists(journal, ec);
        if (r.journal_existait) {
            // A journal that breaks the recovery would break every later
            // start the same way: it is kept under another name.
            if (const auto aside = sorting::move_aside_damaged(journal)) {
                r.journal_mis_de_cote = aside.payload;
            }
            r.journal_conserve = r.journal_mis_de_cote.empty();
            if (!r.journal_mis_de_cote.empty()) {
                log_error("Reprise au démarrage : journal conservé sous " + log_name(r.journal_mis_de_cote));
            }
        }
    }
    try {
        finir_undo_interrompu();
        // Temporaries of a sort whose folder was out of reach (a share gone)
        // when it ended, written down beside no journal.
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(UNDO_JOURNAL_FILE(), ec))) {
            retirer_temporaires_notes(FICHIERS_FAITS_TRI(), true);
        }
    } catch (...) {
        log_exception("Temporaires d'une annulation interrompue non retirés");
    }
    return r;
}

}  // namespace quenza::operations
