#pragma once

// The eligible files of an operation's source folder. The walk never
// follows links, never enters system locations, junctions or never-walked
// folders, passes over hidden and system items (when asked) and online-only
// cloud files (always, recording them), and asks the sorting rules about
// every other file. With a period and a progress bar it walks twice, so the
// bar can move while the candidates are dated: a fast denominator pass, then
// the collect pass, which also gives the exact count.

#include "operations/operation_data.h"
#include "operations/operation_result.h"
#include "operations/operation_state.h"
#include "operations/progress.h"
#include "sorting/operation_config.h"
#include "sorting/protected_paths.h"

#include <filesystem>
#include <vector>

namespace quenza::operations {

namespace fs = std::filesystem;

// True when the walk must not enter this sub-folder.
bool _parcours_ignorer_dossier(const fs::directory_entry& entry, const sorting::OperationConfig& config,
                               const sorting::CheminsProteges& protegees);
// The same with the entry's status, links not followed, already read.
bool _parcours_ignorer_dossier(const fs::directory_entry& entry, const fs::file_status& st,
                               const sorting::OperationConfig& config, const sorting::CheminsProteges& protegees);
// True when the walk passes over this regular file before any rule is
// asked; an online-only file is recorded in `cloud_ignores` first.
bool _parcours_ignorer_fichier(const fs::directory_entry& entry, const sorting::OperationConfig& config,
                               std::set<std::string>& cloud_ignores);
// The same with the entry's status, links not followed, already read.
bool _parcours_ignorer_fichier(const fs::directory_entry& entry, const fs::file_status& st,
                               const sorting::OperationConfig& config, std::set<std::string>& cloud_ignores);

// The eligible files in walk order: a folder's files in listing order, then
// its sub-folders, the one listed last first. Replaces the run's cloud list
// (at the start) and its source sizes (at the end). Files and folders whose
// names are not UTF-8 are left in place, never mangled, and listed in the
// run's data (a hidden file only when hidden files are kept).
// A stop ends the pass under way; later passes then find nothing.
std::vector<fs::path> _enumerer_fichiers_source(const sorting::OperationConfig& config, OperationRun& run,
                                                const ProgressCallback& progress_callback = {});

// The same as the paths' texts: a run that keeps one text per file never
// holds a path object per file.
std::vector<std::string> _enumerer_textes_source(const sorting::OperationConfig& config, OperationRun& run,
                                                 const ProgressCallback& progress_callback = {});

// Adds the last walk's names that are not UTF-8 to a run's result: each
// counted among the files not processed and listed with them, bytes
// escaped; with `journaliser`, each also named in the error log.
void _signaler_noms_invalides(const DonneesOperation& donnees, ResultatOperation& resultat, bool journaliser);

// The same ordered oldest first by the dating pass, unless a stop was asked
// (then the walk's list is returned as it is, undated). A stop during the
// dating pass gives an empty list.
std::vector<fs::path> _charger_fichiers_source(const sorting::OperationConfig& config, OperationRun& run,
                                               const ProgressCallback& progress_callback = {},
                                               const ProgressCallback& date_progress_callback = {});
// The same as the paths' texts.
std::vector<std::string> _charger_textes_source(const sorting::OperationConfig& config, OperationRun& run,
                                                const ProgressCallback& progress_callback = {},
                                                const ProgressCallback& date_progress_callback = {});

// The texts of a list's paths, in its order; each path is let go once its
// text is taken, so the list is never held twice. A run that keeps one
// record per file keeps its text: a path object costs several times that.
std::vector<std::string> textes_chemins(std::vector<fs::path>&& chemins);

}  // namespace quenza::operations
