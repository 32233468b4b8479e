/*
 * Keeps one log file for the whole process behind a mutex. A record is built and escaped in full
 * before the lock is taken; the size test, a possible rotation and the write then happen under
 * that one lock, so records of two threads never mix. init_error_log sets the path and limits and
 * opens the file. Records are dropped before that, after close_error_log, and after an opening
 * that failed. The helpers ending in _locked expect their caller to hold the mutex.
 */
#include "platform/error_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace quenza {

namespace fs = std::filesystem;

namespace {

struct ErrorLog {
    std::mutex mutex;
    fs::path file;
    std::ofstream out;
    // Bytes in the current file, counted here so that no record has to ask the file system for the
    // size.
    std::uint64_t size = 0;
    std::uint64_t max_bytes = ERROR_LOG_MAX_BYTES;
    int backups = ERROR_LOG_BACKUPS;
    // Kept apart from the stream's own state: a failed write leaves the log open, and the next
    // record tries again.
    bool open = false;
};

ErrorLog& the_log() {
    // Built at the first call, which C++ makes safe when several threads arrive together.
    static ErrorLog log;
    return log;
}

std::string timestamp_now() {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    // The form that fills the caller's struct: records are stamped outside the lock, and
    // localtime's shared buffer could be overwritten by another thread.
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d,%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

const char* level_name(LogLevel l) {
    switch (l) {
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Warning:
            return "WARNING";
        case LogLevel::Error:
            return "ERROR";
        case LogLevel::Critical:
            return "CRITICAL";
    }
    return "ERROR";
}

// Length of the well-formed UTF-8 sequence at `i`, 0 when there is none.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n = 0;
    // Range of the second byte. Four lead bytes narrow it: E0 and F0 to refuse overlong forms, ED
    // to refuse surrogates, F4 to refuse values past U+10FFFF. So E0 80 80 fails, as 0x80 is below
    // 0xA0.
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (c < 0x80) return 1;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) min2 = 0xA0;
        if (c == 0xED) max2 = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) min2 = 0x90;
        if (c == 0xF4) max2 = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as none. This has to come before the
    // reads of b(i + 1) and beyond.
    if (i + n > s.size()) return 0;
    if (b(i + 1) < min2 || b(i + 1) > max2) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    }
    return n;
}

// Appends `text` with every control character (the name marks too unless
// `keep_marks`) and every byte that is not UTF-8 written "\xNN".
void escape_into(std::string& out, std::string_view text, bool keep_marks) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = utf8_length(text, i);
        const bool mark = c == static_cast<unsigned char>(LOG_NAME_OPEN) || c == static_cast<unsigned char>(LOG_NAME_CLOSE);
        if (n == 0 || ((c < 0x20 || c == 0x7F) && !(keep_marks && mark))) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
            // Just one byte is passed over, so whatever follows a bad byte is judged afresh: FF 41
            // becomes "\xff" followed by "A".
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
}

// The log holds full paths of the user's files: readable by this user
// only, also when an older one was made wider.
void make_private(const fs::path& file) {
    // Creating the file here gives it mode 0600 from the start; created by the stream, it would
    // get the wider default mode less the umask.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st {};
    // Reached with another mode when the file already existed, since open applies its mode
    // argument only to a file it creates.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) != 0600) (void)::fchmod(fd, 0600);
    ::close(fd);
}

bool open_locked(ErrorLog& log) {
    log.out.close();
    // Closing a stream that holds no file sets its fail bit, as happens on the first opening; the
    // state is reset before the new attempt.
    log.out.clear();
    make_private(log.file);
    log.out.open(log.file, std::ios::binary | std::ios::app);
    log.open = static_cast<bool>(log.out);
    std::error_code ec;
    // The file is opened for appending, so what it already holds counts toward the limit.
    auto s = fs::file_size(log.file, ec);
    log.size = ec ? 0 : s;
    return log.open;
}

