#pragma once

// Team sharing of the sorting plan, as the running program holds it: the
// team plan record this station works with, its state, the version an edit
// started from, the last save error, the unlock of the team code and the
// presence throttle; and the operations that keep them in step with the
// shared folder.
//
// Below the widgets: it is told the program's state through its services,
// and tells what changed as data; the views decide what to show.
//
// Every field lives on the UI thread. The file work runs on the team worker
// thread (team_worker.h): reads of the shared plan, the tick, presence
// writes and listings never wait there; a save, whose answer the user is
// waiting for, is waited for with a time limit. Results that come back late
// are applied in the order their work was asked for: a read that started
// before a save never undoes that save.

#include "platform/json.h"
#include "sorting/plan_model.h"
#include "team/team_store.h"
#include "team/team_worker.h"
#include "texts/language.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenza::team {

namespace fs = std::filesystem;

// The revision of the shared plan an edit started from; none outside a
// team or without one.
using BaseRevision = std::optional<std::int64_t>;

inline constexpr int TICK_EQUIPE_MS = 60000;
// Unforced presence writes, at most one per this interval (steady clock:
// setting the wall clock back does not postpone them).
inline constexpr std::chrono::seconds INTERVALLE_PRESENCE{300};
// How long the window waits for a save or a join before telling the user
// the shared folder does not answer; well under the 30 s after which a
// lock counts as abandoned.
inline constexpr std::chrono::milliseconds ATTENTE_EQUIPE_MAX{15000};

// What changed in team sharing, told to the views; they decide what to
// redraw. UI thread.
enum class ChangementEquipe {
    PlanPlusRecent,  // a newer team plan is in use (a read, or a save that landed late)
    Etat,            // the shared folder answered again, or stopped answering
    Deverrouille,    // the code was typed or changed, from its dialog
    Verrouille,      // the station gave its unlock up
    Rejoint,         // the station created or joined a team and works with its plan
    Quitte,          // the station left the team and took its own plan back
    Postes,          // the stations list changed
};

// What team sharing reaches of the program; UI thread.
struct ServicesEquipe {
    // The team block of the settings file, read at each use: "equipe" when
    // this station works with the team plan (anything else is "poste"), and
    // the shared folder as stored.
    std::function<std::string()> mode;
    std::function<std::string()> dossier_commun;
    // Sets that block when the station creates, joins or leaves a team;
    // `sauver_config` follows.
    std::function<void(const std::string& mode, const std::string& dossier)> choisir;
    sorting::SortingPlan* plan_rangement = nullptr;
    // Replaces the plan in use (the workspace's setter, which tells the
    // engine); when empty, the plan is written into `plan_rangement`.
    std::function<void(const sorting::SortingPlan&)> prendre_plan;
    std::function<texts::Language()> lang;
    std::function<bool()> operation_en_cours;
    // Saves entreprise.json (a failure is told by the workspace).
    std::function<bool()> sauver_config;
    // The station's own plan file.
    std::function<sorting::SortingPlan()> charger_plan_local;
    // `f` once, `ms` later, on the UI thread.
    std::function<void(int ms, std::function<void()> f)> after;
    // Runs a callable on the UI thread, from the worker.
    TravailleurEquipe::Poster vers_ui;
    // Something changed; told after the store's own state is set.
    std::function<void(ChangementEquipe)> changement;

    fs::path fichier_cache;
    IdentitePoste identite;
    Maintenant maintenant;
    std::function<std::chrono::steady_clock::time_point()> monotone;
    std::chrono::milliseconds attente_max = ATTENTE_EQUIPE_MAX;
};

// The team session of this station: what the workspace and the plan storage
// ask of team sharing (enterprise/team_sharing.h puts it behind their
// interfaces).
class SessionEquipe {
public:
    explicit SessionEquipe(ServicesEquipe s);
    virtual ~SessionEquipe();
    SessionEquipe(const SessionEquipe&) = delete;
    SessionEquipe& operator=(const SessionEquipe&) = delete;

    // --- what the workspace calls
    void reinitialiser();
    std::string _equipe_mode() const;
    std::string _equipe_dossier() const;
    std::string _equipe_etat() const { return etat_; }
    // Reads the team plan again in the background. The first time, the
    // local cache is taken at once, so that the station works with its last
    // known team plan from the first moment.
    void _equipe_rafraichir();
    // An edit of the plan starts from the record in use: its base. A newer
    // plan read later moves the base only when a view says a new edit
    // starts from it, so an edit under way ends in a conflict, never over
    // the newer plan.
    void _equipe_debut_edition();
    // The periodic check: a refresh in team mode while no operation runs;
    // re-armed every 60 s whatever happens.
    void _equipe_tick();
    void _equipe_quitter_confirme();

