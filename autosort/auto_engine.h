#pragma once

// One automatic-sorting engine: it watches folders, waits until each new
// file has kept the same size and time for the chosen delay, hands ready
// files to the batch worker and records what the worker filed. The program
// runs two with the same code, the enterprise engine and the personal one;
// each is told its files when it is made, the page that shows it comes
// through the host, and each is told its settings block, where that block
// is kept, the interface language and the plan it files with.
//
// Everything here runs on the UI thread except the batch worker, which
// reads only its batch and hands its result back through the host's post.

#include "autosort/auto_files.h"
#include "autosort/auto_records.h"
#include "autosort/auto_team_settings.h"
#include "autosort/auto_undo.h"
#include "autosort/auto_worker.h"
#include "autosort/engine_face.h"
#include "platform/json.h"
#include "platform/result.h"
#include "platform/sort_date.h"
#include "platform/worker_thread.h"
#include "sorting/checkpoint.h"
#include "sorting/operation_config.h"
#include "sorting/plan_model.h"
#include "texts/language.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QFileSystemWatcher;

namespace quenza::autosort {

namespace fs = std::filesystem;

inline constexpr std::size_t AUTO_MAX_LOT = 50;
inline constexpr int AUTO_MAX_ECHECS = 12;
// A damaged journal larger than this is not read back.
inline constexpr std::size_t MAX_JOURNAL_ABIME = 256u * 1024 * 1024;

// What an engine tells its host happened; the host decides what follows on
// screen.
enum class Changement {
    Reglages,   // a settings action changed what the engine's card shows
    Journal,    // an undo or a release changed the journal
    Lot,        // a batch filed files
    LotAction,  // a batch that a user action brought forward filed files
    Marche,     // on, off, or a setting the tray icon follows
};

// What an engine has to tell the user, or ask: the facts, with the texts in
// the engine's language; the host decides how it shows them.
struct Annonce {
    enum class Genre {
        Alerte,        // the common alert; `action`, when given, gets its own
                       // button labelled `action_text`
        Question,      // OK and Cancel; `action` runs on OK only. Without a
                       // window to ask in, nothing is asked and nothing runs
        Notification,  // a desktop notification after a batch
        Fichier,       // `fichier` opened with the system's default application
    };
    Genre genre = Genre::Alerte;
    std::string titre;
    std::string message;
    // Alerts: "info", "success", "warning" or "error".
    std::string kind;
    std::string action_text;
    std::function<void()> action;
    fs::path fichier;
};

// What one engine needs of the program around it.
class AutoHost {
public:
    virtual ~AutoHost() = default;

    // A manual simulation, sort or undo runs.
    virtual bool operation_en_cours() const = 0;
    // The manual operation's checkpoint, safe on any thread (true at once
    // when none runs).
    virtual bool controle_operation() const = 0;

    // Something changed in the engine; UI thread.
    virtual void changement(Changement quoi) = 0;
    // Runs `f` on the UI thread, later; callable from any thread.
    virtual void poster_ui(std::function<void()> f) = 0;

    // Something to tell or ask the user; UI thread.
    virtual void annoncer(Annonce annonce) = 0;
};

// The built-in recommended-sort plan: on, "quenza", no rule.
sorting::SortingPlan plan_tri_recommande();

// The two clocks of an engine: waits and the next pass on a steady clock
// (a suspend or a clock change never shortens a wait), records in local
// time.
struct AutoHorloge {
    using Instant = std::chrono::steady_clock::time_point;
    std::function<Instant()> stable;
    std::function<SortDate()> locale;

    Instant maintenant() const { return stable ? stable() : std::chrono::steady_clock::now(); }
    SortDate locale_maintenant() const;
};

// What an engine is given once, when it is made, beside its host and its
// clocks.
struct AutoLancement {
    // The running program, which the session start entry starts.
    fs::path programme;
    // Brings the session start entry in line with this engine's box and the
    // other engine's, for `programme`. The real entry when empty; tests give
    // one that writes nothing.
    std::function<Status(bool propre, bool autre, const fs::path& programme)> entree_demarrage;
    // The month format and the default category settings of the live sort
    // configuration, read at each pass (the Organise page's controls and
    // dialogs change them). Empty: the default format, no category set.
    std::function<std::string()> format_mois;
    std::function<sorting::CategoryMap()> categories_defaut;
    // The engine's files, its reports folder and the hash cache.
    CheminsMoteur chemins;
};

class AutoEngine : public QObject, public MoteurAuto {
public:
    using Instant = AutoHorloge::Instant;
    using Duree = std::chrono::duration<double>;

