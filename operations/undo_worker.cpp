#include "operations/undo_worker.h"

#include "operations/distinct_keys.h"
#include "operations/retraits_copies.h"
#include "operations/root_containment.h"
#include "operations/undo_cleanup.h"
#include "operations/noteur_fichiers_faits.h"
#include "operations/undo_list.h"
#include "operations/undo_store.h"
#include "platform/error_log.h"
#include "platform/text_format.h"
#include "sorting/destination_index.h"
#include "sorting/duplicates_folders.h"
#include "sorting/hash_cache.h"
#include "sorting/paths.h"
#include "sorting/root_guard.h"
#include "sorting/settings.h"
#include "sorting/transfer.h"
#include "texts/texts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_PROBLEMES = 50;

using Cle = ListeAnnulation::Cle;

bool exists_followed(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::exists(fs::path(p), ec);
}

bool entry_present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The file just put back at `p` takes the modification time the sort
// recorded, its access time kept. A copy across volumes carries the time of
// the sorted file, which a file system that keeps whole seconds (a network
// share) has cut short; the recorded one is the file's own. Synced with it,
// as the copy's bytes were.
void poser_heure_enregistree(const fs::path& p, std::int64_t mtime_ns) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        poser_heure_modification(fd, mtime_ns);
    }
    ::close(fd);
}

enum class Issue { Continue, Interrupted };

// One undo, from the record read to its end posted. The phases run in this
// order: read the record, choose the operation, take its entries, count,
// then each entry from the last to the first (judged, then its copy handed
// to the removals or its file moved back), clear what is left, remove the
// emptied folders, record, forget the restored hashes, say the end. Each
// phase leaves its state in the members for the next.
class Annulation {
public:
    explicit Annulation(const UndoWorkerEnv& env) : env_(env) {}

    UndoRunResult mener();

private:
    // --- the run's phases ---
    bool lire_enregistrement();
    std::optional<std::string> choisir_operation();
    void retenir_entrees(const std::string& operation_id);
    void compter_a_faire();
    void remettre_fichiers(const std::string& operation_id);
    void regler_restes();
    void retirer_dossiers_vides();
    void consigner();
    void oublier_hashes_restaures();
    void annoncer_fin();

    // --- one entry's phases ---
    Issue traiter(std::size_t i);
    Issue restaurer_copie(std::size_t i, bool compte);
    // The original of a copy is still the file that was copied: nullopt
    // when it is, else how the entry ends (a conflict, an error, a stop).
    // `vue_original` is what a look at the original found.
    std::optional<Issue> original_de_la_copie(std::size_t i, const fs::path& original, const fs::path& copie,
                                              const struct stat& vue, const struct stat& vue_original,
                                              std::optional<std::int64_t> size,
                                              std::optional<std::int64_t> mtime, const std::string& h,
                                              std::optional<std::string>& hash_copie);
    Issue restaurer_deplacement(std::size_t i, bool compte);
    // Destination gone: a file already back at its original path, matching
    // the entry, was restored by an undo that never got to record it. The
    // original path of a chain (a file placed, then moved aside into the
    // duplicates folder by the same sort) is that of its first step.
    std::optional<bool> deja_restaure(std::size_t i, const fs::path& source);
    Issue finir_retour_coupe(std::size_t i, bool compte, const fs::path& source, const fs::path& destination,
                             const struct stat& vue);
    // The outcomes of the copy removals that have returned (all of them
    // with `toutes`), applied to the records and the counts.
    void appliquer_retraits(bool toutes);

    // --- what the phases share ---
    std::string t(std::string_view key) const { return texts::texte(env_.lang, key); }
    std::string texte(std::size_t i, Cle cle) const { return l_.texte(i, cle); }
    void fin(FinAnnulation f, bool verifier);
    void fin_rien();
    void fin_illisible();
    // Every record of the operation is undone, but an undo cut off after
    // writing them never got to say so in the history: it is said now.
    void historique_annule(const std::string& operation_id);
    std::string texte_problemes() const;
    void progression(bool compte);
    void probleme(std::size_t i, const std::string& raison, const char* categorie);
    // The problem of a file of the sort whose path goes through a link.
    void probleme_lien(std::size_t i, const char* raison);
    Issue suppression_impossible(std::size_t i, const std::error_code& ec);
    void restaure(std::size_t i, bool compte);
    void enregistrer();
    // The operation's line in the history, from its records at `positions`.
    void ecrire_ligne_historique(const std::vector<std::uint32_t>& positions,
                                 std::optional<OperationStatus> statut);
    void liberer() {
        l_ = ListeAnnulation();
        std::vector<std::uint32_t>().swap(indices_);
        std::vector<bool>().swap(restaure_);
        std::vector<std::uint32_t>().swap(restaurees_);
    }
    // Removes the copy temporaries that this operation's transfers (the
    // sort's, or an earlier undo's cut off by a crash) left beside their
    // targets. False when the undo's own are not all settled (a folder out
    // of reach).
    bool retirer_temporaires();
    bool protege(const fs::path& dossier);
    bool sous_source(const std::string& chemin) { return sous_source_->contient(fs::path(chemin)); }
    bool sous_destination(const std::string& chemin) { return sous_destination_->contient(fs::path(chemin)); }
    // The hash of the file `vu` a look at `p` found, read through one open
    // of that name that follows no link, through the run's checkpoint:
    // `autre` set, and no hash, when the name holds another file by now;
    // nullopt with `ec` clear and `autre` unset means the stop was asked.
    std::optional<std::string> hash_vu(const fs::path& p, const struct stat& vu, bool& autre,
                                       std::error_code& ec) const;
    // The same for a file of the sort below the destination root, opened
    // beneath the root with no link at any level.
    std::optional<std::string> hash_trie(const fs::path& p, const struct stat& vu, bool& autre,
                                         std::error_code& ec) const;
    // The status of `p`, a file of the sort below the destination root,
    // looked up beneath the root with no link at any level (its last name
    // not followed): 0, or -1 with errno set, ELOOP for a link on the way. A
    // folder renamed away with a link to it put at its old name is not where
    // the record says, whatever the link leads to. By its path when the
    // records name no root.
    int voir_trie(const fs::path& p, struct stat& st) const;
    // The root held that `p`, a place a file of the sort came from (where it
    // goes back), lies below: the source root, else the destination root (a
    // file the sort moved within that tree); none when neither is held.
    const sorting::RootGuard* garde_de(const fs::path& p) const;
    // The status of `p`, a place a file of the sort came from, looked up
    // beneath the root held it lies below with no link at any level, as
    // `voir_trie` does: a folder of the source tree swapped for a link
    // leads to some other file, whatever bytes it holds. By its path when
    // no root is held.
    int voir_retour(const fs::path& p, struct stat& st) const;
    // The hash of the file `vu` that `voir_retour` found at `p`, opened the
    // same way.
    std::optional<std::string> hash_retour(const fs::path& p, const struct stat& vu, bool& autre,
                                           std::error_code& ec) const;
    // The file at `p` is the one entry `i` recorded (size, then hash, else
    // modification time); nullopt when a stop cut the hash short.
    std::optional<bool> fichier_de_l_entree(std::size_t i, const fs::path& p);
    // The sorted file `vue` a look at `p` found is the one entry `i`
    // recorded, as `fichier_de_l_entree` judges it; its hash, when read, in
    // `digest`.
    std::optional<bool> fichier_trie_de_l_entree(std::size_t i, const fs::path& p, const struct stat& vue,
                                                 std::optional<std::string>& digest);
    // The judgement of both: the file `vu` found at `p`, hashed as a sorted
    // file (`trie`) or as one put back.
    std::optional<bool> vu_est_de_l_entree(std::size_t i, const fs::path& p, const struct stat& vu, bool trie,
                                           std::optional<std::string>& digest);
    // Both places hold the file entry `i` recorded, the same bytes: the
    // source as a look at it found it (`vue_source`), the sorted file as one
    // beneath the destination root did (`vue`).
    std::optional<bool> meme_fichier_aux_deux_places(std::size_t i, const fs::path& source,
                                                     const struct stat& vue_source, const fs::path& destination,
                                                     const struct stat& vue);
    // Where the file of entry `i` ends when every earlier step of its chain
    // is undone: the source of the first step.
    fs::path origine_de_chaine(std::size_t i);
    // The file of entry `i`, put back at `source` as a copy, takes the
    // recorded modification time when it has another one.
    void heure_enregistree(std::size_t i, const fs::path& source) {
        const std::optional<std::int64_t> mtime = l_.entier(i, Cle::Mtime);
        std::error_code ec;
        const std::optional<sorting::FileStatus> st = sorting::file_status(source, ec);
        if (mtime && st && st->mtime_ns != *mtime) {
            poser_heure_enregistree(source, *mtime);
        }
    }

