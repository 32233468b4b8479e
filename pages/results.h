#pragma once

// What the end of a simulation or a sort shows, as data: the files grouped by
// destination folder, the files left where they were, the summary's
// headings, counters and breakdown, the full list as text and its export to
// the reports folder. Nothing here needs a window.

#include "operations/operation_result.h"
#include "platform/result.h"
#include "platform/sort_date.h"
#include "texts/language.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenza::pages {

namespace fs = std::filesystem;

struct SortResultFile {
    std::string src;
    // None in a simulation; an empty text counts as none.
    std::optional<std::string> final_path;
    bool operator==(const SortResultFile&) const = default;
};

struct SortResultGroup {
    std::string label;
    std::vector<SortResultFile> fichiers;
    bool operator==(const SortResultGroup&) const = default;
};

struct UnprocessedFile {
    std::string path;
    std::string raison;
    bool operator==(const UnprocessedFile&) const = default;
};

struct ResultatGroupe {
    std::vector<SortResultGroup> groupes;
    std::vector<UnprocessedFile> non_traites;
};

// UTF-8 text of a path, as the lists show it, and back.
std::string texte_chemin(const fs::path& p);
fs::path chemin_texte(std::string_view texte);

// Last component of a path by Windows rules (either separator; a drive or
// share prefix is never part of the name).
std::string nom_fichier(std::string_view chemin);
// The path without its last component and trailing separators; a drive or
// share root, or "/", keeps its separator ("D:\a.txt" -> "D:\").
std::string dossier_parent(std::string_view chemin);

// Groups the per-file records by label (the duplicates key becomes
// `nom_doublons`), ordered by lower-cased label with the duplicates group
// last, files by lower-cased display name, both stable. A source recorded
// more than once keeps only its last record, so no file is listed in two
// folders. Unprocessed: every starting file never recorded, in order.
ResultatGroupe _quenza_regrouper_details(const std::optional<operations::SortResultDetails>& details,
                                         std::string_view nom_doublons = "Doublons");

// The breakdown as shown: the duplicates count moved to the language's
// label (added to a real folder of that name rather than replacing it).
std::vector<std::pair<std::string, std::int64_t>> repartition_affichage(const operations::Repartition& repartition,
                                                                        std::string_view nom_doublons);

// ---- the summary window, as data

inline constexpr const char* COULEUR_DOUBLONS_PRESENTS = "#EF4444";
inline constexpr const char* COULEUR_DOUBLONS_AUCUN = "#86D19D";

struct ResumeEntree {
    std::int64_t fichiers_valides = 0;
    std::int64_t doublons = 0;
    // The breakdown as shown (repartition_affichage).
    std::vector<std::pair<std::string, std::int64_t>> repartition;
    texts::Language lang;
    bool is_simulation = true;
    std::int64_t erreurs = 0;
    std::vector<SortResultGroup> groupes;
    std::vector<UnprocessedFile> non_traites;
};

struct ResumeModele {
    std::string titre_fenetre;
    std::string titre;
    std::string sous_titre;
    std::string texte_fichiers;  // the count, plain decimal
    std::string legende_fichiers;
    std::string texte_doublons;
    std::string couleur_doublons;
    std::string legende_doublons;
    // The warning block: shown when anything was left unprocessed.
    bool avertissement = false;
    std::string titre_avertissement;
    std::string corps_avertissement;
    // The first three unprocessed files and the overflow line; empty when
    // there is none.
    std::string apercu;
    std::string indice;
    // Sorted by label in character-code order.
    std::vector<std::pair<std::string, std::int64_t>> lignes;
    std::string texte_vide;
    std::string unite;
    bool bouton_liste = false;
    std::string texte_bouton_liste;
    std::string texte_fermer;
};

// Files counted as not processed: the worker's failures, or the starting
// files never recorded when there are more of those.
std::int64_t nombre_non_traites(const ResumeEntree& e);

ResumeModele modele_resume(const ResumeEntree& e);

// 640 with unprocessed files, else 560, kept within [420, screen - 120].
int hauteur_resume(bool avec_non_traites, std::optional<std::int64_t> hauteur_ecran);

// ---- the full list and its export

// The list text at `maintenant` (title line time), every line ended by a
// line feed.
std::string _texte_liste(texts::Language lang, bool is_simulation, const std::vector<SortResultGroup>& groupes,
                         const std::vector<UnprocessedFile>& non_traites, const SortDate& maintenant);

// "tri_" or "simulation_" + "%Y-%m-%d_%H-%M-%S" + ".txt".
std::string nom_export(bool is_simulation, const SortDate& maintenant);

// The bytes of the file: byte-order mark, every line feed as CR LF.
std::string contenu_export(std::string_view texte);

// Writes the list into `dossier` (created with its parents) under
// nom_export; when that name is taken (another export of the same second)
// a "-2", "-3"... suffix is added: an export never replaces a file. The
// file appears whole or not at all. Returns its path, or the system's
// description of the failure.
Result<fs::path> exporter_liste(const fs::path& dossier, bool is_simulation, std::string_view texte,
                                const SortDate& maintenant);

// The list window's title line: "v31_files_title  ·  N unit".
std::string titre_liste_fichiers(texts::Language lang, const std::vector<SortResultGroup>& groupes);

}  // namespace quenza::pages
