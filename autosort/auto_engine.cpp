/*
 * Moves files that settle in watched folders into a destination, driven by a timer and by
 * directory notices. A timer tick starts a pass on the interface thread, which lists each folder,
 * drops what must stay and gathers a batch; a worker thread then does the moves and posts its
 * result back, where the journal is saved. Names present when a folder was first seen are held in
 * a snapshot and left alone until the user asks for them. Moves also go through a write-ahead
 * file, erased after the journal is saved, so an interrupted run can be reconciled at the next
 * start. State must be initialised before the timer starts, and threads are joined before the
 * engine goes.
 */
#include "autosort/auto_engine.h"

#include "autosort/auto_startup.h"
#include "autosort/auto_wal.h"
#include "platform/error_log.h"
#include "platform/numeric.h"
#include "platform/os.h"
#include "platform/text_format.h"
#include "sorting/category.h"
#include "sorting/protected_paths.h"
#include "sorting/settings.h"
#include "sorting/tables.h"
#include "texts/auto_existing_texts.h"
#include "texts/language.h"

#include <QFileSystemWatcher>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace quenza::autosort {

namespace {

using namespace std::chrono_literals;

// Bit masks tested against platform::file_attributes; an entry that carries either one is left
// where it is by examiner.
constexpr std::uint32_t ATTR_CACHE = 2;
constexpr std::uint32_t ATTR_SYSTEME = 4;

// The rules read the automatic configuration, never the Organise page's.
class ContexteAuto final : public sorting::OperationContext {
public:
    // The configuration is moved into a shared constant object, so config() and
    // operation_snapshot() give the same one and no later change of settings reaches it.
    ContexteAuto(sorting::OperationConfig config, std::string lang)
        : config_(std::make_shared<const sorting::OperationConfig>(std::move(config))), lang_(std::move(lang)) {}

    const sorting::OperationConfig& config() const { return *config_; }

    bool operation_en_cours() const override { return false; }
    // Left empty because a batch is paused and stopped through OptionsLot::checkpoint and
    // OptionsLot::arret, not through this context.
    sorting::Checkpoint checkpoint() const override { return {}; }
    std::shared_ptr<const sorting::OperationConfig> operation_snapshot() const override { return config_; }
    std::shared_ptr<sorting::DateCache> operation_date_cache() override { return cache_; }
    void noter_fichier_en_cours(const std::string&) override {}
    std::string langue() const override { return lang_; }

private:
    std::shared_ptr<const sorting::OperationConfig> config_;
    // Belongs to one context. The pass and the batch build a context each, so the interface thread
    // and the worker do not share a cache.
    std::shared_ptr<sorting::DateCache> cache_ = std::make_shared<sorting::DateCache>();
    std::string lang_;
};

bool est_objet(const Json& v) { return v.is_object(); }

// The error_code form turns a failing look at the path into false instead of an exception, so an
// unplugged drive reads as "not there".
bool est_dossier(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(fs::path(p), ec);
}

// Takes fractions and negative values: _auto_ranger_existants passes a negative one to date a
// sighting in the past.
AutoEngine::Instant plus_tard(AutoEngine::Instant t, double secondes) {
    return t + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(secondes));
}

// Expects exactly two stored values, size then modification time in nanoseconds. A vector of
// another length, such as the empty one given to a block without a signature, matches nothing.
bool meme_signature(const std::vector<std::int64_t>& stockee, const FileSignature& sig) {
    return stockee.size() == 2 && stockee[0] == sig.taille && stockee[1] == sig.mtime_ns;
}