    // --- the run's state ---
    const UndoWorkerEnv& env_;
    UndoRunResult r_;
    ListeAnnulation l_;
    // Positions of the operation's records in the list, in list order.
    std::vector<std::uint32_t> indices_;
    std::vector<bool> restaure_;
    std::optional<std::string> racine_source_;
    std::optional<std::string> racine_destination_;
    // The roots' containment, each folder resolved once: the walk only
    // adds plain folders (the mover makes the missing ones), which resolve
    // as they read, and removes none before the end.
    std::optional<ContenanceRacine> sous_source_;
    std::optional<ContenanceRacine> sous_destination_;
    std::vector<ContenanceRacine> sous_doublons_;
    std::optional<sorting::CheminsProteges> proteges_;
    // Folder (as written) -> protected.
    std::unordered_map<std::string, bool> dossiers_proteges_;
    // The number of files the sort set out to process, as its records say.
    std::int64_t input_count_ = 0;
    std::int64_t total_ = 1;
    std::int64_t fait_ = 0;
    // The operation undone was a copy sort: its undo removes copies.
    bool copies_ = false;
    // Restored sources inside the source root (their count is the number of
    // files restored) and the positions of the restored records.
    ClesDistinctes fichiers_annules_;
    std::vector<std::uint32_t> restaurees_;
    std::size_t changements_ = 0;
    // The details file was damaged: what could be read was loaded, the file
    // kept as `details_conserves_`.
    EtatDetailsUndo etat_details_;
    fs::path details_conserves_;
    // Destination -> positions of the operation's records with it, in list
    // order; built on first need.
    std::optional<std::unordered_map<std::string, std::vector<std::uint32_t>>> par_destination_;
    // The destination root held for the walk: the sorted files are looked
    // at, read, moved back and removed beneath it with no link at any
    // level. Declared before the removals, whose threads use it.
    std::optional<sorting::RootGuard> garde_;
    // The source root held for the walk: a file goes back beneath it, so a
    // link put on its way into the source tree never receives it.
    std::optional<sorting::RootGuard> garde_source_;
    // Last member: its thread is joined before anything it reports to goes.
    RetraitsCopies retraits_;
};

UndoRunResult Annulation::mener() {
    if (!lire_enregistrement()) {
        fin_rien();
        return r_;
    }
    const std::optional<std::string> operation_id = choisir_operation();
    if (!operation_id) {
        fin_rien();
        return r_;
    }
    retenir_entrees(*operation_id);
    compter_a_faire();
    remettre_fichiers(*operation_id);
    regler_restes();
    retirer_dossiers_vides();
    consigner();
    oublier_hashes_restaures();
    annoncer_fin();
    return r_;
}

// --- the run's phases ---

// Reads the undo records; false when there is none to undo.
bool Annulation::lire_enregistrement() {
    // Temporaries a sort left on a folder out of reach then (a share gone)
    // are removed now it answers again, whatever is left to undo.
    retirer_temporaires_notes(FICHIERS_FAITS_TRI(), false);
    l_ = ListeAnnulation::charger(&etat_details_);
    if (etat_details_.endommage) {
        // Kept by the reader before anything is undone: the end of this
        // undo replaces it.
        details_conserves_ = etat_details_.conserve.empty() ? UNDO_DETAILS_FILE() : etat_details_.conserve;
    }
    if (l_.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < l_.size(); ++i) {
        if (l_.sans_operation(i)) {
            const std::string id = l_.id(i);
            l_.poser(i, Cle::OperationId, "LEGACY-" + (id.empty() ? new_uuid_hex() : id));
        }
    }
    return true;
}

