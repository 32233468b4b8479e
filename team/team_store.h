#pragma once

// The files of a team folder: reading and saving the shared plan, the
// presence file of each station, and the station's local cache of the
// shared plan. Everything here is a free function over explicit folders,
// the station's identity and a clock, with no state: the team's state in
// the program lives on the UI thread (session_equipe.h), and these run on the
// team worker thread, so a slow or dead share never holds up the window.
//
//   <shared folder>/QUENZA_Equipe/plan_equipe.json    the plan, by revision
//   <shared folder>/QUENZA_Equipe/plan_equipe.lock    held while one saves
//   <shared folder>/QUENZA_Equipe/versions/           every replaced plan
//   <shared folder>/QUENZA_Equipe/postes/<id>.json    one per station

#include "team/team_files.h"
#include "team/team_record.h"
#include "platform/json.h"
#include "sorting/plan_model.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::team {

namespace fs = std::filesystem;

// Why a save was refused, as the user is told (texts of the Enterprise
// table): the share out of reach, refused to this account, another save
// under way, a team already there, a newer plan than the one edited, a plan
// file that is there but cannot be read, something other than a folder
// where one of the team's folders belongs, any other failure to write.
inline constexpr std::string_view ERR_HORS_LIGNE = "hors_ligne";
inline constexpr std::string_view ERR_LECTURE_SEULE = "lecture_seule";
inline constexpr std::string_view ERR_OCCUPE = "occupe";
inline constexpr std::string_view ERR_EXISTE = "existe";
inline constexpr std::string_view ERR_CONFLIT = "conflit";
inline constexpr std::string_view ERR_ILLISIBLE = "illisible";
inline constexpr std::string_view ERR_OBSTACLE = "obstacle";
inline constexpr std::string_view ERR_ECRITURE = "ecriture";

// One presence listing: names of "postes" looked at, files of stations
// not known to be real read, files of known ones read, records kept; and
// of the plan's history, the version copies' names looked at and the
// newest copies read for their authors.
inline constexpr std::size_t POSTES_NOMS_MAX_EXAMINES = 100000;
inline constexpr std::size_t POSTES_MAX_EXAMINES = 1000;
inline constexpr std::size_t POSTES_CONNUS_MAX = 100;
inline constexpr std::size_t POSTES_MAX = 50;
inline constexpr std::size_t VERSIONS_MAX_EXAMINEES = 100000;
inline constexpr std::size_t HISTORIQUE_COPIES_LUES = 10;
inline constexpr std::size_t ID_POSTE_MAX = 80;

// Who this station is, as the system reports it.
struct IdentitePoste {
    // The computer's network name; empty when the system gives none.
    std::string ordinateur;
    // The variables USERNAME and USER (empty when unset).
    std::string username;
    std::string user;

    // This machine and this process's environment.
    static IdentitePoste systeme();
    // The computer's name, "PC" when it has none.
    std::string poste() const;
    // The author of a save: the computer, then " (USERNAME)" when set.
    std::string modifie_par() const;
};

// Every code point outside A-Z, a-z, 0-9, ".", "_", "-" replaced by one
// "_" (a byte that is not UTF-8 counts as one), then the first 80.
std::string nettoyer_nom_poste(std::string_view texte);
// computer "_" user (USERNAME, else USER), trailing "_" removed, cleaned.
std::string _equipe_id_poste(const IdentitePoste& id);
// The presence file name the Remove button deletes for a record's `poste`
// value: its text form ("None" for null, "PC" for ""), cleaned, + ".json".
// Other stations name the files this way, so the form must not change.
std::string nom_fichier_poste(const Json* poste);

// Wall-clock time for the team files; tests set their own.
using Maintenant = std::function<std::chrono::system_clock::time_point()>;
Maintenant horloge_systeme();
// Local time "YYYY-MM-DDTHH:MM:SS", and "YYYYMMDD-HHMMSS" for file names.
std::string heure_iso_locale(std::chrono::system_clock::time_point t);
std::string heure_compacte_locale(std::chrono::system_clock::time_point t);

// `dossier`/QUENZA_Equipe/`parts`...: only joins, checks nothing.
fs::path _equipe_chemin(const fs::path& dossier, std::initializer_list<std::string_view> parts = {});

// --- reading the shared plan

