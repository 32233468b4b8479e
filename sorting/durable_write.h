#pragma once

// Replacing a data file so that a crash or power cut leaves either the old
// content or the new one, never a half-written file: the bytes go to a
// temporary beside the target, are forced to the device, the temporary is
// renamed over the target, and the folder is synced so the rename itself
// survives. Meant for the program's own data files, which are replaced on
// purpose; a user's file is never written this way.

#include "platform/result.h"
#include "platform/sort_date.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

namespace quenza::sorting {

namespace fs = std::filesystem;

// The writer's temporaries are named "<target>.<pid>.<16 hex digits>.tmp":
// the random part makes the name impossible to guess, so in a folder that
// others can write nobody can plant a link there beforehand; the target's
// name and the process id keep it recognisable as this writer's own, so that
// a leftover of a process that is gone can be found and removed later.
// Each call gives a fresh name.
fs::path writer_temp_path(const fs::path& target);

// What a writer's temporary name says: the target it was for and the
// process that made it; nullopt for any other name.
struct WriterTemp {
    fs::path target;
    long long pid = 0;
};
std::optional<WriterTemp> parse_writer_temp(const fs::path& temp);

// Writes `bytes` to a fresh temporary beside `target` (created with
// O_CREAT|O_EXCL|O_NOFOLLOW: never an existing file, never through a link;
// a name taken meanwhile is retried with another), flushes and fsyncs it,
// renames it over `target` (replacing it) and fsyncs the folder. A target
// that is a symbolic link (errc::too_many_symbolic_link_levels) or not a
// regular file (errc::is_a_directory for a folder, errc::invalid_argument
// otherwise) is refused before anything is written: the writer replaces
// files, never what a link points at. On any failure the temporary is
// removed and the target left as it was; the error is returned. The folder
// sync after the rename is best effort: the new content is in place either
// way.
//
// With NoReplace the target must not exist at all: errc::file_exists when
// anything stands at its name, even when it appears just before the rename
// (the rename itself refuses to replace); used to publish a new file under
// a free name.
enum class DurableWriteMode { Replace, NoReplace };
std::error_code write_file_durably(const fs::path& target, std::string_view bytes,
                                   DurableWriteMode mode = DurableWriteMode::Replace);

// The same with the bytes produced while the file is written: `produce` is
// handed a function that appends bytes to the temporary and returns its
// error; an error `produce` returns fails the write like a write error.
using DurableWriteSink = std::function<std::error_code(std::string_view bytes)>;
std::error_code write_file_durably(const fs::path& target,
                                   const std::function<std::error_code(const DurableWriteSink& sink)>& produce,
                                   DurableWriteMode mode = DurableWriteMode::Replace);

// Moves a damaged data file out of the way, beside itself, so that the next
// save cannot replace what the user had: "<name>.endommage-YYYYMMDD-HHMMSS"
// from `when` (local time), then "-2", "-3"... when that name is taken;
// never over another file (no-replace rename). Only a regular file is
// moved: a folder or a link at the path is left where it is (a save then
// fails against it). The new path, or a failure with the reason; the caller
// tells the user once.
Result<fs::path> move_aside_damaged(const fs::path& file, const SortDate& when);
Result<fs::path> move_aside_damaged(const fs::path& file);

// fsync of a folder, so that a rename or creation inside it is durable.
// File systems that cannot sync a folder count as success.
std::error_code sync_folder(const fs::path& folder);
// The same for a folder open as `fd`.
std::error_code sync_folder_fd(int fd);

// Fault seam for tests: the hook may return an error for a step, which then
// fails as if the OS had reported it. It sees each temporary name before the
// writer opens it (Open), so a test can plant something there first. Off unless a ScopedDurableWriteFault
// is alive.
enum class DurableWriteStep { Open, Write, Sync, Rename };
using DurableWriteFault = std::function<std::error_code(DurableWriteStep step, const fs::path& temp)>;

class ScopedDurableWriteFault {
public:
    explicit ScopedDurableWriteFault(DurableWriteFault fault);
    ~ScopedDurableWriteFault();
    ScopedDurableWriteFault(const ScopedDurableWriteFault&) = delete;
    ScopedDurableWriteFault& operator=(const ScopedDurableWriteFault&) = delete;

private:
    DurableWriteFault fault_;
};

}  // namespace quenza::sorting