// The newest operation, when it still has a record to undo.
std::optional<std::string> Annulation::choisir_operation() {
    // Operations in the order of their first record, with whether each
    // still has a record to undo.
    std::vector<std::string> ordre;
    std::unordered_map<std::string, bool> a_annuler;
    for (std::size_t i = 0; i < l_.size(); ++i) {
        std::string id = l_.operation(i);
        if (id.empty()) {
            continue;
        }
        const std::string s = l_.statut(i);
        const bool actif = s == "pending" || s == "committed";
        auto [it, neuf] = a_annuler.try_emplace(id, actif);
        if (neuf) {
            ordre.push_back(std::move(id));
        } else {
            it->second = it->second || actif;
        }
    }
    if (ordre.empty()) {
        return std::nullopt;
    }
    std::string operation_id = ordre.back();
    if (!a_annuler[operation_id]) {
        historique_annule(operation_id);
        return std::nullopt;
    }
    return operation_id;
}

// The operation's records and its two roots.
void Annulation::retenir_entrees(const std::string& operation_id) {
    // Ids are compared in one normal form everywhere: an id stored with
    // blanks around it still selects its own entries.
    for (std::size_t i = 0; i < l_.size(); ++i) {
        if (l_.operation(i) == operation_id) {
            indices_.push_back(static_cast<std::uint32_t>(i));
        }
    }
    restaure_.assign(l_.size(), false);
    for (std::size_t i : indices_) {
        input_count_ = std::max(input_count_, l_.compte(i, Cle::InputCount));
        if (!racine_source_) {
            if (std::string r = texte(i, Cle::SourceRoot); !r.empty()) {
                racine_source_ = sorting::normaliser_chemin(r);
            }
        }
        if (!racine_destination_) {
            if (std::string r = texte(i, Cle::DestinationRoot); !r.empty()) {
                racine_destination_ = sorting::normaliser_chemin(r);
            }
        }
    }
}

// The progress total, posted before anything moves, and the folders the
// walk checks its paths against.
void Annulation::compter_a_faire() {
    std::int64_t input_count = input_count_;
    if (input_count <= 0) {
        ClesDistinctes sources;
        for (std::uint32_t i : indices_) {
            if (std::string s = texte(i, Cle::Source); !s.empty()) {
                sources.ajouter(s, i);
            }
        }
        input_count =
            static_cast<std::int64_t>(sources.compter([this](std::size_t i) { return texte(i, Cle::Source); }));
    }
    if (racine_source_) {
        sous_source_.emplace(fs::path(*racine_source_));
        garde_source_ = sorting::RootGuard::take(fs::path(*racine_source_));
    }
    if (racine_destination_) {
        sous_destination_.emplace(fs::path(*racine_destination_));
        garde_ = sorting::RootGuard::take(fs::path(*racine_destination_));
    }
    std::size_t traitees = 0;
    if (racine_source_) {
        // Counted before anything moves, so the folders stay as they are.
        ClesDistinctes cles;
        for (std::uint32_t i : indices_) {
            const std::string s = l_.statut(i);
            const std::string src = texte(i, Cle::Source);
            if ((s == "pending" || s == "committed") && !src.empty() && sous_source(src)) {
                cles.ajouter(sorting::cle_chemin(src), i);
            }
        }
        traitees = cles.compter([this](std::size_t i) { return sorting::cle_chemin(texte(i, Cle::Source)); });
    }
    total_ = traitees == 0 ? std::max<std::int64_t>(1, input_count)
                           : std::max<std::int64_t>(1, static_cast<std::int64_t>(traitees));
    if (env_.poster) {
        env_.poster._poster_progression(
            0.0, format_text(t("status_undoing"),
                             {{"count", 0}, {"total", static_cast<long long>(total_)}}));
    }
    if (racine_destination_) {
        for (const std::string& nom : sorting::_noms_dossiers_doublons()) {
            sous_doublons_.emplace_back(fs::path(*racine_destination_) / nom);
        }
    }
}

// The walk from the last transferred file to the first, each put back or
// reported; a stop ends it with what is done recorded.
void Annulation::remettre_fichiers(const std::string& operation_id) {
    // Before the first file is touched: a kill from here on leaves the mark
    // that sends the next start after the temporaries.
    marquer_undo_en_cours(operation_id);
    // What an earlier undo left out of reach goes first, if it can now.
    retirer_temporaires_notes(FICHIERS_FAITS_UNDO(), true);
    // Every file the undo makes from here is written down as its own.
    std::optional<NoteurFichiersFaits> noteur;
    std::vector<fs::path> racines;
    for (const std::optional<std::string>& r : {racine_source_, racine_destination_}) {
        if (r) {
            racines.emplace_back(*r);
        }
    }
    noteur.emplace(FICHIERS_FAITS_UNDO(), std::move(racines));
    // Recorded as it goes, in a few steps whatever the size of the sort:
    // each one rewrites and flushes the whole record, so on a large sort
    // every step costs the device a flush of that whole file. A kill between
    // two records is covered by the already-restored rule.
    const std::size_t seuil = std::max<std::size_t>(50, indices_.size() / 4);
    for (auto it = indices_.rbegin(); it != indices_.rend(); ++it) {
        const std::size_t i = *it;
        Issue issue = sorting::continue_at(env_.checkpoint) ? traiter(i) : Issue::Interrupted;
        if (issue == Issue::Interrupted) {
            // A stop (the program closing): what is done is recorded below,
            // the rest waits for the next undo untouched.
            r_.interrompu = true;
            probleme(i, t(RAISON_INTERROMPUE), "Erreur");
            break;
        }
        appliquer_retraits(false);
        if (changements_ >= seuil) {
            enregistrer();
        }
    }
    appliquer_retraits(true);
    retraits_.terminer();
}

// The copy temporaries go, then the mark that would send the next start
// after them.
void Annulation::regler_restes() {
    // A file out of reach now (a share gone) stays written down for the
    // next start or undo.
    effacer_undo_en_cours(!retirer_temporaires());
}

void Annulation::retirer_dossiers_vides() {
    if (!restaurees_.empty()) {
        _nettoyer_dossiers_vides_destination(
            restaurees_.size(), [this](std::size_t k) { return texte(restaurees_[k], Cle::Destination); },
            racine_destination_.value_or(std::string()));
    }
}

// The records as this run leaves them, then the operation's line in the
// history.
void Annulation::consigner() {
    enregistrer();
    for (std::size_t i : indices_) {
        copies_ = copies_ || texte(i, Cle::Type) == UNDO_TYPE_COPIE;
    }
    if (!indices_.empty()) {
        // Files that a damaged record no longer describes may still be
        // sorted: such an undo is never recorded as complete.
        const bool complet = r_.conflits == 0 && r_.erreurs == 0 && !etat_details_.endommage;
        ecrire_ligne_historique(indices_, complet ? std::optional(OperationStatus::Undone) : std::nullopt);
    }
    r_.restaures = fichiers_annules_.compter([this](std::size_t i) { return sorting::cle_chemin(texte(i, Cle::Source)); });
}

