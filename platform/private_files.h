#pragma once

// The data folder and the logs folder hold what only their user may read:
// full paths in the error log, the history of every sorted file. They are
// created 0700 and the files the program writes there 0600, whatever the
// umask; folders the program writes elsewhere (a team folder) keep the
// modes their users chose.

#include <filesystem>
#include <system_error>

namespace quenza::platform {

// Creates `folder` and its missing parents, each new level 0700. An
// existing `folder` of this user that others may enter is narrowed to 0700;
// a link, a non-folder or another user's folder at its name is left as it
// is. The first error met, or none.
std::error_code create_private_dirs(const std::filesystem::path& folder);

// `path` lies inside the data folder (app_data_dir), compared by its words.
bool in_app_data_dir(const std::filesystem::path& path);

// Narrows the regular file at `file` to 0600, never through a link. The
// error met, or none.
std::error_code make_file_private(const std::filesystem::path& file);

}  // namespace quenza::platform
