/*
 * Writes the display log and turns the exception being handled into text. _diag fills the message,
 * drops an oversized file, then appends one stamped entry; _log_exc sends the same exception lines
 * to the error log instead. Both swallow whatever goes wrong inside them, because they run in
 * places that cannot deal with a second failure. The exception text exists only while a handler is
 * active, so these calls belong inside a catch block.
 */
#include "toolkit/diag.h"

#include "platform/error_log.h"
#include "platform/os.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace quenza::toolkit {

namespace fs = std::filesystem;

fs::path diag_log_path() {
    fs::path dir = platform::log_dir();
    if (dir.empty()) {
        return {};
    }
    return dir / "affichage.log";
}

// Walks fmt once, taking one value per placeholder: "%.1f %%" with 12.34 gives "12.3 %". Too few
// values, values left over, an unknown letter or a lone "%" at the end all throw.
std::string printf_format(std::string_view fmt, const std::vector<Value>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 >= fmt.size()) {
            throw std::invalid_argument("incomplete format");
        }
        if (fmt[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %s, %d, %i, %f, %.Nf
        std::size_t j = i + 1;
        int precision = -1;
        if (fmt[j] == '.') {
            ++j;
            // A point without digits means precision 0, as in printf, so "%.f" of 2.7 gives "3".
            precision = 0;
            while (j < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[j]))) {
                precision = precision * 10 + (fmt[j] - '0');
                ++j;
            }
        }
        if (j >= fmt.size()) {
            throw std::invalid_argument("incomplete format");
        }
        if (next >= args.size()) {
            throw std::invalid_argument("not enough arguments for format string");
        }
        const Value& v = args[next++];
        char conv = fmt[j];
        if (conv == 's') {
            out += v.to_text();
        } else if (conv == 'd' || conv == 'i') {
            // Numbers are cut toward zero, not rounded: 3.9 gives 3 and -3.9 gives -3.
            out += std::to_string(v.is_number() ? static_cast<std::int64_t>(std::trunc(v.to_double())) : v.to_int());
        } else if (conv == 'f') {
            char buf[512];
            // The cap of 100 decimals keeps the result inside the buffer: the largest double has
            // 309 digits before the point, so sign, point and decimals make 411 characters at
            // most.
            std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 6 : std::min(precision, 100), v.to_double());
            out += buf;
        } else {
            throw std::invalid_argument("unsupported format character");
        }
        i = j;
    }
    if (next != args.size()) {
        throw std::invalid_argument("not all arguments converted during string formatting");
    }
    return out;
}

namespace {

std::string demangle(const char* name) {
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence std::free as the deleter. A name it cannot
    // read is returned as it came.
    std::unique_ptr<char, void (*)(void*)> res(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && res ? std::string(res.get()) : std::string(name);
}

std::string local_stamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Line breaks are written as CR LF, as the log is read on Windows.
std::string crlf(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The lines of format_current_exception, the exception's own text last and
// whole, so that the error log can keep each on a line of its own.
std::vector<std::string> current_exception_lines() {
    std::exception_ptr e = std::current_exception();
    if (!e) {
        return {"Aucune exception en cours"};
    }
    std::string tail;
    try {
        // Rethrowing is the way to reach the object behind the exception_ptr. The inner handlers
        // catch it again at once, so nothing leaves this function.
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        tail = demangle(typeid(ex).name()) + ": " + exception_text(ex);
    } catch (...) {
        // A thrown value that is not a std::exception has no message to ask for; its type name
        // alone is recorded.
        const std::type_info* ti = abi::__cxa_current_exception_type();
        tail = (ti ? demangle(ti->name()) : std::string("exception inconnue")) + ": ";
    }
    std::vector<std::string> lines{"Traceback (most recent call last):"};
    // The handler's stack stands in for the raise point, which C++ loses.
    void* buf[32];
    int n = ::backtrace(buf, 32);
    if (n > 0) {
        std::unique_ptr<char*, void (*)(void*)> syms(::backtrace_symbols(buf, n), std::free);
        // Outermost first, without this function's own frame.
        for (int i = n - 1; i >= 1 && syms; --i) {
            lines.push_back(std::string("  ") + syms.get()[i]);
        }
    }
    lines.push_back(std::move(tail));
    return lines;
}

}  // namespace

std::string format_current_exception() {
    std::string out;
    for (const std::string& line : current_exception_lines()) {
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

void _diag(std::string_view fmt, const std::vector<Value>& args, bool exc_info) {
    try {
        fs::path path = diag_log_path();
        if (path.empty()) {
            return;
        }
        // Without values fmt is not parsed, so a ready-made message may contain "%" freely.
        std::string msg = args.empty() ? std::string(fmt) : printf_format(fmt, args);
        if (exc_info) {
            msg += '\n';
            msg += format_current_exception();
        }
        std::error_code ec;
        if (fs::exists(path, ec)) {
            auto size = fs::file_size(path, ec);
            if (!ec && size > DIAG_MAX_BYTES) {
                if (!fs::remove(path, ec) || ec) {
                    // An oversized file that cannot be deleted stays as it is and the entry is
                    // dropped, so the log does not keep growing.
                    return;
                }
            }
        }
        // The folder is the set-up's business: a missing one drops the entry.
        if (!fs::is_directory(path.parent_path(), ec)) {
            return;
        }
        // Qt may report a message from another thread: entries stay whole.
        static std::mutex write_lock;
        std::lock_guard<std::mutex> hold(write_lock);
        // Binary mode matters: crlf has already written each break as CR LF, and text mode on
        // Windows would expand the LF a second time.
        std::ofstream out(path, std::ios::binary | std::ios::app);
        if (!out) {
            return;
        }
        std::string line = local_stamp();
        line += " | ";
        line += msg;
        line += '\n';
        out << crlf(line);
    } catch (...) {
    }
}

void _log_exc() {
    try {
        // The lines are built inside the try, so a failure while describing the exception is
        // swallowed too.
        log_message(LogLevel::Error, "Exception dans un rappel de l'interface :", current_exception_lines());
    } catch (...) {
    }
}

}  // namespace quenza::toolkit