    struct Vu {
        FileSignature sig;
        Instant premier;
    };
    struct EchecFichier {
        FileSignature sig;
        int nombre = 0;
    };
    struct Bloque {
        std::string id;
        std::vector<std::int64_t> sig;
    };
    // A file the worker left where it is, as it was then, and under which
    // destination and rules.
    struct EnPlace {
        FileSignature sig;
        std::string racine;
        std::shared_ptr<const sorting::OperationConfig> config;
    };

    static constexpr int TICK_MS = 1000;

    explicit AutoEngine(AutoHost& host, AutoHorloge horloge = {}, AutoLancement lancement = {});
    // Asks a running batch to stop after its current file and joins it.
    ~AutoEngine() override;
    // At quit: asks the batch, the undo and the background work to stop
    // (the batch after its current file), then waits for them until
    // `limite`. False when one still runs then (a folder that no longer
    // answers); the destructor still joins them.
    void demander_arret();
    bool arreter_avant(std::chrono::steady_clock::time_point limite);
    AutoEngine(const AutoEngine&) = delete;
    AutoEngine& operator=(const AutoEngine&) = delete;

    // --- start
    // Loads the journal (finishing first what a crash left in the
    // write-ahead file), archives old entries, loads the store, indexes the
    // blocked files. Damaged files are moved aside and told once.
    void _auto_initialiser_etat() override;
    // Arms the first tick; each tick arms the next `intervalle_ms` later.
    void demarrer_tick(int premier_ms, int intervalle_ms = TICK_MS);
    bool _auto_doit_tourner() const override;

    // --- journal and files
    // False when the file was not written (the journal then keeps the
    // change in memory and the next save writes it).
    bool _auto_sauver_activite();
    bool _auto_sauver_deja_la();
    int _auto_compte_aujourdhui() const override;
    int _auto_nb_deja_la() const;
    void _auto_photographier(const std::optional<std::vector<std::string>>& dossiers = std::nullopt);
    void _auto_indexer_bloques();
    void _auto_debloquer(const std::string& ident, bool sauver = true);

    // --- the road of a file
    // Re-arms itself: the first tick is armed by the enterprise start-up or
    // by demarrer_tick.
    void _auto_tick() override;
    void _auto_traiter();
    // Seconds still to wait; records a first sighting.
    double _auto_attente(const std::string& chemin, const FileSignature& sig, Instant maintenant, int delai);
    void _auto_fin_lot(ResultatLot resultat);

    // --- watcher
    void _auto_maj_surveillance() override;
    void _auto_changement_detecte();

    // --- offer for what was already there
    void _auto_proposer_existants(const std::optional<std::vector<std::string>>& dossiers = std::nullopt);
    void _auto_ranger_existants(const std::vector<std::string>& dossiers);

    // --- settings actions
    void _auto_basculer(bool actif);
    // "delai" (30, 60 or 300), "notifications" or "demarrage" (booleans);
    // any other key or value is refused and changes nothing.
    void _auto_regler(std::string_view cle, const Json& valeur);
    // `chemin`, the folder the user chose, joins the watched folders;
    // `equipe`, the shared team folder the station uses now (empty when
    // none), and what it holds are never watched. The key of the refusal's
    // text when it cannot, for the card to show; none when it was taken,
    // was watched already or is empty.
    std::optional<std::string> _auto_ajouter_dossier(const std::string& chemin, const std::string& equipe);
    void _auto_retirer_dossier(const std::string& dossier);
    // `chemin`, the folder the user chose, becomes the destination; a
    // refusal is told in an alert.
    void _auto_choisir_destination(const std::string& chemin);
    // The "Documents" folder of `partage`, the shared team folder the
    // station uses now, as the destination, made when missing; a shared
    // folder that cannot be reached (or is gone) is told and nothing
    // changes; none (empty) changes nothing.
    void _auto_destination_commune(const std::string& partage);