// file -> file.1 -> ... -> file.N; the oldest is dropped.
void rotate_locked(ErrorLog& log) {
    log.out.close();
    std::error_code ec;
    if (log.backups > 0) {
        auto name = [&](int i) { return fs::path(log.file.string() + "." + std::to_string(i)); };
        fs::remove(name(log.backups), ec);
        // Goes from the highest number down so that each target name is already free. With 3
        // backups: .3 is removed, .2 becomes .3, .1 becomes .2, then the file itself becomes .1.
        for (int i = log.backups - 1; i >= 1; --i) {
            if (fs::exists(name(i), ec)) {
                fs::rename(name(i), name(i + 1), ec);
            }
        }
        fs::rename(log.file, name(1), ec);
    } else {
        // With no backups the full file is simply deleted.
        fs::remove(log.file, ec);
    }
    // Reads the size again. If the rename failed, the old file is still there, its size is still
    // large, and the next record tries to rotate once more.
    open_locked(log);
}

}  // namespace

bool init_error_log(const fs::path& file, std::uint64_t max_bytes, int backups) {
    ErrorLog& log = the_log();
    std::lock_guard lock(log.mutex);
    log.file = file;
    log.max_bytes = max_bytes;
    log.backups = backups;
    // May be called again with another path: the file in use is closed first.
    return open_locked(log);
}

void close_error_log() {
    ErrorLog& log = the_log();
    std::lock_guard lock(log.mutex);
    log.out.close();
    log.open = false;
}

fs::path error_log_path() {
    ErrorLog& log = the_log();
    std::lock_guard lock(log.mutex);
    return log.file;
}

void log_message(LogLevel level, const std::string& message) { log_message(level, message, {}); }

void log_message(LogLevel level, const std::string& message, const std::vector<std::string>& suite) {
    if (level < LogLevel::Error) {
        return;
    }
    ErrorLog& log = the_log();
    std::string record = timestamp_now();
    record.append(" | ").append(level_name(level)).append(" | ");
    escape_into(record, message, true);
    for (const std::string& ligne : suite) {
        // Added after escaping, so the real line feeds in a record are just those placed here and
        // the one that ends it.
        record += '\n';
        escape_into(record, ligne, true);
    }
    record += '\n';
    std::lock_guard lock(log.mutex);
    if (!log.open) {
        return;
    }
    // A limit of 0 turns rotation off. With a limit of 100 and 90 bytes in the file, a record of
    // 10 rotates, as 100 >= 100. A record longer than the limit itself is still written whole,
    // after a rotation.
    if (log.max_bytes > 0 && log.size + record.size() >= log.max_bytes) {
        rotate_locked(log);
        if (!log.open) {
            return;
        }
    }
    log.out.write(record.data(), static_cast<std::streamsize>(record.size()));
    // Hands each record to the system at once, so that it outlives a crash of the program, and
    // brings a write error into the stream state tested next.
    log.out.flush();
    if (log.out) {
        log.size += record.size();
    } else {
        // Without this the stream would refuse every later write.
        log.out.clear();
    }
}

void log_exception(const std::string& message) {
    std::vector<std::string> suite;
    // Null outside a catch block; the record then holds the message alone.
    if (auto e = std::current_exception()) {
        try {
            // Throwing it again is how the exception's type is reached from the pointer.
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            suite.push_back(std::string("Traceback: ") + typeid(ex).name() + ": " + exception_text(ex));
        } catch (...) {
            suite.push_back("Traceback: unknown exception");
        }
    }
    log_message(LogLevel::Error, message, suite);
}


std::string log_name(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += LOG_NAME_OPEN;
    escape_into(out, name, false);
    out += LOG_NAME_CLOSE;
    return out;
}

std::string log_name(const fs::path& name) { return log_name(std::string_view(name.native())); }

std::string exception_text(const std::exception& e) {
    std::string texte = e.what();
    if (const auto* fe = dynamic_cast<const fs::filesystem_error*>(&e)) {
        // The paths stand last, each in brackets.
        std::size_t depuis = 0;
        for (const fs::path* p : {&fe->path1(), &fe->path2()}) {
            // A filesystem error built with one path or none returns empty ones for the rest.
            if (p->empty()) continue;
            const std::string brut = "[" + p->native() + "]";
            const std::size_t at = texte.find(brut, depuis);
            if (at == std::string::npos) continue;
            const std::string marque = "[" + log_name(*p) + "]";
            texte.replace(at, brut.size(), marque);
            // The search resumes after the marked name, so when both paths are equal the second
            // gets its own marks instead of the first being found twice.
            depuis = at + marque.size();
        }
    }
    return texte;
}

}  // namespace quenza