enum class IssuePlan {
    Lu,
    Absent,     // no plan file (the team folder may be missing too)
    HorsLigne,  // the share could not be reached
    Illisible,  // something is there that gives no plan record
};

struct LecturePlan {
    IssuePlan issue = IssuePlan::Absent;
    std::optional<TeamPlanRecord> record;
    // The bytes read, for a version copy of exactly what was replaced.
    FichierLu fichier;
    // Why, for the error log.
    std::string raison;
};

LecturePlan lire_plan_equipe(const fs::path& dossier);
// The record, or nothing for every kind of failure.
std::optional<TeamPlanRecord> _equipe_lire(const fs::path& dossier);

// --- saving the shared plan

struct DemandeEcriture {
    fs::path dossier;
    sorting::SortingPlan plan = sorting::plan_rangement_vide();
    Json code = nullptr;
    // The version the user started editing; a save over anything else is
    // a conflict. None: no conflict test.
    std::optional<RevisionStamp> base;
    // Only the base's revision number is known (an editor that keeps the
    // number alone): the test compares the number.
    bool base_revision_seule = false;
    // A new team: refused when any plan file is there.
    bool creation = false;
};

struct IssueEcriture {
    bool ok = false;
    // One of the ERR_ codes when refused.
    std::string erreur;
    // What was written, in memory form.
    std::optional<TeamPlanRecord> ecrit;
    // The newer record found, for a conflict.
    std::optional<TeamPlanRecord> conflit;
    // Why, for the error log.
    std::string raison;
};

// One save: the team folder made when missing, the lock taken, the current
// plan read, the creation and conflict tests, a version copy of the bytes
// being replaced (made exclusively under a free name; a copy that cannot be
// made refuses the save, since every version is promised to be kept), the
// new record written at revision + 1 in place of the very file read (a
// plan another station saved meanwhile, its lock broken, is left standing
// and the save is busy), the lock checked to be still this station's own
// after the write, then released.
// A plan file that is there but unreadable is never replaced (ERR_ILLISIBLE).
// `abandon`, when set before the write, ends the save without writing (the
// window stopped waiting for it). Never throws.
IssueEcriture _equipe_ecrire(const DemandeEcriture& demande, const IdentitePoste& id, const Maintenant& maintenant,
                             const std::atomic<bool>* abandon = nullptr);

// --- presence

// {id, poste, utilisateur, vu, plan}: `plan` is the `modifie_le` of the
// record this station holds ("" without one).
Json record_presence(const IdentitePoste& id, const TeamPlanRecord* info, const std::string& vu);
// Writes this station's file postes/<id>.json (the team folder and
// "postes" made when missing; the shared folder itself must exist).
std::error_code ecrire_presence(const fs::path& dossier, const IdentitePoste& id, const Json& record);

// One presence record and the entry of "postes" it was read from.
struct PresencePoste {
    Json record;
    std::string fichier;
};
// The presence records, at most 50, one per station id (the file named
// after the id, else the one seen last): first this station's (`moi`),
// then those of the stations that saved the plan (the authors of the plan
// and of its newest version copies), then the others; within each, newest
// `vu` first, a `vu` ahead of `maintenant` read as now (records without
// come last, equal ones in listing order). The known stations' files are
// looked for by name, so no number of other files hides them. Only regular
// files whose name ends in ".json", never through a link, each at most
// 16 KiB, strict JSON objects; at most 1000 files of other stations are
// read. Nothing for a folder that cannot be listed.
std::vector<PresencePoste> _equipe_postes(const fs::path& dossier, const std::string& moi, const Maintenant& maintenant);
// The same with no station of its own, on the system clock.
std::vector<PresencePoste> _equipe_postes(const fs::path& dossier);
// A name the listing shows and Remove takes: a plain name ending in ".json".
bool nom_presence_valide(std::string_view nom);
// Removes the entry `fichier` of "postes": a plain name of that folder
// ending in ".json", never anything outside it.
std::error_code retirer_presence(const fs::path& dossier, const std::string& fichier);

// --- local cache

std::error_code ecrire_cache(const fs::path& fichier, const TeamPlanRecord& r);
// Nothing when missing, unreadable or not an object.
std::optional<TeamPlanRecord> lire_cache(const fs::path& fichier);

}  // namespace quenza::team
