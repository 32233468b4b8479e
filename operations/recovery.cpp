#include "operations/recovery.h"

#include "operations/atomic_json.h"
#include "operations/undo_journal_fichiers.h"
#include "operations/undo_store.h"
#include "platform/error_log.h"
#include "sorting/destination_index.h"
#include "sorting/duplicates_folders.h"
#include "sorting/durable_write.h"
#include "sorting/hash_cache.h"
#include "sorting/paths.h"
#include "sorting/settings.h"
#include "sorting/transfer.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <system_error>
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

bool regular_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(fs::path(path), ec));
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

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

std::optional<std::string> digest_of(const std::string& path) {
    std::error_code ec;
    try {
        auto d = sorting::_calculer_hash_fichier(fs::path(path), {}, ec);
        if (ec) {
            return std::nullopt;
        }
        return d;
    } catch (...) {
        return std::nullopt;
    }
}

// A move across volumes cut off between the rename of its verified copy
// and the deletion of its source: the same bytes at both places. The copy
// is the program's own (its name was free when it was chosen), so it goes
// and the file stays where the user had it, as if it had never been sorted.
// `vue` receives the destination's entry as judged, for a removal of that
// very file.
bool both_places_hold_the_same_file(const Json& entry, const std::string& source, const std::string& destination,
                                    struct stat& vue) {
    if (text_of(entry, "type") == UNDO_TYPE_COPIE || !regular_file(source) || !regular_file(destination)) {
        return false;
    }
    struct stat vue_source {};
    if (::lstat(destination.c_str(), &vue) != 0 || !S_ISREG(vue.st_mode) || ::lstat(source.c_str(), &vue_source) != 0 ||
        (vue.st_dev == vue_source.st_dev && vue.st_ino == vue_source.st_ino)) {
        return false;
    }
    std::error_code ec;
    // One file reached by two paths (a folder link on the way) is no copy.
    if (fs::equivalent(source, destination, ec) || ec) {
        return false;
    }
    const auto size_s = fs::file_size(source, ec);
    if (ec) {
        return false;
    }
    const auto size_d = fs::file_size(destination, ec);
    if (ec || size_s != size_d) {
        return false;
    }
    if (const Json* size = member(entry, "size"); size && size->is_number_integer() &&
                                                  size->get<std::int64_t>() != static_cast<std::int64_t>(size_s)) {
        return false;
    }
    const auto d = digest_of_seen(destination, vue);
    const auto s = digest_of_seen(source, vue_source);
    const std::string recorded = text_of(entry, "hash");
    return d && s && *d == *s && (recorded.empty() || recorded == *d);
}

// The destination is the copy the sort itself renamed there, written down
// as it did, and untouched since (`vue`: its entry as judged).
bool placed_by_the_sort(const std::unordered_map<std::string, FichierFait>& copies, const std::string& destination,
                        const struct stat& vue) {
    const auto it = copies.find(fs::path(destination).lexically_normal().native());
    return it != copies.end() && it->second.est(vue);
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
        if (journal_complet) {
            remove_quietly(journal);
        } else {
            keep_journal_aside(journal, bilan, result);
        }
        return result;
    }

    // The operation to settle is the most recently journalled one; older
    // entries the details may still hold are dropped.
    const std::string operation_id = normalize_operation_id(kept.back());
    std::vector<Json> operation;
    for (Json& e : kept) {
        if (normalize_operation_id(e) == operation_id) {
            operation.push_back(std::move(e));
        }
    }

    // What the sort made, as it made it: only those files are ever removed.
    const std::vector<FichierFait> faits = lire_fichiers_faits(FICHIERS_FAITS_TRI());
    const std::unordered_map<std::string, FichierFait> copies = copies_posees(faits);
    std::vector<Json> remaining;
    for (const Json& e : operation) {
        const std::string source = text_of(e, "source");
        const std::string destination = text_of(e, "destination");
        if (result.dossier_source.empty()) {
            result.dossier_source = text_of(e, "operation_source_root");
        }
        if (result.dossier_destination.empty()) {
            result.dossier_destination = text_of(e, "operation_destination_root");
        }
        result.tri_de_copies = result.tri_de_copies || text_of(e, "type") == UNDO_TYPE_COPIE;
        if (text_of(e, "status") != "pending") {
            remaining.push_back(e);
            continue;
        }
        if (_transfert_jamais_fait(e)) {
            // Nothing to undo.
            continue;
        }
        const bool s = exists(source);
        const bool d = exists(destination);
        if (struct stat vue {};
            s && d && within_the_sort_folders(e, source, destination) &&
            both_places_hold_the_same_file(e, source, destination, vue) && placed_by_the_sort(copies, destination, vue)) {
            // Only the copy judged: a folder on its way swapped for a link
            // since never has another file removed.
            if (sorting::_supprimer_si_meme_fichier(destination, vue)) {
                sorting::sync_folder(fs::path(destination).parent_path());
                continue;
            }
        }
        Json settled = e;
        const std::string hash = text_of(e, "hash");
        if (!s && d && !hash.empty()) {
            // The move completed and only its "committed" event was lost.
            const auto digest = digest_of(destination);
            if (digest && *digest == hash) {
                settled["status"] = "committed";
            }
        }
        remaining.push_back(std::move(settled));
    }
    const bool temporaires_retires = retirer_temporaires_faits(faits);

    // A damaged record that no copy keeps is neither replaced nor removed.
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

    if (!details_ok) {
        // The journal is now the only record of the interrupted sort's files.
        log_error("Reprise au démarrage : les détails d'annulation n'ont pas pu être écrits ; journal conservé.");
        result.journal_conserve = true;
        result.lignes_illisibles = bilan.lignes_illisibles;
        return result;
    }
    if (journal_complet) {
        remove_quietly(journal);
    } else {
        keep_journal_aside(journal, bilan, result);
    }
    if (temporaires_retires) {
        remove_quietly(FICHIERS_FAITS_TRI());
    }
    return result;
}