// A name that is not valid UTF-8 shown as well as it can be.
std::string lisible(const std::string& s) {
    // Tries 1 to 4 bytes from each position and copies the first length that is valid UTF-8. With
    // the bytes "a", E9, "b": "a" is copied, E9 fits no sequence and is replaced, then "b" is
    // copied.
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 1;
        while (n <= 4 && i + n <= s.size() && !is_valid_utf8(std::string_view(s).substr(i, n))) {
            ++n;
        }
        // False when four lengths failed (n is 5) or when the next length would run past the end
        // of the string.
        if (n <= 4 && i + n <= s.size()) {
            out.append(s, i, n);
            i += n;
        } else {
            // U+FFFD, the replacement character, in UTF-8. Moving on by a single byte lets the
            // valid text after a bad byte be kept.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

struct Entree {
    std::string nom;
    bool ordinaire = false;
};

// The top level of a folder, read whole before anything is looked at.
std::optional<std::vector<Entree>> lister(const std::string& dossier) {
    // Returns nullopt for a folder that cannot be read and an empty vector for one that holds
    // nothing. Callers rely on the difference: the first must not be taken for files that went
    // away.
    std::error_code ec;
    fs::directory_iterator it(fs::path(dossier), ec);
    if (ec) {
        return std::nullopt;
    }
    std::vector<Entree> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code ect;
        // symlink_status does not follow links, so a link to a regular file is not marked as
        // ordinary and will not be filed.
        const auto type = it->symlink_status(ect).type();
        out.push_back({it->path().filename().string(), !ect && type == fs::file_type::regular});
    }
    // A failing increment ends the loop as a normal end would, so the error is looked at here. A
    // partial list is thrown away, since names missing from it would be dropped from the snapshot.
    if (ec) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

SortDate AutoHorloge::locale_maintenant() const {
    // Uses the injected clock when there is one. The date is rebuilt from its parts down to the
    // second, and kept as it came if from_parts refuses them.
    const SortDate d = locale ? locale() : SortDate::now();
    return SortDate::from_parts(d.year(), d.month(), d.day(), d.hour(), d.minute(), d.second()).value_or(d);
}

sorting::SortingPlan plan_tri_recommande() {
    // An active plan without rules, so what it files is settled by sans_regle alone. prendre_plan
    // falls back on it.
    sorting::SortingPlan p;
    p.version = 1;
    p.actif = true;
    p.sans_regle = "quenza";
    return p;
}

sorting::OperationConfig _auto_config_operation(const std::string& lang, const std::string& format_mois,
                                                const sorting::CategoryMap& categories_defaut,
                                                const sorting::SortingPlan& plan) {
    sorting::OperationConfig c;
    c.lang = lang;
    c.format_mois = format_mois.empty() ? std::string("chiffre_nom") : format_mois;
    c.date_personnalisee_active = false;
    c.categories = categories_defaut;
    // The plan is copied into its own shared object, so a batch under way keeps the rules it
    // started with when plan_ is replaced.
    c.plan_rangement = std::make_shared<const sorting::SortingPlan>(plan);
    c.is_move = true;
    return c;
}

// True for names that must stay whatever the settings say: "~$report.docx" and ".hidden" by their
// start, "Film.mp4.PART" by its ending once lowered, "Thumbs.db" by its whole name.
bool nom_jamais_range(const std::string& nom) {
    if (nom.rfind("~$", 0) == 0 || nom.rfind('.', 0) == 0) {
        return true;
    }
    const std::string bas = sorting::lower_text(nom);
    static const char* const temporaires[] = {".crdownload", ".part", ".partial", ".download",
                                              ".tmp",        ".opdownload", ".!ut", ".aria2"};
    for (const char* ext : temporaires) {
        const std::string_view e(ext);
        // The size test comes first so that the unsigned subtraction cannot wrap on a name shorter
        // than the ending.
        if (bas.size() >= e.size() && bas.compare(bas.size() - e.size(), e.size(), e) == 0) {
            return true;
        }
    }
    return bas == "desktop.ini" || bas == "thumbs.db";
}

AutoEngine::AutoEngine(AutoHost& host, AutoHorloge horloge, AutoLancement lancement)
    : host_(host), horloge_(std::move(horloge)), lancement_(std::move(lancement)) {
    // A default is filled in when none is given, which lets appliquer_demarrage_session call it
    // without a test.
    if (!lancement_.entree_demarrage) {
        lancement_.entree_demarrage = _auto_demarrage_windows;
    }
    // Single shot: _auto_tick starts the timer again when it has finished, so ticks cannot pile up
    // behind a long pass.
    tick_.setSingleShot(true);
    connect(&tick_, &QTimer::timeout, this, [this] { _auto_tick(); });
}

// The worker's lambda uses this, so the threads have to end before the members are destroyed. The
// stop is asked for first, otherwise the joins would wait for the whole batch.
AutoEngine::~AutoEngine() {
    demander_arret();
    attendre_lot();
    attendre_annulation();
    attendre_fonds();
}

void AutoEngine::attendre_lot() { travailleur_.join_all(); }

void AutoEngine::demander_arret() {
    // Read by the worker through the checkpoint and arret callbacks of the batch, so it is set
    // here without waiting for the thread to notice.
    arret_.store(true);
    tick_.stop();
}

bool AutoEngine::arreter_avant(std::chrono::steady_clock::time_point limite) {
    demander_arret();
    // The three results are taken before they are combined: with the calls inside the &&
    // expression, a first false would skip the other two. They share one deadline, not one each.
    const bool lot = travailleur_.ended_by(limite);
    const bool annulation = annulateur_.ended_by(limite);
    const bool fonds = fonds_.ended_by(limite);
    return lot && annulation && fonds;
}

// ---- start

void AutoEngine::avertir_fichier_abime(const fs::path& fichier, const fs::path& mis_de_cote) {
    // An empty mis_de_cote means the damaged file could not be moved away and is still in place,
    // hence the other message.
    const std::string message =
        mis_de_cote.empty()
            ? format_text(libelle("auto_damaged_kept"), {{"file", fichier.string()}})
            : format_text(libelle("auto_damaged"),
                          {{"file", fichier.string()}, {"aside", mis_de_cote.filename().string()}});
    alerter(libelle("auto_title"), message, "warning");
}

// The order matters. The journal is read first, then completed with recovered undos and with moves
// that were never recorded; the snapshots follow, then interrupted undos, and only then is old
// history archived and the block index built from the final list.
void AutoEngine::_auto_initialiser_etat() {
    const SortDate maintenant = horloge_.locale_maintenant();

    LectureJournal journal = lire_journal_moteur(chemins().fichier(RoleFichier::Activite), maintenant);
    // While this is set the journal is not written again and _auto_doit_tourner keeps passes from
    // starting.
    journal_protege_ = journal.etat == EtatLecture::Bloque;
    _auto_activite = std::move(journal.entrees);
    if (journal.etat == EtatLecture::MisDeCote || journal.etat == EtatLecture::Bloque) {
        avertir_fichier_abime(chemins().fichier(RoleFichier::Activite), journal.mis_de_cote);
    }
    // The blocks on files an undo put back lived in the journal alone.
    NomsAGarder a_garder = std::move(journal.a_garder);
    // Recovery is tried when the journal was set aside and did not come out whole. It answers
    // false if the copy cannot be read or is incomplete; which files had been put back is then
    // unknown, so everything is marked to be kept.
    if (journal.etat == EtatLecture::MisDeCote && !journal.entier && !recuperer_annulations(journal.mis_de_cote)) {
        a_garder.tous = true;
    }

    // Moves the last run made without recording them come first.
    std::unordered_set<std::string> ids;
    // The ids already in the journal go to the reconciliation, so that a move saved just before
    // the write-ahead file was to be erased can be told from one that was never recorded.
    for (const auto& e : _auto_activite) {
        ids.insert(e.id_texte());
    }
    const fs::path en_cours = chemins().fichier(RoleFichier::EnCours);
    Reprise reprise = _auto_reconcilier(en_cours, ids);
    if (!reprise.faits.empty()) {
        // The recovered moves are read backwards and put in front: moves A then B with a journal
        // holding C give B, A, C. _auto_fin_lot builds the same order.
        std::vector<ActivityEntry> tout(reprise.faits.rbegin(), reprise.faits.rend());
        tout.insert(tout.end(), _auto_activite.begin(), _auto_activite.end());
        _auto_activite = std::move(tout);
        // The write-ahead file is erased after a successful save only. If the save fails it is
        // still the lasting record of those moves, and the next start reads it again.
        if (_auto_sauver_activite()) {
            effacer_journal_avance(en_cours);
        }
    } else if (!journal_protege_) {
        // Nothing was left to recover, so the file can go. With a blocked journal it stays, as
        // what is already recorded cannot be checked.
        effacer_journal_avance(en_cours);
    }

    // est_objet is the test the root value must pass: the store is a JSON object, not an array or
    // a plain value.
    const LectureJson store = lire_fichier_moteur(chemins().fichier(RoleFichier::DejaLa), est_objet, maintenant);
    deja_la_protege_ = store.etat == EtatLecture::Bloque;
    _auto_deja_la = AlreadyThereStore::from_json(store.valeur);
    if (store.etat == EtatLecture::MisDeCote || store.etat == EtatLecture::Bloque) {
        avertir_fichier_abime(chemins().fichier(RoleFichier::DejaLa), store.mis_de_cote);
    }
    if (!a_garder.vide()) {
        // Has to come after the store was loaded, since the names are added to its snapshots.
        garder_en_place(_auto_deja_la, reglages_.dossiers, a_garder);
        _auto_sauver_deja_la();
    }

    // Files an undo cut off had already put back are marked before anything
    // is archived, so that they stay blocked.
    reprendre_annulation();

    // Skipped with a blocked journal: the save that must follow the archiving would be refused.
    if (!journal_protege_ && archiver_ancien(_auto_activite, chemins().fichier(RoleFichier::Archive), maintenant)) {
        _auto_sauver_activite();
    }

    _auto_vus.clear();
    _auto_echecs.clear();
    _auto_en_place.clear();

    _auto_indexer_bloques();
    // The watcher and the list of armed folders are cleared together. The first pass then sees
    // that the wanted folders differ from armes_ and sets the watch up again.
    _auto_watcher.reset();
    armes_.clear();
    _auto_prochain_scan = plus_tard(horloge_.maintenant(), 3.0);
    _auto_travail_en_cours = false;
    _auto_annulation_en_cours = false;
    _auto_dernier_rapport = _auto_trouver_dernier_rapport(chemins().dossier_rapports);
}

// Takes the undone entries of a damaged journal back into _auto_activite. The result says whether
// the whole copy could be read, not whether something was found in it.
bool AutoEngine::recuperer_annulations(const fs::path& copie) {
    // The read is bounded, and a copy that gives no text counts as a failed recovery.
    const std::optional<std::string> texte = lire_fichier_borne(copie, MAX_JOURNAL_ABIME);
    if (!texte) {
        return false;
    }
    JournalRecupere r = recuperer_journal(*texte);
    // Guards against an id that appears twice in the damaged text; the first one read is kept.
    std::unordered_set<std::string> ids;
    bool repris = false;
    for (ActivityEntry& e : r.entrees) {
        // Only what keeps a file where the user put it: a filed entry read
        // from a damaged file could send an undo to the wrong place.
        if (e.est_annule() && ids.insert(e.id_texte()).second) {
            _auto_activite.push_back(std::move(e));
            repris = true;
        }
    }
    if (repris) {
        log_error("Journal du rangement automatique abîmé : " + std::to_string(_auto_activite.size()) +
                  " annulation(s) reprise(s) de " + log_name(copie.filename()));
        _auto_sauver_activite();
    }
    return r.complet;
}

void AutoEngine::demarrer_tick(int premier_ms, int intervalle_ms) {
    intervalle_ms_ = intervalle_ms;
    // A negative first delay becomes 0, which fires at the next turn of the event loop. Later
    // ticks use intervalle_ms_.
    tick_.start(std::max(0, premier_ms));
}

bool AutoEngine::_auto_doit_tourner() const {
    // A journal or store that can be neither read nor set aside keeps the
    // engine still: nothing it filed could be recorded.
    if (journal_protege_ || deja_la_protege_) {
        return false;
    }
    const AutoSortSettings& cfg = reglages_;
    // The one test shared by the tick, the watcher and the offer for existing files, so that they
    // agree on when the engine runs.
    return cfg.actif && !cfg.dossiers.empty() && !cfg.destination.empty();
}

// ---- journal and files

bool AutoEngine::_auto_sauver_activite() {
    // A file that could not be read or set aside must not be overwritten with the little that is
    // in memory.
    if (journal_protege_) {
        return false;
    }
    const bool ok = _ecrire_json_compact(chemins().fichier(RoleFichier::Activite), entrees_vers_json(_auto_activite));
    // One log line for each run of failures: fail, fail, success, fail logs twice, because a
    // success clears the flag.
    if (!ok && !echec_sauvegarde_signale_) {
        log_error("Journal du rangement automatique non enregistré : " + log_name(chemins().fichier(RoleFichier::Activite)));
    }
    echec_sauvegarde_signale_ = !ok;
    return ok;
}

bool AutoEngine::_auto_sauver_deja_la() {
    // As for the journal, a blocked store is left untouched and the change lives in memory alone.
    if (deja_la_protege_) {
        return false;
    }
    return _ecrire_json_compact(chemins().fichier(RoleFichier::DejaLa), _auto_deja_la.to_json());
}

int AutoEngine::_auto_compte_aujourdhui() const {
    return compte_aujourdhui(_auto_activite, horloge_.locale_maintenant());
}

int AutoEngine::_auto_nb_deja_la() const {
    int n = 0;
    for (const auto& d : reglages_.dossiers) {
        // A folder that has no snapshot yet adds nothing to the count.
        if (const NameSet* s = _auto_deja_la.trouver(_auto_cle_dossier(d))) {
            n += static_cast<int>(s->size());
        }
    }
    return n;
}

// Records what a folder holds now as already there, which keeps it from being filed. Without an
// argument it covers the watched folders of the settings. Existing snapshots are replaced, not
// merged.
void AutoEngine::_auto_photographier(const std::optional<std::vector<std::string>>& dossiers) {
    const std::vector<std::string> liste = dossiers ? *dossiers : reglages_.dossiers;
    for (const auto& d : liste) {
        const std::string cle = _auto_cle_dossier(d);
        const auto entrees = lister(d);
        if (!entrees) {
            // No snapshot is better than an empty one: with an empty one the next readable listing
            // would count every file as new, whereas a missing one makes the pass take the
            // photograph first.
            _auto_deja_la.retirer(cle);
            continue;
        }
        NameSet noms;
        for (const auto& e : *entrees) {
            // A name that cannot be stored is never filed either.
            if (e.ordinaire && is_valid_utf8(e.nom)) {
                noms.ajouter(e.nom);
            }
        }
        _auto_deja_la.remplacer(cle, std::move(noms));
    }
    _auto_sauver_deja_la();
}

// Rebuilt from scratch out of the journal, keyed by the case-normalised path a file was put back
// to. When two entries name one path, the one further down the list wins; once it is released, a
// rebuild brings out the other.
void AutoEngine::_auto_indexer_bloques() {
    _auto_bloques.clear();
    for (const auto& e : _auto_activite) {
        if (e.est_bloque() && e.restaure && !e.restaure->empty()) {
            // An entry without a signature gets an empty one, which matches no file, so its block
            // is lifted the first time the file is met.
            _auto_bloques[normaliser_casse(*e.restaure)] = Bloque{e.id_texte(), e.sig.value_or(std::vector<std::int64_t>{})};
        }
    }
}

// Lifts the block of one entry and lets its file be filed again. With sauver false the change
// waits in memory for a later save.
void AutoEngine::_auto_debloquer(const std::string& ident, bool sauver) {
    for (auto& e : _auto_activite) {
        if (e.id_texte() != ident) {
            continue;
        }
        // The flag is cleared both in the field and in autres, so that the two do not disagree.
        e.bloque = false;
        e.autres.erase("bloque");
        std::string chemin = e.restaure && !e.restaure->empty() ? *e.restaure : e.src.value_or(std::string());
        // The name must leave the folder's snapshot too, or examiner would stop at it and the file
        // would stay although it is no longer blocked. The path is the one it was put back to,
        // else its source.
        if (!chemin.empty()) {
            const fs::path p(chemin);
            if (NameSet* s = _auto_deja_la.trouver(_auto_cle_dossier(p.parent_path().string()))) {
                s->retirer(p.filename().string());
            }
        }
        break;
    }
    _auto_indexer_bloques();
    if (sauver) {
        _auto_sauver_activite();
    }
}

// ---- the road of a file

void AutoEngine::_auto_tick() {
    // An exception must not leave the timer handler: it is logged, and the timer is started again
    // below in either case.
    try {
        // While something stands in the way _auto_prochain_scan is not moved, so a pass that is
        // due runs at the first tick that finds the way free.
        if (horloge_.maintenant() >= _auto_prochain_scan && _auto_doit_tourner() && !host_.operation_en_cours() &&
            !_auto_travail_en_cours && !_auto_annulation_en_cours) {
            // Set before the pass, which may then pull it closer with a minimum. Set afterwards,
            // it would undo that, and a pass that throws would be tried again at every tick.
            _auto_prochain_scan = plus_tard(horloge_.maintenant(), 60.0);
            _auto_traiter();
        }
    } catch (...) {
        log_exception("Exception dans un rappel de l'interface :");
    }
    tick_.start(intervalle_ms_);
}

// Seconds the file must still stay unchanged, 0 once it may be filed. With a delay of 30: first
// seen gives 30, the same signature 12 seconds later gives 18, and 40 seconds later gives 0.
double AutoEngine::_auto_attente(const std::string& chemin, const FileSignature& sig, Instant maintenant, int delai) {
    auto it = _auto_vus.find(chemin);
    if (it == _auto_vus.end() || it->second.sig != sig) {
        // A new size or modification time starts the wait over, so a file still being written
        // keeps putting it off.
        _auto_vus[chemin] = Vu{sig, maintenant};
        return static_cast<double>(delai);
    }
    const double ecoule = std::chrono::duration<double>(maintenant - it->second.premier).count();
    return std::max(0.0, static_cast<double>(delai) - ecoule);
}

// Gives folder keys, not the spellings in the settings. Two spellings with one key come out once,
// at the place of the first; missing folders are left out.
std::vector<std::string> AutoEngine::dossiers_existants_distincts() const {
    std::vector<std::string> out;
    std::set<std::string> vus;
    for (const auto& d : reglages_.dossiers) {
        if (!est_dossier(d)) {
            continue;
        }
        std::string cle = _auto_cle_dossier(d);
        if (vus.insert(cle).second) {
            out.push_back(std::move(cle));
        }
    }
    return out;
}

sorting::OperationConfig AutoEngine::config_du_passage() {
    // Folder and month names in the language the engine was told last.
    return _auto_config_operation(langue_.str(), lancement_.format_mois ? lancement_.format_mois() : std::string(),
                                  lancement_.categories_defaut ? lancement_.categories_defaut()
                                                               : sorting::CategoryMap{},
                                  plan_);
}

void AutoEngine::prendre_plan(const sorting::SortingPlan& plan) {
    sorting::SortingPlan p = sorting::plan_normaliser(plan);
    // The plan is normalised before it is judged. An inactive plan, or one left without rules, is
    // replaced by the recommended one.
    plan_ = p.actif && !p.regles.empty() ? std::move(p) : plan_tri_recommande();
}

void AutoEngine::signaler_nom_invalide(const std::string& chemin) {
    // The same file is met at each pass, so a path is logged the first time only.
    if (!noms_signales_.insert(chemin).second) {
        return;
    }
    log_error("Rangement automatique : nom de fichier qui n'est pas de l'UTF-8 valide, laissé en place : " +
              log_name(lisible(chemin)));
    // The user is told once, about the first such name; later ones go to the log alone.
    if (!nom_invalide_dit_) {
        nom_invalide_dit_ = true;
        alerter(libelle("auto_title"), format_text(libelle("auto_bad_name"), {{"path", lisible(chemin)}}),
                "warning");
    }
}

// One pass over the watched folders, from the destination looked at to the
// batch handed over. The phases run in this order: look at the destination,
// watch again the folders that came back, take the pass's configuration,
// then each watched folder in turn (photographed when new, else each entry
// left alone, kept waiting or batched, then the names gone dropped from its
// snapshot), then forget what was not seen, bring the next pass forward and
// hand the batch over. The members are declared in the order the pass makes
// them.
class AutoEngine::Passage {
public:
    explicit Passage(AutoEngine& moteur);

    void mener();

private:
    // One watched folder as the pass lists it.
    struct DossierVu {
        // Refers to a string in the pass's own copy of the settings, which outlives the walk
        // through the folders.
        const std::string& dossier;
        std::string cle;
        std::optional<std::vector<Entree>> entrees;
        // Holds the listed names of every kind, so attend can look for a download's companion
        // file.
        std::unordered_set<std::string> noms_listes;
        // Holds just the names confirmed as regular files; it decides which names leave the
        // snapshot.
        std::unordered_set<std::string> noms_presents;
    };

    // --- the pass's phases ---
    void surveiller_revenus();
    void preparer();
    void parcourir(const std::string& dossier);
    void conclure();

    // --- one folder's phases ---
    void examiner(DossierVu& d, const Entree& e);
    bool bloque(const std::string& chemin, const FileSignature& sig);
    bool attend(const DossierVu& d, const Entree& e, const std::string& chemin, const FileSignature& sig,
                const struct ::stat& st);
    void mettre_au_lot(const Entree& e, const fs::path& chemin_p, const std::string& chemin, const FileSignature& sig,
                       const struct ::stat& st);
    void retirer_partis(const DossierVu& d);

    // --- what the phases share ---
    bool meme_config(const std::shared_ptr<const sorting::OperationConfig>& c);
    void attendre(double reste);

    // --- the pass's state, in the order it is made ---
    AutoEngine& moteur_;
    // A copy, so the folder list being walked cannot change under the loop if the settings do.
    const AutoSortSettings cfg_;
    const std::string racine_;
    // Whether this pass follows a click on the offer; it ends up choosing the kind of change told
    // to the host.
    bool suite_action_ = false;
    std::string lang_;
    // The batch files with this very configuration.
    std::shared_ptr<const sorting::OperationConfig> config_;
    std::optional<ContexteAuto> ctx_;
    // The files a batch left in place share its configuration: each one
    // kept is compared with this pass's once, not once per file.
    std::unordered_map<const sorting::OperationConfig*, bool> memes_configs_;
    Instant maintenant_{};
    const int delai_;
    std::vector<AutoBatchItem> lot_;
    // The shortest wait met so far. Empty means no file is waiting and the next pass keeps its
    // usual time.
    std::optional<double> attente_;
    std::unordered_set<std::string> vus_cette_fois_;
    bool photo_modifiee_ = false;
};

// The whole pass runs here on the calling thread, and its state goes with the temporary object.
// What must last is written to the engine.
void AutoEngine::_auto_traiter() { Passage(*this).mener(); }

AutoEngine::Passage::Passage(AutoEngine& moteur)
    : moteur_(moteur), cfg_(moteur.reglages_), racine_(cfg_.destination), delai_(cfg_.delai) {}

void AutoEngine::Passage::mener() {
    // Leaves before preparer takes action_en_attente_, so a pending user action is kept for the
    // pass that finds the destination again.
    if (!est_dossier(racine_)) {
        return;
    }
    surveiller_revenus();
    preparer();
    for (const std::string& dossier : cfg_.dossiers) {
        parcourir(dossier);
    }
    conclure();
}

// --- the pass's phases ---

// Folders that came back (a drive plugged in again) are watched again; a
// folder the system refuses to watch does not make this happen at every
// pass.
void AutoEngine::Passage::surveiller_revenus() {
    const auto voulus = moteur_.dossiers_existants_distincts();
    if (std::set<std::string>(voulus.begin(), voulus.end()) != moteur_.armes_) {
        moteur_._auto_maj_surveillance();
    }
}

void AutoEngine::Passage::preparer() {
    // The flag is taken and cleared at once; mettre_au_lot sets it again if the batch is too small
    // for everything.
    suite_action_ = std::exchange(moteur_.action_en_attente_, false);
    lang_ = moteur_.langue_.str();
    config_ = std::make_shared<const sorting::OperationConfig>(moteur_.config_du_passage());
    ctx_.emplace(*config_, lang_);
    // One instant for the whole pass, so that files seen together start their wait together.
    maintenant_ = moteur_.horloge_.maintenant();
}

void AutoEngine::Passage::parcourir(const std::string& dossier) {
    if (!est_dossier(dossier)) {
        return;
    }
    DossierVu d{dossier, _auto_cle_dossier(dossier), std::nullopt, {}, {}};
    if (!moteur_._auto_deja_la.contient(d.cle)) {
        // Nothing of a folder is filed in the pass that first sees it.
        moteur_._auto_photographier(std::vector<std::string>{dossier});
        return;
    }
    d.entrees = lister(dossier);
    // A folder that cannot be listed leaves before retirer_partis, which keeps its snapshot as it
    // was.
    if (!d.entrees) {
        return;
    }
    // The names are gathered before any entry is examined, because a companion such as
    // "film.mkv.aria2" may be listed after "film.mkv".
    for (const auto& e : *d.entrees) {
        d.noms_listes.insert(e.nom);
    }
    for (const Entree& e : *d.entrees) {
        examiner(d, e);
    }
    retirer_partis(d);
}

void AutoEngine::Passage::conclure() {
    // The three maps keep just the paths met in this pass, so they do not grow for ever. A file
    // that vanishes and returns starts its wait and its failure count afresh.
    std::erase_if(moteur_._auto_vus, [&](const auto& kv) { return vus_cette_fois_.count(kv.first) == 0; });
    std::erase_if(moteur_._auto_echecs, [&](const auto& kv) { return vus_cette_fois_.count(kv.first) == 0; });
    std::erase_if(moteur_._auto_en_place, [&](const auto& kv) { return vus_cette_fois_.count(kv.first) == 0; });
    if (photo_modifiee_) {
        moteur_._auto_sauver_deja_la();
    }
    if (attente_) {
        // The half second makes the pass fall after the end of the wait, not a moment before it. A
        // shortest wait of 18 brings the next pass to 18.5 seconds from now, unless one is due
        // sooner.
        moteur_._auto_prochain_scan =
            std::min(moteur_._auto_prochain_scan, plus_tard(moteur_.horloge_.maintenant(), *attente_ + 0.5));
    }
    if (!lot_.empty()) {
        // Set before the batch starts, since _auto_fin_lot takes it back when the batch is over.
        moteur_.lot_suite_action_ = suite_action_;
        moteur_.lancer_lot(std::move(lot_), std::move(config_));
    }
}

// --- one folder's phases ---

// One entry of the folder: left alone, kept waiting, or batched.
void AutoEngine::Passage::examiner(DossierVu& d, const Entree& e) {
    if (!e.ordinaire) {
        return;
    }
    const fs::path chemin_p = fs::path(d.dossier) / e.nom;
    struct stat st {};
    // The listing may already be out of date, so the entry is looked at again. lstat does not
    // follow a link that has taken the file's place, and its result also gives the signature.
    if (::lstat(chemin_p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return;
    }
    // Must come before the filters below. A name in the snapshot leaves at the next test, and if
    // it were not noted here retirer_partis would take it for gone and its file would be filed
    // later as new.
    d.noms_presents.insert(e.nom);
    if (const NameSet* snap = moteur_._auto_deja_la.trouver(d.cle); snap && snap->contient(e.nom)) {
        return;
    }
    if (nom_jamais_range(e.nom)) {
        return;
    }
    const std::string chemin = chemin_p.string();
    // The whole path is tested, not just the name: a bad byte in the folder part stops the file as
    // well.
    if (!is_valid_utf8(chemin)) {
        moteur_.signaler_nom_invalide(chemin);
        return;
    }
    const std::uint32_t attributs = platform::file_attributes(chemin_p);
    if ((attributs & (ATTR_CACHE | ATTR_SYSTEME)) != 0 || (attributs & ATTR_CLOUD_EN_LIGNE) != 0) {
        return;
    }
    // From here on the file's wait, failures and left-in-place record survive conclure, whichever
    // test stops it next.
    vus_cette_fois_.insert(chemin);
    const FileSignature sig = _auto_signature(st);
    if (bloque(chemin, sig)) {
        return;
    }
    if (auto f = moteur_._auto_echecs.find(chemin);
        f != moteur_._auto_echecs.end() && f->second.sig == sig && f->second.nombre >= AUTO_MAX_ECHECS) {
        return;
    }
    if (attend(d, e, chemin, sig, st)) {
        return;
    }
    mettre_au_lot(e, chemin_p, chemin, sig, st);
}

// A file put back by an undo stays until it changes; two undone entries may
// name one path, so the index is asked again after each release.
bool AutoEngine::Passage::bloque(const std::string& chemin, const FileSignature& sig) {
    // Each release rebuilds the index, which may bring out another entry for the same path: with
    // two outdated ones, the first two turns release them and the third finds nothing. The limit
    // of 8 bounds the loop.
    for (int tour = 0; tour < 8; ++tour) {
        auto b = moteur_._auto_bloques.find(normaliser_casse(chemin));
        if (b == moteur_._auto_bloques.end()) {
            break;
        }
        if (meme_signature(b->second.sig, sig)) {
            // Same size and time as when the undo put it back, so it stays.
            return true;
        }
        moteur_._auto_debloquer(b->second.id);
    }
    return false;
}

// Whether the file still waits; the next pass is brought forward to the end
// of its wait.
bool AutoEngine::Passage::attend(const DossierVu& d, const Entree& e, const std::string& chemin,
                                 const FileSignature& sig, const struct ::stat& st) {
    // An empty file that a browser reserves while the download goes to
    // "<name>.part" keeps its signature for the whole download; a download
    // tool that writes the file itself keeps "<name>.aria2" beside it until
    // the last byte is in, also while stopped.
    if (d.noms_listes.count(e.nom + ".aria2") != 0 ||
        (st.st_size == 0 &&
         (d.noms_listes.count(e.nom + ".part") != 0 || d.noms_listes.count(e.nom + ".crdownload") != 0))) {
        // The sighting is renewed at each pass, so the full delay runs from the last time the
        // companion file was seen, not from the start of the download.
        moteur_._auto_vus[chemin] = Vu{sig, maintenant_};
        attendre(static_cast<double>(delai_));
        return true;
    }
    // Nothing marks a download under way, so the file must just have kept its signature for the
    // whole delay.
    const double reste = moteur_._auto_attente(chemin, sig, maintenant_, delai_);
    if (reste > 0) {
        attendre(reste);
        return true;
    }
    return false;
}

void AutoEngine::Passage::mettre_au_lot(const Entree& e, const fs::path& chemin_p, const std::string& chemin,
                                        const FileSignature& sig, const struct ::stat& st) {
    // The file is not lost: its sighting stays in _auto_vus with the wait already over, so a later
    // pass can take it directly.
    if (lot_.size() >= AUTO_MAX_LOT) {
        // With the margin added in conclure, the next pass is due in one second at most. The tick
        // still holds it back until the running batch has ended.
        attente_ = 0.5;
        // The rest of what the action released comes with the next pass,
        // told as promptly.
        moteur_.action_en_attente_ = moteur_.action_en_attente_ || suite_action_;
        return;
    }
    // Run before the left-in-place test, and on the configuration of this pass, so a change in the
    // included categories takes effect at once.
    if (!sorting::_categorie_est_incluse(chemin_p, &ctx_->config(), *ctx_)) {
        return;
    }
    // Its target folder is the worker's to find: the date it takes may mean
    // reading the file, or a probe that waits. What the worker left where it
    // is stays until it or the rules change.
    if (auto p = moteur_._auto_en_place.find(chemin); p != moteur_._auto_en_place.end() && p->second.sig == sig &&
                                                 p->second.racine == racine_ && meme_config(p->second.config)) {
        return;
    }
    // The root and the signature travel with the item, so that _auto_fin_lot can store them and a
    // later pass can tell whether the file or the destination has changed since.
    lot_.push_back(AutoBatchItem{chemin, std::string(), e.nom, static_cast<std::int64_t>(st.st_size), racine_, sig});
}

// An empty listing of a folder whose snapshot holds names is a mount point
// not mounted yet, or a folder emptied for a moment: its snapshot is kept,
// or the files coming back would count as new.
void AutoEngine::Passage::retirer_partis(const DossierVu& d) {
    if (NameSet* snap = moteur_._auto_deja_la.trouver(d.cle); snap && !(d.entrees->empty() && !snap->empty())) {
        // The names are collected first and removed afterwards, because removing changes the very
        // list being walked.
        std::vector<std::string> partis;
        for (const auto& n : snap->noms()) {
            if (d.noms_presents.count(n) == 0) {
                partis.push_back(n);
            }
        }
        for (const auto& n : partis) {
            snap->retirer(n);
        }
        // Notes the change; conclure writes the store once for all the folders.
        photo_modifiee_ = photo_modifiee_ || !partis.empty();
    }
}

// --- what the phases share ---

bool AutoEngine::Passage::meme_config(const std::shared_ptr<const sorting::OperationConfig>& c) {
    if (!c) {
        return false;
    }
    // The pointer can serve as key because _auto_en_place holds the configurations alive, and it
    // is pruned only after the folders have been walked.
    const auto [it, neuf] = memes_configs_.try_emplace(c.get(), false);
    if (neuf) {
        // Compared by value: a new configuration is built for each pass, so the pointers differ
        // even when no setting has changed.
        it->second = *c == *config_;
    }
    return it->second;
}

void AutoEngine::Passage::attendre(double reste) { attente_ = attente_ ? std::min(*attente_, reste) : reste; }

void AutoEngine::lancer_lot(std::vector<AutoBatchItem> lot, std::shared_ptr<const sorting::OperationConfig> config) {
    // The thread of the previous batch is joined before the same worker object is started again.
    attendre_lot();
    const AutoSortSettings& cfg = reglages_;
    const std::string lang = langue_.str();
    // A context of its own, shared with the worker, since the pass's one is destroyed while the
    // batch still runs.
    auto ctx = std::make_shared<ContexteAuto>(*config, lang);
    // Kept for _auto_fin_lot, which ties it to the files left in place.
    config_lot_ = std::move(config);
    OptionsLot options;
    options.lang = langue_;
    options.fichier_cache = chemins().fichier_cache_hashes;
    options.journal_avance = chemins().fichier(RoleFichier::EnCours);
    options.dossiers_surveilles = cfg.dossiers;
    // Called during the batch: false as soon as a stop is asked for, otherwise the host decides.
    options.checkpoint = [this] { return !arret_.load() && host_.controle_operation(); };
    options.arret = [this] { return arret_.load(); };
    // The clock is copied into the callback, so this one does not depend on the engine object.
    options.horloge_locale = [h = horloge_] { return h.locale_maintenant(); };
    // On the worker's thread, from the file it holds open.
    options.destination = [ctx, lang](const fs::path& racine, const fs::path& fichier, int fd) {
        return _auto_dossier_cible(racine, fichier, fd, ctx->config(), *ctx, lang);
    };

    // Set before the thread starts and cleared in _auto_fin_lot, so that no tick launches a second
    // batch meanwhile.
    _auto_travail_en_cours = true;
    const Status parti =
        travailleur_.start([this, lot = std::move(lot), options, ctx, vivant = std::weak_ptr<bool>(vivant_)]() mutable {
            // A bare pointer, valid because the thread's lambda holds ctx for as long as it runs.
            options.contexte = ctx.get();
            // Stays empty if the worker throws. The result is posted even so, otherwise the work
            // flag would stay set and no further pass would run.
            ResultatLot r;
            try {
                r = _auto_worker_lot(lot, options);
            } catch (...) {
                // What was moved is in the write-ahead file, which the end
                // of the batch reads back.
                log_exception("Erreur non rattrapée dans un fil de travail");
            }
            // The engine's maps and journal belong to the interface thread, so the result is
            // handled there and not here.
            host_.poster_ui([this, vivant, r = std::move(r)]() mutable {
                // The engine may be gone by the time the posted call runs; the weak pointer then
                // no longer locks and the result is dropped.
                if (vivant.lock()) {
                    _auto_fin_lot(std::move(r));
                }
            });
        });
    if (!parti) {
        // No thread means no _auto_fin_lot, so the flag is cleared here. The files keep their
        // sightings and come back at a later pass.
        _auto_travail_en_cours = false;
        log_error("Rangement automatique : fil de travail impossible à démarrer : " + parti.message);
    }
}

void AutoEngine::_auto_fin_lot(ResultatLot resultat) {
    _auto_travail_en_cours = false;
    const bool suite_action = std::exchange(lot_suite_action_, false);
    // Posting the result is the last thing the thread does, so this join is short.
    attendre_lot();
    for (const auto& item : resultat.disparus) {
        _auto_vus.erase(item.src);
        _auto_echecs.erase(item.src);
        _auto_en_place.erase(item.src);
    }
    for (const auto& item : resultat.en_place) {
        // Remembers signature, root and configuration; while the three stay the same, later passes
        // do not batch the file again.
        _auto_en_place[item.src] = EnPlace{item.sig, item.racine, config_lot_};
    }
    for (const auto& item : resultat.occupes) {
        auto it = _auto_echecs.find(item.src);
        // Counts failures for one signature: a third failure on an unchanged file gives 3, while a
        // file that changed in between starts again at 1.
        const int nombre = it != _auto_echecs.end() && it->second.sig == item.sig ? it->second.nombre + 1 : 1;
        _auto_echecs[item.src] = EchecFichier{item.sig, nombre};
    }
    for (const auto& e : resultat.faits) {
        _auto_vus.erase(e.src.value_or(std::string()));
        _auto_echecs.erase(e.src.value_or(std::string()));
    }
    if (!resultat.occupes.empty() || !resultat.a_revoir.empty()) {
        // Files that were busy or must be looked at again are retried within 5 seconds instead of
        // at the regular pass.
        _auto_prochain_scan = std::min(_auto_prochain_scan, plus_tard(horloge_.maintenant(), 5.0));
    }

    // The batch's moves, and any the worker could not report (it stopped
    // short), both read back from the write-ahead file.
    std::vector<ActivityEntry> faits = std::move(resultat.faits);
    std::unordered_set<std::string> ids;
    for (const auto& e : _auto_activite) {
        ids.insert(e.id_texte());
    }
    for (const auto& e : faits) {
        ids.insert(e.id_texte());
    }
    const fs::path en_cours = chemins().fichier(RoleFichier::EnCours);
    // The ids given hold the journal and the moves just reported, so what comes back is what the
    // worker moved but could not report.
    Reprise reprise = _auto_reconcilier(en_cours, ids);
    faits.insert(faits.end(), reprise.faits.begin(), reprise.faits.end());
    // Nothing was moved: the write-ahead file is cleared, and the host gets neither a notification
    // nor a change.
    if (faits.empty()) {
        effacer_journal_avance(en_cours);
        return;
    }

    // The batch is read backwards and put in front of the journal, the same order as at start.
    std::vector<ActivityEntry> journal(faits.rbegin(), faits.rend());
    journal.insert(journal.end(), _auto_activite.begin(), _auto_activite.end());
    _auto_activite = std::move(journal);
    // Erased once the journal is on disk. After a failed save the file stays, and the next batch
    // or start reconciles from it.
    if (_auto_sauver_activite()) {
        effacer_journal_avance(en_cours);
    }

    if (reglages_.notifications) {
        Annonce a;
        a.genre = Annonce::Genre::Notification;
        a.titre = format_text(libelle("tray_msg"), {{"n", static_cast<std::int64_t>(faits.size())}});
        a.message = faits.back().nom.value_or(std::string());
        host_.annoncer(std::move(a));
    }
    // The host can tell a batch the user asked for from one the engine made by itself.
    host_.changement(suite_action ? Changement::LotAction : Changement::Lot);
}

// ---- watcher

void AutoEngine::_auto_maj_surveillance() {
    // An engine that must not run wants no folder, so calling this after a change of settings also
    // takes the watch off.
    const std::vector<std::string> voulus = _auto_doit_tourner() ? dossiers_existants_distincts() : std::vector<std::string>{};
    try {
        bool armer = true;
        if (!_auto_watcher) {
            // No watcher is made while there is nothing to watch. This path also leaves the time
            // of the next pass as it is.
            if (voulus.empty()) {
                armer = false;
            } else {
                _auto_watcher = std::make_unique<QFileSystemWatcher>();
                connect(_auto_watcher.get(), &QFileSystemWatcher::directoryChanged, this,
                        [this](const QString&) { _auto_changement_detecte(); });
            }
        }
        if (!armer) {
            armes_.clear();
            return;
        }
        const QStringList actuels = _auto_watcher->directories();
        // Both lists are tested before use because Qt prints a warning when it is given an empty
        // one.
        if (!actuels.isEmpty()) {
            // Everything is taken off and put back, so a folder that was removed and made again is
            // watched anew.
            _auto_watcher->removePaths(actuels);
        }
        if (!voulus.empty()) {
            QStringList liste;
            for (const auto& d : voulus) {
                liste << QString::fromStdString(d);
            }
            const QStringList refuses = _auto_watcher->addPaths(liste);
            for (const auto& r : refuses) {
                log_error("Rangement automatique : dossier non surveillé par le système (les passages restent "
                          "réguliers) : " +
                          log_name(r.toStdString()));
            }
        }
        // Holds the wanted folders, those the system refused included. Without them
        // surveiller_revenus would see a difference at each pass and arm everything again.
        armes_ = std::set<std::string>(voulus.begin(), voulus.end());
    } catch (...) {
        log_exception("Exception dans un rappel de l'interface :");
    }
    _auto_prochain_scan = std::min(_auto_prochain_scan, plus_tard(horloge_.maintenant(), 1.0));
}

void AutoEngine::_auto_changement_detecte() {
    // The minimum keeps a stream of notices from putting the pass off: the first sets it 1.5
    // seconds ahead and the following ones cannot move it later.
    _auto_prochain_scan = std::min(_auto_prochain_scan, plus_tard(horloge_.maintenant(), 1.5));
}

// ---- offer for what was already there

void AutoEngine::_auto_proposer_existants(const std::optional<std::vector<std::string>>& dossiers) {
    if (!_auto_doit_tourner()) {
        return;
    }
    const std::vector<std::string> liste = dossiers ? *dossiers : reglages_.dossiers;
    std::int64_t n = 0;
    for (const auto& d : liste) {
        if (const NameSet* s = _auto_deja_la.trouver(_auto_cle_dossier(d))) {
            n += static_cast<std::int64_t>(s->size());
        }
    }
    // An empty snapshot, or none, means there is nothing to offer.
    if (n <= 0) {
        return;
    }
    const texts::AutoExistingTexts& t = texts::_auto_textes_existants(langue_);
    try {
        // The action may be clicked long after the alert, perhaps once the engine is gone, so it
        // holds a weak pointer and its own copy of the folder list.
        std::weak_ptr<bool> vivant = vivant_;
        alerter(t.titre, format_text(t.message, {{"n", n}}), "info", t.action, [this, vivant, liste] {
            if (vivant.lock()) {
                _auto_ranger_existants(liste);
            }
        });
    } catch (...) {
        log_exception("Exception dans un rappel de l'interface :");
    }
}

// Releases the names of the snapshots and makes their files look as if they had already waited, so
// that the next pass files them without the usual delay.
void AutoEngine::_auto_ranger_existants(const std::vector<std::string>& dossiers) {
    const Instant maintenant = horloge_.maintenant();
    const int delai = reglages_.delai;
    for (const auto& d : dossiers) {
        const std::string cle = _auto_cle_dossier(d);
        NameSet noms;
        if (const NameSet* s = _auto_deja_la.trouver(cle)) {
            // Copied, since the snapshot it points to is replaced just below.
            noms = *s;
        }
        // Emptied, not removed: for a folder without a snapshot the next pass would take a new
        // photograph and file nothing.
        _auto_deja_la.remplacer(cle, NameSet{});
        for (const auto& nom : noms.noms()) {
            const fs::path chemin = fs::path(d) / nom;
            struct stat st {};
            if (::stat(chemin.c_str(), &st) != 0) {
                continue;
            }
            // Dated one second beyond the delay: with a delay of 30 the file counts as seen 31
            // seconds ago, so _auto_attente gives 0. A file that changes before the pass has
            // another signature and waits normally.
            _auto_vus[chemin.string()] = Vu{_auto_signature(st), plus_tard(maintenant, -(delai + 1.0))};
        }
    }
    _auto_sauver_deja_la();
    // Set outright, not as a minimum: the user has just asked, so the pass comes half a second
    // from now.
    _auto_prochain_scan = plus_tard(horloge_.maintenant(), 0.5);
    action_en_attente_ = true;
}

// ---- settings actions

void AutoEngine::prendre_reglages(const AutoSortSettings& r) {
    reglages_ = r;
    // Tells that real settings were received; prendre_demarrage checks it before it writes.
    a_reglages_ = true;
}

void AutoEngine::garder(const AutoSortSettings& cfg) {
    reglages_ = cfg;
    a_reglages_ = true;
    // The writer is held weakly: once it is gone the settings still apply in memory but are not
    // stored.
    if (const std::shared_ptr<EcritureReglages> e = ecriture_.lock()) {
        e->enregistrer_bloc(bloc_, reglages_);
    }
}

void AutoEngine::prendre_demarrage(bool demarrage) {
    reglages_.demarrage = demarrage;
    // Without the a_reglages_ test, an engine that has not received its settings yet would write
    // its defaults over the stored ones.
    if (const std::shared_ptr<EcritureReglages> e = ecriture_.lock(); e && a_reglages_) {
        e->garder_bloc(bloc_, reglages_);
    }
}

std::string AutoEngine::refus_dossier(const std::string& dossier) const {
    // The result is the key of the text that explains the refusal, or an empty string when the
    // folder may be watched.
    if (sorting::_emplacement_systeme_protege(fs::path(dossier), sorting::_chemins_systeme_proteges())) {
        return "auto_err_protected";
    }
    // A watched folder at or under a destination would take back what was
    // just filed there, again and again.
    auto sous = [&](const std::string& dest) {
        // A destination that is not chosen yet refuses nothing.
        return !dest.empty() && (meme_dossier(dossier, dest) || dans_dossier(dossier, dest));
    };
    if (sous(reglages_.destination)) {
        return "auto_err_watch_dest";
    }
    if (const AutoSortSettings* autre = reglages_autre()) {
        // Watched by both, a file one engine puts back by an undo is new to
        // the other, which files it again.
        if (std::any_of(autre->dossiers.begin(), autre->dossiers.end(),
                        [&](const std::string& d) { return meme_dossier(dossier, d); })) {
            return "auto_err_other_engine";
        }
        if (sous(autre->destination)) {
            return "auto_err_watch_other_dest";
        }
    }
    return {};
}

std::string AutoEngine::refus_destination(const std::string& destination) const {
    if (sorting::_emplacement_systeme_protege(fs::path(destination), sorting::_chemins_systeme_proteges())) {
        return "auto_err_protected";
    }
    // The mirror of the test in refus_dossier: refuses a destination that is a watched folder or
    // contains one. One inside a watched folder passes this test, "Downloads/Sorted" under
    // "Downloads" for instance, because a pass files only the regular files at the top level.
    auto tient = [&](const std::vector<std::string>& dossiers) {
        return std::any_of(dossiers.begin(), dossiers.end(), [&](const std::string& d) {
            return meme_dossier(destination, d) || dans_dossier(d, destination);
        });
    };
    if (tient(reglages_.dossiers)) {
        return "auto_err_dest_watched";
    }
    if (const AutoSortSettings* autre = reglages_autre(); autre && tient(autre->dossiers)) {
        return "auto_err_dest_other_watched";
    }
    return {};
}

void AutoEngine::_auto_basculer(bool actif) {
    AutoSortSettings cfg = reglages_;
    // True for the change from off to on alone. Switching on an engine that is already on must not
    // photograph again, or files still waiting would count as already there.
    const bool allumage = actif && !cfg.actif;
    if (allumage) {
        _auto_photographier();
        // Sightings from before the engine was off would make a wait look longer than it was
        // watched.
        _auto_vus.clear();
    }
    cfg.actif = actif;
    garder(cfg);
    // After garder, because the watch is decided from the stored settings.
    _auto_maj_surveillance();
    host_.changement(Changement::Marche);
    host_.changement(Changement::Reglages);
    if (allumage) {
        // Comes last: the offer needs the engine on and the new snapshots taken.
        _auto_proposer_existants();
    }
}

void AutoEngine::_auto_regler(std::string_view cle, const Json& valeur) {
    AutoSortSettings cfg = reglages_;
    if (cle == "delai") {
        // A value of the wrong type, or one that is not among the allowed delays, leaves through
        // return without saving or telling the host.
        if (!valeur.is_number_integer()) {
            return;
        }
        const auto s = valeur.get<std::int64_t>();
        if (std::find(std::begin(DELAIS_AUTORISES), std::end(DELAIS_AUTORISES), s) == std::end(DELAIS_AUTORISES)) {
            return;
        }
        cfg.delai = static_cast<int>(s);
    } else if (cle == "notifications") {
        cfg.notifications = json_truthy(valeur);
    } else if (cle == "demarrage") {
        // One entry starts the program for both engines: both boxes say
        // whether it is there, and either one sets it for both.
        cfg.demarrage = json_truthy(valeur);
    } else {
        return;
    }
    // The other engine just takes the value and keeps it; the session entry is set once, below.
    if (cle == "demarrage" && autre_) {
        autre_->prendre_demarrage(cfg.demarrage);
    }
    garder(cfg);
    if (cle == "demarrage") {
        // After both engines hold the new value, since the entry is worked out from the two boxes.
        const Status st = appliquer_demarrage_session();
        if (!st) {
            alerter(libelle("auto_title"),
                    format_text(libelle("auto_err_startup"), {{"error", st.message}}), "error");
        }
    }
    host_.changement(Changement::Marche);
}

Status AutoEngine::appliquer_demarrage_session() const {
    // One entry serves both engines: it is there while either box is ticked.
    const AutoSortSettings* autre = reglages_autre();
    return lancement_.entree_demarrage(reglages_.demarrage, autre && autre->demarrage, lancement_.programme);
}

// Gives the key of the refusal text, or nullopt. nullopt also covers an empty choice and a folder
// that is already watched.
std::optional<std::string> AutoEngine::_auto_ajouter_dossier(const std::string& choisi, const std::string& equipe) {
    if (choisi.empty()) {
        return std::nullopt;
    }
    if (!equipe.empty()) {
        const std::string dossier_equipe = (fs::path(equipe) / "QUENZA_Equipe").string();
        // Refuses the team folder itself and the whole of "QUENZA_Equipe" under it. Its other
        // subfolders go on to the tests below.
        if (meme_dossier(choisi, equipe) || meme_dossier(choisi, dossier_equipe) ||
            dans_dossier(choisi, dossier_equipe)) {
            return "auto_err_common";
        }
    }
    const AutoSortSettings& cfg = reglages_;
    const bool deja = std::any_of(cfg.dossiers.begin(), cfg.dossiers.end(),
                                  [&](const std::string& d) { return meme_dossier(choisi, d); });
    bool ajoute = false;
    if (!deja) {
        if (cfg.dossiers.size() >= MAX_DOSSIERS_SURVEILLES) {
            return "auto_err_limit";
        }
        if (std::string refus = refus_dossier(choisi); !refus.empty()) {
            return refus;
        }
        // Photographed before it enters the settings, so the files already in it wait for the
        // user's answer to the offer.
        _auto_photographier(std::vector<std::string>{choisi});
        AutoSortSettings nouveaux = cfg;
        nouveaux.dossiers.push_back(choisi);
        garder(nouveaux);
        _auto_maj_surveillance();
        ajoute = true;
    }
    host_.changement(Changement::Reglages);
    // cfg refers to the live settings, so it reads them as they are after garder.
    if (ajoute && cfg.actif) {
        _auto_proposer_existants(std::vector<std::string>{choisi});
    }
    return std::nullopt;
}

void AutoEngine::_auto_retirer_dossier(const std::string& dossier) {
    AutoSortSettings cfg = reglages_;
    // Compares the exact text, unlike the adding, which uses meme_dossier: the caller must give
    // the folder as the settings spell it.
    std::erase(cfg.dossiers, dossier);
    // With its snapshot gone, a folder added again later is photographed as new.
    _auto_deja_la.retirer(_auto_cle_dossier(dossier));
    _auto_sauver_deja_la();
    garder(cfg);
    _auto_maj_surveillance();
    host_.changement(Changement::Reglages);
}

void AutoEngine::_auto_choisir_destination(const std::string& choisi) {
    if (choisi.empty()) {
        return;
    }
    // Checked before anything is stored, so a refused destination leaves the former one in use.
    if (const std::string refus = refus_destination(choisi); !refus.empty()) {
        alerter(libelle("auto_title"), libelle(refus), "warning");
        return;
    }
    AutoSortSettings cfg = reglages_;
    cfg.destination = choisi;
    garder(cfg);
    _auto_maj_surveillance();
    host_.changement(Changement::Reglages);
}

void AutoEngine::_auto_destination_commune(const std::string& partage) {
    if (partage.empty()) {
        return;
    }
    // Told in the Enterprise message box, with nothing to run after it.
    auto hors_ligne = [&] { demander(libelle("auto_dest"), libelle("team_err_offline"), {}); };
    // A shared folder that is not there is offline, never made again here:
    // a folder made on this computer would be seen by no other station.
    std::error_code ec;
    if (!fs::is_directory(fs::path(partage), ec)) {
        hors_ligne();
        return;
    }
    // The folder itself, never a link put there by whoever else writes the
    // share: the files would go wherever it leads.
    const fs::path dossier = fs::path(partage) / "Documents";
    struct stat vu {};
    // An existing folder is accepted, and errno is read right after mkdir, before another call can
    // change it. lstat then rejects a link or a plain file that already bears the name.
    if ((::mkdir(dossier.c_str(), 0777) != 0 && errno != EEXIST) || ::lstat(dossier.c_str(), &vu) != 0 ||
        !S_ISDIR(vu.st_mode)) {
        hors_ligne();
        return;
    }
    // The shared folder passes the same tests as a chosen one: it may hold a folder that one of
    // the two engines watches.
    if (const std::string refus = refus_destination(dossier.string()); !refus.empty()) {
        alerter(libelle("auto_title"), libelle(refus), "warning");
        return;
    }
    AutoSortSettings cfg = reglages_;
    cfg.destination = dossier.string();
    garder(cfg);
    _auto_maj_surveillance();
    host_.changement(Changement::Reglages);
}

}  // namespace quenza::autosort