// The places the restored files left are dropped from the hash cache. The
// list is freed here: nothing after reads it.
void Annulation::oublier_hashes_restaures() {
    try {
        std::error_code ec;
        if (!restaurees_.empty() && fs::exists(CACHE_HASHES_FILE(), ec)) {
            std::vector<std::string> sorties;
            sorties.reserve(restaurees_.size());
            for (std::uint32_t i : restaurees_) {
                sorties.push_back(texte(i, Cle::Destination));
            }
            // The list has done its work: its memory goes before the cache
            // comes in.
            liberer();
            sorting::HashCache cache = sorting::_charger_cache_hashes();
            bool change = false;
            for (const std::string& d : sorties) {
                change = cache.erase(d) > 0 || change;
            }
            if (change) {
                sorting::_sauvegarder_cache_hashes(cache);
            }
        }
    } catch (...) {
    }
}

void Annulation::annoncer_fin() {
    const auto n = static_cast<long long>(r_.restaures);
    const std::string note_endommage =
        etat_details_.endommage
            ? format_text(t("undo_record_partly_read"), {{"fichier", details_conserves_.string()}})
            : std::string();
    if (r_.conflits > 0 || r_.erreurs > 0) {
        const std::string modele = texts::ui_texte(env_.lang, "partial_undo");
        std::string body =
            format_text(modele, {{"n", n}, {"conflicts", r_.conflits}, {"errors", r_.erreurs}});
        if (!r_.problemes.empty()) {
            body += "\n\n" + texte_problemes();
        }
        if (!note_endommage.empty()) {
            body += "\n\n" + note_endommage;
        }
        fin({"warning", t("msg_error_title"), std::move(body)}, true);
    } else if (!note_endommage.empty()) {
        const std::string modele = t(copies_ ? "msg_undo_success_copies" : "msg_undo_success_body");
        fin({"warning", t("msg_undo_title"), format_text(modele, {{"n", n}}) + "\n\n" + note_endommage}, true);
    } else {
        const std::string modele = t(copies_ ? "msg_undo_success_copies" : "msg_undo_success_body");
        fin({"success", t("msg_undo_success_title"), format_text(modele, {{"n", n}})}, true);
    }
}

// --- one entry's phases ---

Issue Annulation::traiter(std::size_t i) {
    const std::string source = texte(i, Cle::Source);
    const std::string destination = texte(i, Cle::Destination);
    const std::string status = l_.statut(i);
    // Only copies are removed ahead; anything else, or a copy on a path
    // whose removal is still on its way, meets the disk as it is.
    if (!retraits_.vide() && (texte(i, Cle::Type) != UNDO_TYPE_COPIE || retraits_.en_attente(source) ||
                              retraits_.en_attente(destination))) {
        appliquer_retraits(true);
    }
    const bool source_sous_racine = racine_source_ && !source.empty() && sous_source(source);
    const bool compte = source_sous_racine;

    Issue issue = Issue::Continue;
    [&] {
        if (status != "undone" && status != "pending" && status != "committed") {
            probleme(i, t(RAISON_ETAT_INVALIDE), "Erreur");
            return;
        }
        if (status == "undone") {
            return;
        }
        if (status == "pending") {
            const bool s = exists_followed(source);
            // Beneath the destination root: what a link on the way leads to
            // is not at the record's path.
            struct stat vue {};
            const bool d = voir_trie(fs::path(destination), vue) == 0 &&
                           (!S_ISLNK(vue.st_mode) || exists_followed(destination));
            if (s && !d) {
                l_.poser(i, Cle::Status, "undone");
                ++changements_;
                return;
            }
            if (!s && !d) {
                probleme(i, t(RAISON_ATTENTE_INDETERMINEE), "Erreur");
                return;
            }
        }
        if (source.empty() || destination.empty()) {
            probleme(i, t(RAISON_CHEMINS_MANQUANTS), "Erreur");
            return;
        }
        // Only a source outside the source root needs to be a file of the
        // destination tree the sort moved aside into a duplicates folder, or
        // put back from there when the older file it made room for never
        // arrived (that record is undone first, then the move aside).
        auto dans_doublons = [&](const std::string& chemin) {
            return std::any_of(sous_doublons_.begin(), sous_doublons_.end(),
                               [&](ContenanceRacine& d) { return d.contient(fs::path(chemin)); });
        };
        auto restauration_doublon = [&] {
            return !sous_doublons_.empty() && racine_destination_ && sous_destination(source) &&
                   (dans_doublons(destination) || (dans_doublons(source) && sous_destination(destination)));
        };
        if (racine_source_ && !source_sous_racine && !restauration_doublon()) {
            probleme(i, t(RAISON_SOURCE_HORS_RACINE), "Erreur");
            return;
        }
        if (racine_destination_ && !sous_destination(destination)) {
            probleme(i, t(RAISON_DESTINATION_HORS_RACINE), "Erreur");
            return;
        }
        issue = texte(i, Cle::Type) == UNDO_TYPE_COPIE ? restaurer_copie(i, compte) : restaurer_deplacement(i, compte);
    }();
    if (issue == Issue::Interrupted) {
        return issue;
    }
    progression(compte);
    return Issue::Continue;
}