// An undo cut off between putting a file back across volumes and removing
// the sorted one: the same bytes at both places. The sorted one goes, as
// the undo would have removed it, only while the file put back is the very
// copy the undo wrote down when it made it, untouched since.
void finir_retour(const Json& e, const std::unordered_map<std::string, FichierFait>& copies) {
    if (text_of(e, "type") == UNDO_TYPE_COPIE) {
        return;
    }
    const std::string source = text_of(e, "source");
    const std::string destination = text_of(e, "destination");
    if (source.empty() || destination.empty()) {
        return;
    }
    const auto it = copies.find(fs::path(source).lexically_normal().native());
    struct stat vue_source {};
    struct stat vue {};
    if (it == copies.end() || ::lstat(source.c_str(), &vue_source) != 0 || !it->second.est(vue_source) ||
        ::lstat(destination.c_str(), &vue) != 0 || !S_ISREG(vue.st_mode) ||
        (vue.st_dev == vue_source.st_dev && vue.st_ino == vue_source.st_ino) || vue.st_size != vue_source.st_size) {
        return;
    }
    const auto d = digest_of_seen(destination, vue);
    const auto s = digest_of_seen(source, vue_source);
    const std::string recorded = text_of(e, "hash");
    if (!d || !s || *d != *s || (!recorded.empty() && recorded != *d)) {
        return;
    }
    if (!sorting::_supprimer_si_meme_fichier(destination, vue)) {
        return;
    }
    sorting::sync_folder(fs::path(destination).parent_path());
    // The file put back takes the time the sort recorded, as the undo gives
    // it: a copy carries the sorted file's, cut short on a share that keeps
    // whole seconds.
    const Json* mtime = member(e, "mtime_ns");
    if (mtime == nullptr || !mtime->is_number_integer()) {
        return;
    }
    const std::int64_t mtime_ns = mtime->get<std::int64_t>();
    const int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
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

// An undo cut off (its mark is still there): its temporaries are removed
// and its last file put back is settled, as its own end would have done.
// The records are read one at a time.
void finir_undo_interrompu() {
    const fs::path marque = UNDO_EN_COURS_FILE();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(marque, ec))) {
        return;
    }
    const std::vector<FichierFait> faits = lire_fichiers_faits(FICHIERS_FAITS_UNDO());
    const std::unordered_map<std::string, FichierFait> copies = copies_posees(faits);
    if (!copies.empty()) {
        // Only the records of the sort that undo was undoing: another
        // operation's record naming the same source is none of its business.
        std::string operation;
        {
            std::ifstream in(marque, std::ios::binary);
            std::getline(in, operation);
        }
        lire_objets_details_undo([&copies, &operation](Json&& e) {
            if (is_file_entry(e) && (operation.empty() || normalize_operation_id(e) == operation)) {
                finir_retour(e, copies);
            }
        });
    }
    (void)retirer_temporaires_faits(faits);
    effacer_undo_en_cours();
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
           fs::exists(fs::symlink_status(FICHIERS_FAITS_TRI(), ec));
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
