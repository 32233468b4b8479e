#pragma once

// Dating every candidate file of an operation once, keeping those of the
// chosen period, oldest first.

#include "sorting/operation_config.h"
#include "sorting/operation_context.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenza::sorting {

// Called on the calling thread with (files handled so far, list length).
using DatingProgress = std::function<void(std::size_t, std::size_t)>;

// From this many files the list is dated by a pool of threads first.
constexpr std::size_t DATING_POOL_MIN_FILES = 200;
// Files handed to a pool thread at a time.
constexpr std::size_t DATING_CHUNK = 32;
// Checkpoint, note and progress come every this many files.
constexpr std::size_t DATING_CHECK_EVERY = 250;

// min(8, max(2, processor count, or 4 when unknown)).
std::size_t dating_pool_size();

// The files of `liste_fichiers` inside the period, oldest first (stable for
// equal dates); nullopt when the running operation was stopped. `config`
// null: the running operation's snapshot, else the live configuration
// (which has no period). `pool_threads` 0 gives the standard pool size; a
// benchmark may pass another count.
std::optional<std::vector<std::filesystem::path>> _trier_fichiers_par_date_ancienne(
    const std::vector<std::filesystem::path>& liste_fichiers, OperationContext& ctx,
    const DatingProgress& progress_callback = {}, const OperationConfig* config = nullptr,
    std::size_t pool_threads = 0);
// The same, taking the list over: its paths move into the result (a stop
// leaves the list as it was), so the files are never held twice.
std::optional<std::vector<std::filesystem::path>> _trier_fichiers_par_date_ancienne(
    std::vector<std::filesystem::path>&& liste_fichiers, OperationContext& ctx,
    const DatingProgress& progress_callback = {}, const OperationConfig* config = nullptr,
    std::size_t pool_threads = 0);

// The same for a list of path texts (as the operation's cache keys them),
// each path made where it is needed: a run that holds one text per file
// never holds a path object per file.
std::optional<std::vector<std::string>> _trier_fichiers_par_date_ancienne(
    std::vector<std::string>&& liste_fichiers, OperationContext& ctx, const DatingProgress& progress_callback = {},
    const OperationConfig* config = nullptr, std::size_t pool_threads = 0);

// Dates, for the running operation, the files of the list it has not dated
// yet, on a pool of threads: each date goes into the operation's cache as
// `_obtenir_date_operation` would put it there, so later rule calls find it.
// Progress as for the ordering, after each file. Returns how many files of
// the list, from its start, were handled: all of them unless the operation
// was stopped. Outside an operation it dates nothing.
std::size_t _dater_fichiers_operation(const std::vector<std::filesystem::path>& liste_fichiers, OperationContext& ctx,
                                      const DatingProgress& progress_callback = {},
                                      const OperationConfig* config = nullptr, std::size_t pool_threads = 0);
std::size_t _dater_fichiers_operation(const std::vector<std::string>& liste_fichiers, OperationContext& ctx,
                                      const DatingProgress& progress_callback = {},
                                      const OperationConfig* config = nullptr, std::size_t pool_threads = 0);

}  // namespace quenza::sorting