    // --- undo and sort again. Actions name entries by id: the journal's
    // records stay the engine's own, and what a page showed may be stale.
    // One entry, without asking.
    void annuler_un(const std::string& ident);
    // Today's entries not undone, and every entry not undone, after a
    // question giving their number.
    void annuler_jour();
    void annuler_tout();
    // The given entries (one day's), after a question with their number and
    // `date_txt`.
    void annuler_liste(const std::string& date_txt, const std::vector<std::string>& ids);
    // Starts the undo of the entries of `ids` not undone yet, newest first,
    // on a thread of its own; nothing when none is left or an undo runs.
    void lancer_annulation(const std::vector<std::string>& ids);
    // The end of an undo, on the UI thread: the entries put back are marked
    // undone and blocked, emptied folders go, the journal is saved, a report
    // is written when a file was not put back as it was, and the user told.
    void _auto_fin_annulation(std::vector<UndoResult> resultats);
    // The report of one undo in the reports folder; nullopt when it could
    // not be written.
    std::optional<fs::path> _auto_ecrire_rapport(const std::vector<UndoResult>& resultats);
    // Opens the latest report, when there is one.
    void ouvrir_rapport();
    // Releases undone blocked entries (all of them, or the one of `ident`),
    // the entries of `ids`, or those `garder` keeps, so that the next pass,
    // due now, files them again without a new wait.
    void ranger_a_nouveau(const std::optional<std::string>& ident = std::nullopt);
    void ranger_a_nouveau_ids(const std::vector<std::string>& ids);
    void _auto_ranger_a_nouveau(const std::function<bool(const ActivityEntry&)>& garder);

    // Runs `travail` on a thread the engine joins before it goes (the
    // activity grouping).
    void en_fond(std::function<void()> travail);
    // Waits for the undo thread, and for the background threads, if any
    // run (tests and the close).
    void attendre_annulation();
    void attendre_fonds();

    // --- state of one engine
    std::vector<ActivityEntry> _auto_activite;
    std::unordered_map<std::string, Vu> _auto_vus;
    std::unordered_map<std::string, EchecFichier> _auto_echecs;
    AlreadyThereStore _auto_deja_la;
    std::unordered_map<std::string, Bloque> _auto_bloques;
    std::unordered_map<std::string, EnPlace> _auto_en_place;
    std::unique_ptr<QFileSystemWatcher> _auto_watcher;
    Instant _auto_prochain_scan{};
    bool _auto_travail_en_cours = false;
    bool _auto_annulation_en_cours = false;
    std::optional<fs::path> _auto_dernier_rapport;

