#pragma once

// The date a file is filed by: its year and month folders, whether it lies
// in the chosen period, and its place in the oldest-first order.

#include "platform/sort_date.h"
#include "sorting/operation_config.h"
#include "sorting/operation_context.h"

#include <filesystem>

namespace quenza::sorting {

// The file's modification time (links followed) in local time; the minimum
// date when it cannot be read or converted.
SortDate lecture_modification(const std::filesystem::path& filepath);

// The file's creation time in local time; the minimum date when neither it
// nor the modification time can be read or converted.
SortDate lecture_creation(const std::filesystem::path& filepath, const OperationContext& ctx);

// The real date of a file, read from its content where its format allows.
// The minimum date for a file whose status cannot be read, so a vanished
// file gets the same date whichever rule dates it.
SortDate date_reelle(const std::filesystem::path& filepath);

// The sort date for the configuration given (null: the default rule, not
// the running operation's). No side effect; safe on any thread.
SortDate _calculer_date_tri(const std::filesystem::path& filepath, const OperationConfig* config,
                            const OperationContext& ctx);

// The same of the file read by `fd`, a descriptor held since `filepath`
// named it: the name gives the category and the format, the date is the
// held file's whatever the path holds by now.
SortDate _calculer_date_tri_tenu(const std::filesystem::path& filepath, int fd, const OperationConfig* config,
                                 const OperationContext& ctx);

// The same, noting the file to the operation first; while an operation runs
// each path (exact text) is dated once and kept in the operation's cache.
SortDate _obtenir_date_operation(const std::filesystem::path& filepath, const OperationConfig* config,
                                 OperationContext& ctx);

// The custom per-category rule ("modification", "creation", "metadata").
// `config` null: the running operation's snapshot, else the live one.
SortDate _obtenir_date_tri_business(const std::filesystem::path& filepath, const OperationConfig* config,
                                    const OperationContext& ctx);

}  // namespace quenza::sorting