    // --- the plan
    bool _equipe_lecture_seule() const;
    bool _equipe_a_un_code() const;
    // The revision of the record in use; none outside a team or without one.
    BaseRevision revision_lue() const;
    // An editor's save over the revision it started from: the full stamp
    // when it is the record in use, else the number alone.
    bool _equipe_ecrire_plan(const sorting::SortingPlan& plan, const BaseRevision& base);
    std::string _equipe_message_erreur(const std::string& lang) const;
    // Saves `plan` as the next revision over the edit base (or `base`, the
    // version one editor started from). False when refused; the reason is
    // in _equipe_derniere_erreur.
    bool _equipe_ecrire_plan(const sorting::SortingPlan& plan);
    bool _equipe_ecrire_plan(const sorting::SortingPlan& plan, const RevisionStamp& base);
    // One save waited for; sets the fields of a successful save. With
    // `signal`, the presence file follows at once.
    bool _equipe_ecrire(const fs::path& dossier, const sorting::SortingPlan& plan, const Json& code,
                        const std::optional<RevisionStamp>& base, bool creation, bool signal);
    bool enregistrer(DemandeEcriture d, bool signal);
    // The user's words for the last save error; empty when there is none.
    std::string _equipe_message_erreur() const;

    // --- the team code (texts returned are refusals for the dialog)
    bool _equipe_code_valide(const std::string& code) const;
    std::optional<std::string> deverrouiller(const std::string& code);
    std::optional<std::string> changer_code(const std::string& code);
    void _equipe_verrouiller();

    // --- creating and joining: "" when done, else the refusal to show.
    std::string creer(const std::string& dossier, bool avec_code, const std::string& code1,
                      const std::string& code2);
    std::string rejoindre(const std::string& dossier);

    // --- presence
    std::string _equipe_id_poste() const;
    void _equipe_signal(bool force = false);
    // The stations as last listed; a new listing is asked for, told as a
    // change when it brings something else.
    const std::vector<PresencePoste>& _equipe_postes();
    // Removes the presence entry a row of the Team tab was read from.
    void _equipe_retirer_poste(const std::string& fichier);
    void _equipe_retirer_poste_silencieux();

    // --- fields
    const std::optional<TeamPlanRecord>& _equipe_info() const { return info_; }
    const std::optional<RevisionStamp>& _equipe_base_edition() const { return base_; }
    const std::string& _equipe_derniere_erreur() const { return erreur_; }
    const std::optional<TeamPlanRecord>& _equipe_conflit_info() const { return conflit_; }
    bool _equipe_deverrouille() const { return deverrouille_; }
    TravailleurEquipe& travailleur() { return *travailleur_; }
    // How long the window waits for the shared folder from now on (tests
    // shorten it to make a folder that hangs, then give it back).
    void regler_attente_max(std::chrono::milliseconds attente) { s_.attente_max = attente; }

private:
    struct Lecture {
        LecturePlan plan;
        std::optional<TeamPlanRecord> cache;
    };
    struct Ecriture {
        IssueEcriture issue;
        bool presence = false;
    };

    bool en_equipe() const { return _equipe_mode() == "equipe"; }
    const Json& textes() const;
    std::string texte(const char* cle) const;
    void appliquer_lecture(std::uint64_t ticket, const fs::path& dossier, Lecture l);
    bool appliquer_ecriture(std::uint64_t ticket, Ecriture e, bool tardive);
    // Tells the views; what a redraw raises is logged, the store's state
    // stays as set.
    void notifier(ChangementEquipe quoi) const;
    // The plan in use becomes `plan`.
    void adopter_plan(const sorting::SortingPlan& plan);
    void lister_postes();
    void prendre_postes(const fs::path& dossier, std::vector<PresencePoste> postes);
    // `f` wrapped to run only while this object lives; what it raises is
    // logged. Made while the object lives, called from the UI queue.
    std::function<void()> garde(std::function<void()> f) const;
    template <class R>
    std::function<void(R)> rappel(std::function<void(R)> f) const {
        std::weak_ptr<bool> vivant = vivant_;
        return [vivant, f = std::move(f)](R r) {
            if (auto v = vivant.lock(); !v || !*v) return;
            try {
                f(std::move(r));
            } catch (...) {
                journaliser();
            }
        };
    }
    static void journaliser();

    ServicesEquipe s_;
    std::unique_ptr<TravailleurEquipe> travailleur_;
    std::shared_ptr<bool> vivant_;

    std::optional<TeamPlanRecord> info_;
    std::string etat_;
    std::optional<RevisionStamp> base_;
    std::string erreur_;
    std::optional<TeamPlanRecord> conflit_;
    bool deverrouille_ = false;
    std::optional<std::chrono::steady_clock::time_point> dernier_signal_;

    // Order of the work asked of the worker, and of the last result that
    // changed the record: an older result arriving later is dropped.
    std::uint64_t ticket_ = 0;
    std::uint64_t applique_ = 0;
    bool lecture_en_cours_ = false;
    // A read asked for while one was under way.
    bool relire_ = false;
    bool signal_en_cours_ = false;
    bool listage_en_cours_ = false;
    // A listing asked for while one was under way.
    bool relister_ = false;
    std::vector<PresencePoste> postes_;
};

// Longest station or user name shown, in characters: what other stations
// wrote in the shared folder is no bound of its own.
inline constexpr std::size_t NOM_AFFICHE_MAX = 80;

// `texte` cut to `max` characters (code points) with "…" when longer.
std::string nom_affiche(const std::string& texte, std::size_t max = NOM_AFFICHE_MAX);

// `{poste}` and `{date}` of `t` replaced in one pass, so that a station
// name holding "{date}" stays as it was written.
std::string remplacer_poste_date(const std::string& t, const std::string& poste, const std::string& date);

}  // namespace quenza::team