    AutoHost& host() { return host_; }
    // Where the engine keeps what it writes, as told at its making.
    const CheminsMoteur& chemins() const { return lancement_.chemins; }
    // The engine's settings, for the views that show them.
    const AutoSortSettings& reglages() const { return reglages_; }
    // The block read from the settings file, before the engine runs and
    // whenever the file is read again.
    void prendre_reglages(const AutoSortSettings& r) override;
    const AutoSortSettings* reglages_moteur() const override { return a_reglages_ ? &reglages_ : nullptr; }
    // The other engine, for what the two share (the one session start) and
    // keep apart (a folder is watched by one engine only, and no engine's
    // destination holds the other's watched folders); null: none.
    void set_autre_moteur(MoteurAuto* autre) override { autre_ = autre; }
    // Kept with the block, written by the save of the engine that told it.
    void prendre_demarrage(bool demarrage) override;
    void prendre_ecriture(std::weak_ptr<EcritureReglages> ecriture, BlocMoteur bloc) override {
        ecriture_ = std::move(ecriture);
        bloc_ = bloc;
    }
    // The plan in use: from the next pass on, the engine files with it while
    // it is on and has rules, else with the built-in recommended sort, as
    // it does until a plan is told.
    void prendre_plan(const sorting::SortingPlan& plan) override;
    // The plan the next pass files with.
    const sorting::SortingPlan& plan() const { return plan_; }
    // The interface language: the engine's texts and the names of the
    // folders it files into follow it from the next message or file on.
    void prendre_langue(texts::Language langue) override { langue_ = langue; }
    texts::Language langue() const { return langue_; }
    // The other engine's block; null when there is none.
    const AutoSortSettings* reglages_autre() const { return autre_ ? autre_->reglages_moteur() : nullptr; }
    // The Enterprise text of `cle` in the engine's language.
    std::string libelle(std::string_view cle) const;
    // Expires when the engine goes: work posted for later checks it first.
    std::weak_ptr<bool> jeton() const { return vivant_; }
    const AutoHorloge& horloge() const { return horloge_; }
    // Folders handed to the watcher at its last arming (distinct keys).
    const std::set<std::string>& dossiers_armes() const { return armes_; }
    // Waits for the batch thread, if one runs (tests and the close).
    void attendre_lot();

private:
    // The key of the text saying why a destination or watched folder is
    // refused; empty when accepted.
    std::string refus_destination(const std::string& destination) const;
    std::string refus_dossier(const std::string& dossier) const;
    // What the engine tells the user, or asks, through its host.
    void alerter(const std::string& titre, const std::string& message, const std::string& kind,
                 const std::string& action_text = {}, std::function<void()> action = {});
    void demander(const std::string& titre, const std::string& texte, std::function<void()> sur_ok);
    void signaler_nom_invalide(const std::string& chemin);
    void avertir_fichier_abime(const fs::path& fichier, const fs::path& mis_de_cote);
    // After the journal was set aside as damaged: the undone entries that
    // still read from its copy come back into the journal. False when some
    // of it could not be read, blocks included perhaps.
    bool recuperer_annulations(const fs::path& copie);
    // One run of `_auto_traiter`: the pass's own state in its members, the
    // engine's in the engine.
    class Passage;
    void lancer_lot(std::vector<AutoBatchItem> lot, std::shared_ptr<const sorting::OperationConfig> config);
    // The configuration of the batch out.
    std::shared_ptr<const sorting::OperationConfig> config_lot_;
    // The configuration one pass and its batch file with.
    sorting::OperationConfig config_du_passage();
    // What an undo cut off by the last run left in its write-ahead file.
    void reprendre_annulation();
    void marquer_remis(ActivityEntry& e, const std::string& chemin, const FileSignature& sig,
                       const std::string& annule_le);
    TextesAnnulation textes_annulation() const;
    // The Enterprise text table of the interface language.
    const Json& textes() const;
    // Tells the host the journal changed; what it raises is logged.
    void annoncer_journal();
    std::vector<std::string> dossiers_existants_distincts() const;

    AutoHost& host_;
    texts::Language langue_;
    sorting::SortingPlan plan_ = plan_tri_recommande();
    AutoSortSettings reglages_;
    // Until a block is given, the engine has none to save.
    bool a_reglages_ = false;
    MoteurAuto* autre_ = nullptr;
    std::weak_ptr<EcritureReglages> ecriture_;
    BlocMoteur bloc_ = BlocMoteur::Entreprise;
    // Keeps `cfg` as the engine's block and saves it. A failed write is the
    // writer's to tell: the change stays in memory and applies until the
    // program closes, so the action that made it goes on.
    void garder(const AutoSortSettings& cfg);
    AutoHorloge horloge_;
    AutoLancement lancement_;
    // The session start entry as both engines' boxes say now; its failure's
    // text otherwise.
    Status appliquer_demarrage_session() const;
    QTimer tick_;
    int intervalle_ms_ = TICK_MS;
    std::set<std::string> armes_;
    platform::WorkerThreads travailleur_;
    platform::WorkerThreads annulateur_;
    platform::WorkerThreads fonds_;
    std::atomic<bool> arret_{false};
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
    // A journal that could not be read nor moved aside is never written.
    bool journal_protege_ = false;
    bool deja_la_protege_ = false;
    bool echec_sauvegarde_signale_ = false;
    // A user action asked for the next pass; the batch out came from one.
    bool action_en_attente_ = false;
    bool lot_suite_action_ = false;
    std::unordered_set<std::string> noms_signales_;
    bool nom_invalide_dit_ = false;
};

// The operation configuration of automatic sorting: the language, the month
// format of the live configuration, no custom dates, a copy of the default
// category settings, the plan, and always a move.
sorting::OperationConfig _auto_config_operation(const std::string& lang, const std::string& format_mois,
                                                const sorting::CategoryMap& categories_defaut,
                                                const sorting::SortingPlan& plan);

// Names that are never filed: office lock files, dot files, unfinished
// downloads and temporaries, desktop.ini and thumbs.db.
bool nom_jamais_range(const std::string& nom);

}  // namespace quenza::autosort