Issue Annulation::restaurer_copie(std::size_t i, bool compte) {
    const fs::path copie(texte(i, Cle::Destination));
    const fs::path original(texte(i, Cle::Source));
    // The copy judged is this entry, never followed through a link: its
    // removal takes only this file. One look tells it is gone, or what it
    // is; nothing looks at it by its path again.
    struct stat vue {};
    if (voir_trie(copie, vue) != 0) {
        // Only a name that is not there is a copy gone; a share that does
        // not answer, or a link on the way, leaves the copy to a later undo.
        if (errno == ELOOP) {
            probleme_lien(i, RAISON_SUPPRESSION_IMPOSSIBLE);
            return Issue::Continue;
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            return suppression_impossible(i, std::error_code(errno, std::generic_category()));
        }
        l_.poser(i, Cle::Status, "undone");
        ++changements_;
        return Issue::Continue;
    }
    // The original beneath the source root: what a link on the way leads
    // to, a backup of the same bytes say, is not the file that was copied.
    struct stat vue_original {};
    if (voir_retour(original, vue_original) != 0) {
        probleme(i, t(RAISON_ORIGINAL_ABSENT), "Conflit");
        return Issue::Continue;
    }
    if (!S_ISREG(vue.st_mode)) {
        probleme(i, t(RAISON_PAS_UN_FICHIER), "Erreur");
        return Issue::Continue;
    }
    if (protege(copie.parent_path())) {
        probleme(i, t(RAISON_EMPLACEMENT_PROTEGE), "Erreur");
        return Issue::Continue;
    }
    auto erreur_os = [&](const std::error_code& ec) { return suppression_impossible(i, ec); };
    std::error_code ec;
    const sorting::FileStatus st = sorting::file_status_from_stat(vue);
    const std::optional<std::int64_t> size = l_.entier(i, Cle::Size);
    const std::optional<std::int64_t> mtime = l_.entier(i, Cle::Mtime);
    const std::string h = texte(i, Cle::Hash);
    std::optional<std::string> hash_copie;
    bool changee = size && static_cast<std::uint64_t>(*size) != st.size;
    if (!changee && !h.empty()) {
        bool autre = false;
        hash_copie = hash_trie(copie, vue, autre, ec);
        if (ec) {
            return erreur_os(ec);
        }
        if (!hash_copie && !autre) {
            return Issue::Interrupted;
        }
        changee = autre || *hash_copie != h;
    } else if (!changee && mtime) {
        changee = *mtime != st.mtime_ns;
    }
    if (changee) {
        probleme(i, t(RAISON_COPIE_MODIFIEE), "Conflit");
        return Issue::Continue;
    }

    if (const std::optional<Issue> issue =
            original_de_la_copie(i, original, copie, vue, vue_original, size, mtime, h, hash_copie)) {
        return *issue;
    }
    // Every check is made: the copy goes, on the removals' thread, and
    // counts as restored once its removal has returned.
    retraits_.retirer(i, copie, compte, sorting::SignatureSource::de_stat(vue), garde_ ? &*garde_ : nullptr);
    return Issue::Continue;
}

// The copy may be the only one left of these bytes: a new file can sit at
// the original's path (a card formatted and filled again). The copy goes
// only while the original is the file that was copied.
std::optional<Issue> Annulation::original_de_la_copie(std::size_t i, const fs::path& original,
                                                      const fs::path& copie, const struct stat& vue,
                                                      const struct stat& vue_original,
                                                      std::optional<std::int64_t> size,
                                                      std::optional<std::int64_t> mtime, const std::string& h,
                                                      std::optional<std::string>& hash_copie) {
    auto erreur_os = [&](const std::error_code& ec) { return suppression_impossible(i, ec); };
    std::error_code ec;
    // The original as the first look found it, its bytes read through a
    // descriptor of that very file: one changed since is another file.
    bool original_identique = S_ISREG(vue_original.st_mode);
    if (original_identique) {
        const sorting::FileStatus so = sorting::file_status_from_stat(vue_original);
        // The copy's path reaching the original itself (a folder swapped
        // for a link to the original's) is never a copy to remove.
        original_identique = (!size || static_cast<std::uint64_t>(*size) == so.size) &&
                             (!mtime || *mtime == so.mtime_ns) &&
                             !(so.st_dev == static_cast<std::uint64_t>(vue.st_dev) &&
                               so.st_ino == static_cast<std::uint64_t>(vue.st_ino));
    }
    if (original_identique && h.empty()) {
        bool autre = false;
        hash_copie = hash_trie(copie, vue, autre, ec);
        if (ec) {
            return erreur_os(ec);
        }
        if (autre) {
            probleme(i, t(RAISON_COPIE_MODIFIEE), "Conflit");
            return Issue::Continue;
        }
        if (!hash_copie) {
            return Issue::Interrupted;
        }
    }
    if (original_identique) {
        bool autre = false;
        std::optional<std::string> hash_original = hash_retour(original, vue_original, autre, ec);
        if (ec) {
            return erreur_os(ec);
        }
        if (!hash_original && !autre) {
            return Issue::Interrupted;
        }
        original_identique = !autre && *hash_original == (h.empty() ? *hash_copie : h);
    }
    if (!original_identique) {
        probleme(i, t(RAISON_ORIGINAL_MODIFIE), "Conflit");
        return Issue::Continue;
    }
    return std::nullopt;
}

