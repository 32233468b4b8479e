#pragma once

// The error log: "erreurs.log" in the logs folder, records of level ERROR and
// above, "YYYY-MM-DD HH:MM:SS,mmm | LEVEL | message", UTF-8, rotated when a
// record would bring the file to the size limit, with three backups. Safe to
// call from any thread; a log that cannot be opened drops its records.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quenza {

constexpr std::uint64_t ERROR_LOG_MAX_BYTES = 2'097'152;
constexpr int ERROR_LOG_BACKUPS = 3;

enum class LogLevel { Debug, Info, Warning, Error, Critical };

// Opens (or re-opens) the log at a file; false when it cannot be opened, in
// which case records are dropped.
bool init_error_log(const std::filesystem::path& file, std::uint64_t max_bytes = ERROR_LOG_MAX_BYTES,
                    int backups = ERROR_LOG_BACKUPS);
// Closes the log; later records are dropped.
void close_error_log();
std::filesystem::path error_log_path();

// Records below ERROR are ignored, as the log's level says. Whatever the
// message holds (a raw path, an exception's text), the record keeps to its
// line: every control character in it, a line feed included, and every
// byte that is not UTF-8 is written "\xNN"; only the name marks below stay.
void log_message(LogLevel level, const std::string& message);
// A record of several lines: `message`, then each line of `suite` below it
// (a trace), each escaped as a message is.
void log_message(LogLevel level, const std::string& message, const std::vector<std::string>& suite);
inline void log_error(const std::string& message) { log_message(LogLevel::Error, message); }
// An error record followed by the text of the exception being handled.
void log_exception(const std::string& message);

// A file or folder name, or a path, as a record carries it: between
// LOG_NAME_OPEN and LOG_NAME_CLOSE, so that an incident report can replace
// the whole name whatever it looks like. Inside, the two marks, every other
// control character and bytes that are not UTF-8 are written "\xNN": a name
// cannot close its span early, open another or cut the record's line.
// Used only where the text goes into the error log or the session record,
// never in a text shown to the user.
constexpr char LOG_NAME_OPEN = '\x0e';
constexpr char LOG_NAME_CLOSE = '\x0f';
std::string log_name(std::string_view name);
inline std::string log_name(const std::string& name) { return log_name(std::string_view(name)); }
inline std::string log_name(const char* name) { return log_name(std::string_view(name)); }
std::string log_name(const std::filesystem::path& name);
// An exception's text for a record: a filesystem error's paths marked.
std::string exception_text(const std::exception& e);

}  // namespace quenza
