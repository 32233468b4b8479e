#pragma once

// Replacing a data file so that a crash or power cut leaves either the old
// content or the new one, never a half-written file: the bytes go to a
// temporary beside the target, are forced to the device, the temporary is
// renamed over the target, and the folder is synced so the rename itself
// survives. Meant for the program's own data files, which are replaced on
// purpose; a user's file is never written this way.

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace quenza::sorting {

namespace fs = std::filesystem;

// `target` followed by ".", the decimal process identifier and ".tmp".
fs::path pid_temp_path(const fs::path& target);

// Writes `bytes` to `temp` (created or truncated), flushes and fsyncs it,
// renames it over `target` (replacing it) and fsyncs the folder. On any
// failure before the rename the temporary is removed and the target is left
// as it was; the error is returned. The folder sync after the rename is best
// effort: the new content is in place either way. Two writes with the same
// temporary must not overlap.
std::error_code write_file_durably(const fs::path& target, std::string_view bytes, const fs::path& temp);

// The same with the bytes produced while the file is written: `produce` is
// handed a function that appends bytes to the temporary and returns its
// error; an error `produce` returns fails the write like a write error.
using DurableWriteSink = std::function<std::error_code(std::string_view bytes)>;
std::error_code write_file_durably(const fs::path& target,
                                   const std::function<std::error_code(const DurableWriteSink& sink)>& produce,
                                   const fs::path& temp);

// fsync of a folder, so that a rename or creation inside it is durable.
// File systems that cannot sync a folder count as success.
std::error_code sync_folder(const fs::path& folder);

// Fault seam for tests: the hook may return an error for a step, which then
// fails as if the OS had reported it. Off unless a ScopedDurableWriteFault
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