Issue Annulation::restaurer_deplacement(std::size_t i, bool compte) {
    const fs::path destination(texte(i, Cle::Destination));
    const fs::path source(texte(i, Cle::Source));
    struct stat vue {};
    if (voir_trie(destination, vue) != 0) {
        // Not where the record says: a link on the way leads elsewhere,
        // whatever it leads to, and nothing is taken through it.
        if (errno == ELOOP) {
            probleme_lien(i, RAISON_DEPLACEMENT_IMPOSSIBLE);
            return Issue::Continue;
        }
        std::optional<bool> deja = deja_restaure(i, source);
        if (!deja) {
            return Issue::Interrupted;
        }
        if (*deja) {
            restaure(i, compte);
        } else {
            probleme(i, t(RAISON_DESTINATION_ABSENTE), "Erreur");
        }
        return Issue::Continue;
    }
    // An undo cut off across volumes between placing the file back and
    // removing the sorted one leaves the same bytes at both places: the
    // sorted one is then the copy, and goes. On one volume a move is a
    // rename and never leaves a file at both places: the same bytes there
    // are two files (a duplicate put there by another record of the sort),
    // and both stay.
    const bool meme_volume = sorting::_meme_volume(destination, source.parent_path());
    if (entry_present(source) && meme_volume) {
        probleme(i, t(RAISON_SOURCE_EXISTE), "Conflit");
        return Issue::Continue;
    }
    if (entry_present(source)) {
        return finir_retour_coupe(i, compte, source, destination, vue);
    }
    if (!S_ISREG(vue.st_mode)) {
        probleme(i, t(RAISON_PAS_UN_FICHIER), "Erreur");
        return Issue::Continue;
    }
    if (protege(source.parent_path())) {
        probleme(i, t(RAISON_EMPLACEMENT_PROTEGE), "Erreur");
        return Issue::Continue;
    }
    auto erreur = [&](const std::string& message) {
        probleme(i, format_text(t(RAISON_DEPLACEMENT_IMPOSSIBLE), {{"e", message}}), "Erreur");
        return Issue::Continue;
    };
    const sorting::FileStatus st = sorting::file_status_from_stat(vue);
    if (auto size = l_.entier(i, Cle::Size); size && static_cast<std::uint64_t>(*size) != st.size) {
        probleme(i, t(RAISON_TAILLE_CHANGEE), "Conflit");
        return Issue::Continue;
    }
    const std::string h = texte(i, Cle::Hash);
    // The sorted file as the look found it, opened once in its folder
    // reached beneath the root: it is what is hashed and moved back, by its
    // name in that folder. Read only when a hash is checked or the move
    // copies it to another volume; a rename needs no right to read it.
    const sorting::SignatureSource vu = sorting::SignatureSource::de_stat(vue);
    const bool lecture = !h.empty() || !meme_volume;
    sorting::SourceOuverte trie;
    if (const sorting::FsStatus ouvert = garde_ ? sorting::SourceOuverte::ouvrir_sous(*garde_, destination, &vu, lecture, trie)
                                                : sorting::SourceOuverte::ouvrir(destination, &vu, lecture, trie);
        !ouvert) {
        if (ouvert.kind == sorting::FsErrorKind::SourceChanged) {
            probleme(i, t(RAISON_CONTENU_CHANGE), "Conflit");
            return Issue::Continue;
        }
        return erreur(ouvert.message.empty() ? ouvert.code.message() : ouvert.message);
    }
    std::error_code ec;
    if (!h.empty()) {
        std::optional<std::string> digest = sorting::_calculer_hash_descripteur(trie.fd(), env_.checkpoint, ec);
        if (ec) {
            return erreur(ec.message());
        }
        if (!digest) {
            return Issue::Interrupted;
        }
        if (*digest != h) {
            probleme(i, t(RAISON_CONTENU_CHANGE), "Conflit");
            return Issue::Continue;
        }
    } else if (auto mtime = l_.entier(i, Cle::Mtime); mtime && *mtime != st.mtime_ns) {
        probleme(i, t(RAISON_CONTENU_CHANGE), "Conflit");
        return Issue::Continue;
    }
    // The mover creates the missing folders itself, never through a link,
    // and never replaces a file that appears at the target meanwhile.
    // Beneath the root it goes back below: the source root, or the
    // destination root for a file the sort moved within that tree.
    const sorting::RootGuard* vers = nullptr;
    if (garde_source_ && sous_source_ && sous_source(source.string())) {
        vers = &*garde_source_;
    } else if (garde_ && sous_destination_ && sous_destination(source.string())) {
        vers = &*garde_;
    }
    sorting::FsStatus moved = sorting::_deplacer_fichier_securise(trie, source, h, env_.checkpoint, vers, meme_volume);
    if (!moved) {
        if (moved.kind == sorting::FsErrorKind::Interrupted) {
            return Issue::Interrupted;
        }
        if (moved.kind == sorting::FsErrorKind::AlreadyExists) {
            probleme(i, t(RAISON_SOURCE_EXISTE), "Conflit");
            return Issue::Continue;
        }
        return erreur(moved.message.empty() ? moved.code.message() : moved.message);
    }
    // A rename keeps the file itself, times and all; a new file is a copy
    // made across volumes, verified, whose time is set back.
    if (std::optional<sorting::FileStatus> place = sorting::file_status(source, ec);
        place && (place->st_dev != st.st_dev || place->st_ino != st.st_ino)) {
        heure_enregistree(i, source);
    }
    restaure(i, compte);
    return Issue::Continue;
}

std::optional<bool> Annulation::deja_restaure(std::size_t i, const fs::path& source) {
    if (entry_present(source)) {
        return fichier_de_l_entree(i, source);
    }
    // The intermediate step of a chain: the file went on to the chain's
    // first place, where it is whole.
    const fs::path origine = origine_de_chaine(i);
    if (origine == source) {
        return false;
    }
    return fichier_de_l_entree(i, origine);
}

// A move back across volumes cut off before the sorted file went: that
// file goes when both places hold the recorded bytes.
Issue Annulation::finir_retour_coupe(std::size_t i, bool compte, const fs::path& source,
                                     const fs::path& destination, const struct stat& vue) {
    // The sorted file's entry as judged beneath the destination root: only
    // that file goes, never one a folder swapped for a link since would
    // reach (a user's own copy of the same bytes, say).
    struct stat vue_source {};
    if (voir_retour(source, vue_source) != 0) {
        // What a link on the way leads to was never put back there.
        if (errno == ELOOP) {
            probleme_lien(i, RAISON_DEPLACEMENT_IMPOSSIBLE);
        } else {
            probleme(i, t(RAISON_SOURCE_EXISTE), "Conflit");
        }
        return Issue::Continue;
    }
    std::optional<bool> meme = meme_fichier_aux_deux_places(i, source, vue_source, destination, vue);
    if (!meme) {
        return Issue::Interrupted;
    }
    if (*meme) {
        const sorting::SignatureSource vu = sorting::SignatureSource::de_stat(vue);
        if (garde_ ? sorting::_supprimer_si_meme_fichier(*garde_, destination, vu)
                   : sorting::_supprimer_si_meme_fichier(destination, vu)) {
            heure_enregistree(i, source);
            restaure(i, compte);
            return Issue::Continue;
        }
    }
    probleme(i, t(RAISON_SOURCE_EXISTE), "Conflit");
    return Issue::Continue;
}

void Annulation::appliquer_retraits(bool toutes) {
    for (const RetraitsCopies::Fait& fait : retraits_.prendre(toutes)) {
        if (fait.retire) {
            restaure(fait.i, fait.compte);
        } else if (fait.changee) {
            probleme(fait.i, t(RAISON_COPIE_MODIFIEE), "Conflit");
        } else {
            probleme(fait.i, format_text(t(RAISON_SUPPRESSION_IMPOSSIBLE), {{"e", fait.ec.message()}}), "Erreur");
        }
    }
}

// --- what the phases share ---

void Annulation::fin(FinAnnulation f, bool verifier) {
    f.restaures = r_.restaures;
    f.copies = copies_;
    r_.fin = f;
    if (env_.poster && env_.verifier_etat_undo && verifier) {
        env_.poster._poster_ui(0, env_.verifier_etat_undo);
    }
    if (env_.poster && env_.fin_annulation) {
        env_.poster._poster_ui(0, [cb = env_.fin_annulation, f] { cb(f); });
    }
}

void Annulation::fin_rien() {
    if (etat_details_.endommage) {
        fin_illisible();
        return;
    }
    fin({"info", t("msg_undo_title"), t("msg_undo_none")}, false);
}

