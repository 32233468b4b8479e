#pragma once

// The settings file of both automatic-sorting engines and the team block,
// "entreprise.json": each engine's block and the station's choice between
// one computer and a team. One record in memory, changed in place and saved
// whole; the file is never patched.
//
// Reading cleans what it takes: unknown blocks and keys are dropped, flags
// become booleans by their truth, folder paths that are not texts read as
// empty, and the few values with a fixed set of choices fall back to their
// default. A file that cannot be read is moved aside before anything else
// happens, so that the next save never silently replaces what the user had.

#include "platform/json.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenza::autosort {

// Waits a new file must stay unchanged before an engine files it.
inline constexpr int DELAIS_AUTORISES[] = {30, 60, 300};
inline constexpr int DELAI_DEFAUT = 30;
// Watched folders an engine keeps at most.
inline constexpr std::size_t MAX_DOSSIERS_SURVEILLES = 20;

// One automatic-sorting engine's block: "auto" for the enterprise engine,
// "auto_perso" for the personal one, which sees its block as "auto".
struct AutoSortSettings {
    bool actif = false;
    // Full paths in the order they were added; at most 20 non-empty texts.
    std::vector<std::string> dossiers;
    // Destination root; empty while none is chosen.
    std::string destination;
    // Seconds; one of DELAIS_AUTORISES.
    int delai = DELAI_DEFAUT;
    bool notifications = true;
    // The program starts with the session.
    bool demarrage = false;

    bool operator==(const AutoSortSettings&) const = default;
    // Keys in file order: actif, dossiers, destination, delai,
    // notifications, demarrage.
    Json to_json() const;
};

// Team sharing and the mode picked on the Enterprise page.
struct TeamSettings {
    // "poste": the station's own plan; "equipe": the team plan.
    std::string mode = "poste";
    // The shared team folder; empty: none.
    std::string dossier_commun;
    // "" (not chosen yet), "solo" or "equipe".
    std::string choix;

    bool operator==(const TeamSettings&) const = default;
    // Keys in file order: mode, dossier_commun, choix.
    Json to_json() const;
};

// The whole file: both engines' blocks and the team block.
struct AutoTeamSettings {
    AutoSortSettings auto_;      // "auto"
    AutoSortSettings auto_perso;  // "auto_perso"
    TeamSettings equipe;          // "equipe"

    bool operator==(const AutoTeamSettings&) const = default;
    // {"auto", "auto_perso", "equipe"} in that order.
    Json to_json() const;
};

// A fresh record of defaults: both engines off, no folder, 30 s, mode
// "poste", no shared folder, no choice.
AutoTeamSettings reglages_defaut();

// The record a stored document gives over the defaults: each known key of
// each known block taken, then cleaned. Anything that is not an object
// (the document or a block) gives defaults. Never fails.
AutoTeamSettings reglages_depuis_json(const Json& document);

// What reading the file met.
enum class IssueLecture {
    Absent,     // nothing at the path: defaults
    Lu,         // read; values cleaned
    Endommage,  // there but unreadable: defaults, file moved aside
};

struct ChargementReglages {
    AutoTeamSettings config;
    IssueLecture issue = IssueLecture::Absent;
    // Why the file could not be read; empty otherwise.
    std::string erreur;
    // Where the unreadable file now is; empty when it could not be moved
    // (then it is still at its place and must not be written over).
    std::filesystem::path mis_de_cote;
};

// Reads `fichier` over the defaults. A leading byte-order mark is skipped.
// An unreadable file (a read error, invalid UTF-8, malformed JSON) is
// renamed beside itself as "<name>.endommage-<YYYYMMDD-HHMMSS>" (never over
// another file) and one error line is logged. Something that is not a file
// (a folder) is logged and left where it is. A document that is valid JSON
// but not an object gives defaults without a log line. Writes nothing;
// never throws.
ChargementReglages charger_reglages(const std::filesystem::path& fichier);

// Moves an unreadable settings file out of the way under the name above;
// the new path, or empty when it could not be moved.
std::filesystem::path mettre_de_cote(const std::filesystem::path& fichier);

// Writes the whole record atomically (2-space indent, UTF-8 as is, keys in
// record order). False when it could not be written, the old file then
// intact; never throws, a data folder that cannot be made included.
bool sauver_reglages(const std::filesystem::path& fichier, const AutoTeamSettings& config);

// Which engine's block of the file an engine keeps.
enum class BlocMoteur {
    Entreprise,   // "auto"
    Particulier,  // "auto_perso"
};

// Where an engine keeps its block. UI thread.
class EcritureReglages {
public:
    virtual ~EcritureReglages() = default;
    // The engine's block as it now stands, written with the next save.
    virtual void garder_bloc(BlocMoteur bloc, const AutoSortSettings& reglages) = 0;
    // The same, then the whole file written. False when it was not: the
    // block stays in memory and goes to disk with the next good save.
    virtual bool enregistrer_bloc(BlocMoteur bloc, const AutoSortSettings& reglages) = 0;
};

// The one writer of the settings file, shared by both engines and the
// workspace: each engine hands it its block, the team block is kept in the
// record by the workspace, and every save writes the whole record. An
// unreadable file met at a load is remembered: while it could not be set
// aside it is never written over.
class AutoTeamSettingsFile final : public EcritureReglages {
public:
    // `record`: the program's record, which must outlive the writer.
    AutoTeamSettingsFile(std::filesystem::path fichier, AutoTeamSettings& record);

    // The file read over the defaults (see charger_reglages); the first
    // unreadable one is remembered. The record is left as it is.
    AutoTeamSettings charger();
    // Writes the record whole. A failure is logged, then told through
    // `sur_echec`.
    bool enregistrer();

    void garder_bloc(BlocMoteur bloc, const AutoSortSettings& reglages) override;
    bool enregistrer_bloc(BlocMoteur bloc, const AutoSortSettings& reglages) override;

    void set_sur_echec(std::function<void()> f) { sur_echec_ = std::move(f); }
    // The unreadable file met at a load, where it now is (or still is).
    const std::optional<ChargementReglages>& endommage() const { return endommage_; }
    const std::filesystem::path& fichier() const { return fichier_; }

private:
    std::filesystem::path fichier_;
    AutoTeamSettings& record_;
    std::optional<ChargementReglages> endommage_;
    std::function<void()> sur_echec_;
};

}  // namespace quenza::autosort