// Nothing can be undone from a record that cannot be read: said as such,
// never as "nothing to undo".
void Annulation::fin_illisible() {
    std::string destination;
    try {
        const std::vector<Json> resumes = _charger_historique_resume();
        if (!resumes.empty()) {
            destination = value_text(member(resumes.back(), "destination"));
        }
    } catch (...) {
    }
    const std::string lieu = destination.empty() ? t("recovery_destination_unknown")
                                                 : "« " + destination + " »";
    fin({"warning", t("msg_undo_title"),
         format_text(t("undo_record_unreadable"),
                     {{"destination", lieu}, {"fichier", details_conserves_.string()}})},
        true);
}

void Annulation::historique_annule(const std::string& operation_id) {
    if (etat_details_.endommage) {
        return;
    }
    std::vector<std::uint32_t> positions;
    for (std::size_t i = 0; i < l_.size(); ++i) {
        if (l_.operation(i) != operation_id) {
            continue;
        }
        if (l_.statut(i) != "undone") {
            return;
        }
        positions.push_back(static_cast<std::uint32_t>(i));
    }
    if (positions.empty()) {
        return;
    }
    try {
        // Only the newest summary: rewriting an older one would move it.
        const std::vector<Json> resumes = _charger_historique_resume();
        if (resumes.empty() || normalize_operation_id(resumes.back()) != operation_id ||
            value_text(member(resumes.back(), "status")) == operation_status_text(OperationStatus::Undone)) {
            return;
        }
        ecrire_ligne_historique(positions, OperationStatus::Undone);
    } catch (...) {
        log_exception("Annulation : historique non mis à jour");
    }
}

// The problems listed under a partial undo's count, with how many more
// there were.
std::string Annulation::texte_problemes() const {
    std::vector<std::string> blocs;
    blocs.push_back(t("undo_problem_details"));
    const std::string ls = t("undo_source_label");
    const std::string ld = t("undo_destination_label");
    for (const UndoProblem& p : r_.problemes) {
        const std::string categorie =
            t(p.category == "Conflit" ? "undo_category_conflict" : "undo_category_error");
        blocs.push_back("• " + categorie + " : " + p.reason + "\n  " + ls + " : " + p.source + "\n  " + ld +
                        " : " + p.destination);
    }
    const long long reste = static_cast<long long>(r_.conflits + r_.erreurs) -
                            static_cast<long long>(r_.problemes.size());
    if (reste > 0) {
        blocs.push_back(format_text(
            t("undo_extra_problems"), {{"n", reste}}));
    }
    std::string liste;
    for (std::size_t k = 0; k < blocs.size(); ++k) {
        liste += (k ? "\n\n" : "") + blocs[k];
    }
    return liste;
}

void Annulation::progression(bool compte) {
    if (compte) {
        fait_ = std::min(total_, fait_ + 1);
    }
    if (env_.poster) {
        const double ratio = std::min(1.0, static_cast<double>(fait_) / static_cast<double>(total_));
        env_.poster._poster_progression(
            ratio, format_text(t("status_undo_restoring"),
                               {{"count", static_cast<long long>(fait_)}, {"total", static_cast<long long>(total_)}}));
    }
}

void Annulation::probleme(std::size_t i, const std::string& raison, const char* categorie) {
    if (std::string_view(categorie) == "Conflit") {
        ++r_.conflits;
    } else {
        ++r_.erreurs;
    }
    if (r_.problemes.size() < MAX_PROBLEMES) {
        r_.problemes.push_back({categorie, texte(i, Cle::Source), texte(i, Cle::Destination), raison});
    }
}

void Annulation::probleme_lien(std::size_t i, const char* raison) {
    probleme(i, format_text(t(raison), {{"e", std::string(sorting::MSG_CHEMIN_AVEC_LIEN)}}), "Erreur");
}

Issue Annulation::suppression_impossible(std::size_t i, const std::error_code& ec) {
    probleme(i, format_text(t(RAISON_SUPPRESSION_IMPOSSIBLE), {{"e", ec.message()}}), "Erreur");
    return Issue::Continue;
}

void Annulation::restaure(std::size_t i, bool compte) {
    restaure_[i] = true;
    ++changements_;
    restaurees_.push_back(static_cast<std::uint32_t>(i));
    if (compte) {
        fichiers_annules_.ajouter(sorting::cle_chemin(texte(i, Cle::Source)), i);
    }
}

// The operation's records with what this run did: restored ones "undone",
// the in-memory marks kept. Written through the compaction, which also
// removes the journal; each record is written from the list as it stands,
// so the list is never copied.
void Annulation::enregistrer() {
    ListeACompacter liste;
    liste.taille = indices_.size();
    liste.est_fiche = [this](std::size_t k) { return l_.est_fiche(indices_[k]); };
    liste.operation = [this](std::size_t k) { return l_.operation(indices_[k]); };
    liste.texte = [this](std::size_t k, std::string& out) {
        return l_.texte_element(indices_[k], restaure_[indices_[k]], out);
    };
    try {
        compacter_journal_undo(liste);
    } catch (...) {
        log_exception("Annulation : état intermédiaire non enregistré");
    }
    changements_ = 0;
}

void Annulation::ecrire_ligne_historique(const std::vector<std::uint32_t>& positions,
                                         std::optional<OperationStatus> statut) {
    Json entree;
    _ecrire_resume_operation(
        positions.size(),
        [&](std::size_t k) -> const Json& {
            entree = l_.json(positions[k]);
            return entree;
        },
        statut);
}

bool Annulation::retirer_temporaires() {
    // Only what was written down as made, still that very file: a user's
    // file named like a temporary stays. The undo's own, and those a sort
    // left on a folder out of reach then.
    const bool tous = retirer_temporaires_faits(lire_fichiers_faits(FICHIERS_FAITS_UNDO()));
    retirer_temporaires_notes(FICHIERS_FAITS_TRI(), false);
    return tous;
}

bool Annulation::protege(const fs::path& dossier) {
    if (!proteges_) {
        proteges_ = env_.proteges ? *env_.proteges : sorting::_chemins_systeme_proteges();
    }
    // Once per folder, as the roots' containment: the files of one folder
    // all get the answer of the folder.
    auto [it, neuf] = dossiers_proteges_.try_emplace(dossier.native(), false);
    if (neuf) {
        it->second = sorting::_emplacement_systeme_protege(dossier, *proteges_);
    }
    return it->second;
}

std::optional<std::string> Annulation::hash_vu(const fs::path& p, const struct stat& vu, bool& autre,
                                               std::error_code& ec) const {
    return sorting::_hash_du_fichier_vu(p, vu, autre, env_.checkpoint, ec);
}

std::optional<std::string> Annulation::hash_trie(const fs::path& p, const struct stat& vu, bool& autre,
                                                 std::error_code& ec) const {
    return garde_ ? sorting::_hash_du_fichier_vu(*garde_, p, vu, autre, env_.checkpoint, ec) : hash_vu(p, vu, autre, ec);
}

int Annulation::voir_trie(const fs::path& p, struct stat& st) const {
    return garde_ ? garde_->stat_beneath(p.native(), st) : ::lstat(p.c_str(), &st);
}

const sorting::RootGuard* Annulation::garde_de(const fs::path& p) const {
    if (garde_source_ && garde_source_->below(p.native())) {
        return &*garde_source_;
    }
    if (garde_ && garde_->below(p.native())) {
        return &*garde_;
    }
    return nullptr;
}

int Annulation::voir_retour(const fs::path& p, struct stat& st) const {
    const sorting::RootGuard* garde = garde_de(p);
    return garde ? garde->stat_beneath(p.native(), st) : ::lstat(p.c_str(), &st);
}

std::optional<std::string> Annulation::hash_retour(const fs::path& p, const struct stat& vu, bool& autre,
                                                   std::error_code& ec) const {
    const sorting::RootGuard* garde = garde_de(p);
    return garde ? sorting::_hash_du_fichier_vu(*garde, p, vu, autre, env_.checkpoint, ec) : hash_vu(p, vu, autre, ec);
}

std::optional<bool> Annulation::fichier_de_l_entree(std::size_t i, const fs::path& p) {
    struct stat vu {};
    if (voir_retour(p, vu) != 0) {
        return false;
    }
    std::optional<std::string> digest;
    return vu_est_de_l_entree(i, p, vu, false, digest);
}

std::optional<bool> Annulation::fichier_trie_de_l_entree(std::size_t i, const fs::path& p, const struct stat& vue,
                                                         std::optional<std::string>& digest) {
    return vu_est_de_l_entree(i, p, vue, true, digest);
}

std::optional<bool> Annulation::vu_est_de_l_entree(std::size_t i, const fs::path& p, const struct stat& vu, bool trie,
                                                   std::optional<std::string>& digest) {
    if (!S_ISREG(vu.st_mode)) {
        return false;
    }
    const sorting::FileStatus st = sorting::file_status_from_stat(vu);
    if (auto size = l_.entier(i, Cle::Size); size && static_cast<std::uint64_t>(*size) != st.size) {
        return false;
    }
    const std::string h = texte(i, Cle::Hash);
    if (!h.empty()) {
        bool autre = false;
        std::error_code ec;
        digest = trie ? hash_trie(p, vu, autre, ec) : hash_retour(p, vu, autre, ec);
        if (!digest && !ec && !autre) {
            return std::nullopt;
        }
        return digest && *digest == h;
    }
    if (auto mtime = l_.entier(i, Cle::Mtime); mtime && *mtime != st.mtime_ns) {
        return false;
    }
    return true;
}

std::optional<bool> Annulation::meme_fichier_aux_deux_places(std::size_t i, const fs::path& source,
                                                             const struct stat& vue_source,
                                                             const fs::path& destination, const struct stat& vue) {
    if (!S_ISREG(vue_source.st_mode) || !S_ISREG(vue.st_mode)) {
        return false;
    }
    // One file reached by two paths is no copy.
    if (vue_source.st_dev == vue.st_dev && vue_source.st_ino == vue.st_ino) {
        return false;
    }
    std::optional<bool> a = fichier_de_l_entree(i, source);
    if (!a || !*a) {
        return a;
    }
    std::optional<std::string> hd;
    std::optional<bool> b = fichier_trie_de_l_entree(i, destination, vue, hd);
    if (!b || !*b) {
        return b;
    }
    if (!texte(i, Cle::Hash).empty()) {
        return true;
    }
    // No hash recorded: the two files are compared with each other.
    std::error_code ec;
    bool autre = false;
    const std::optional<std::string> hs = hash_retour(source, vue_source, autre, ec);
    if (ec || autre) {
        return false;
    }
    hd = hs ? hash_trie(destination, vue, autre, ec) : std::nullopt;
    if (ec || autre) {
        return false;
    }
    if (!hs || !hd) {
        return std::nullopt;
    }
    return *hs == *hd;
}

fs::path Annulation::origine_de_chaine(std::size_t i) {
    if (!par_destination_) {
        par_destination_.emplace();
        for (std::uint32_t k : indices_) {
            (*par_destination_)[texte(k, Cle::Destination)].push_back(k);
        }
    }
    std::string courant = texte(i, Cle::Source);
    std::size_t position = i;
    // An earlier record of the operation that put a file where this one
    // took it from; a bounded walk, so a malformed record cannot loop.
    for (std::size_t pas = 0; pas < indices_.size(); ++pas) {
        auto it = par_destination_->find(courant);
        if (it == par_destination_->end()) {
            break;
        }
        std::optional<std::uint32_t> precedent;
        for (std::uint32_t k : it->second) {
            if (k < position) {
                precedent = k;
            }
        }
        if (!precedent) {
            break;
        }
        position = *precedent;
        courant = texte(position, Cle::Source);
    }
    return fs::path(courant);
}

}  // namespace

UndoRunResult _worker_annuler_dernier_tri(const UndoWorkerEnv& env) {
    Annulation annulation(env);
    try {
        return annulation.mener();
    } catch (...) {
        std::string texte;
        try {
            throw;
        } catch (const std::exception& e) {
            texte = e.what();
        } catch (...) {
            texte = "erreur inconnue";
        }
        log_exception("Erreur inattendue pendant l'annulation du dernier tri");
        auto t = [&](std::string_view key) { return texts::texte(env.lang, key); };
        UndoRunResult r;
        r.fin = {"error", t("msg_error_title"),
                 format_text(t("msg_undo_error"), {{"e", texte}})};
        try {
            if (env.poster && env.fin_annulation) {
                env.poster._poster_ui(0, [cb = env.fin_annulation, f = r.fin] { cb(f); });
            }
        } catch (...) {
        }
        return r;
    }
}

}  // namespace quenza::operations
