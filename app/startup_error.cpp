/*
 * Turns a start-up failure into a text file and an error box. The overload without arguments
 * describes the exception being handled and passes that text to the other one, which writes it
 * whole to the logs folder and then shows a box holding only its end. A failed write does not stop
 * the box, and a failed box falls back to standard error.
 */
#include "app/startup_error.h"

#include "platform/os.h"
#include "platform/private_files.h"
#include "sorting/durable_write.h"
#include "sorting/settings.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <system_error>
#include <typeinfo>

namespace quenza::app {

namespace fs = std::filesystem;

namespace {

// __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. "St13runtime_error"
// becomes "std::runtime_error"; a name it cannot decode comes back unchanged.
std::string demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// The last `n` code points of a UTF-8 text.
std::string last_code_points(const std::string& text, std::size_t n) {
    std::size_t count = 0;
    std::size_t pos = text.size();
    // With "aé" (bytes 61 C3 A9) and n = 1, pos goes from 3 to 2, steps back over A9 to 1, and the
    // result is "é", not half a character.
    while (pos > 0 && count < n) {
        --pos;
        // A continuation byte belongs to the code point that starts before it.
        while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
            --pos;
        }
        ++count;
    }
    return text.substr(pos);
}

}  // namespace

std::string trace_exception_courante() {
    std::exception_ptr current = std::current_exception();
    if (!current) {
        return {};
    }
    const std::type_info* type = abi::__cxa_current_exception_type();
    const std::string type_name = type ? demangle(type->name()) : std::string("exception inconnue");
    // An exception_ptr gives no direct access to its object, so it is thrown again to reach
    // what(). A thrown int, say, has no what() and yields its type name alone.
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return type_name + ": " + e.what();
    } catch (...) {
        return type_name;
    }
}

std::string texte_demarrage(const SortDate& quand, const std::string& detail) {
    return "QUENZA " + std::string(APP_VERSION) + " - " + quand.isoformat('T') + "\n\n" + detail;
}

std::string message_erreur_demarrage(const std::string& detail, const std::string& chemin) {
    std::string message = "QUENZA n'a pas pu démarrer.\n\nMerci d'envoyer une capture de ce message à " +
                          std::string(QUENZA_SUPPORT_EMAIL) + ".\n\n" +
                          last_code_points(detail, STARTUP_ERROR_TRACE_CHARS);
    if (!chemin.empty()) {
        message += "\n\nFichier : " + chemin;
    }
    return message;
}

void _quenza_erreur_demarrage(const std::string& detail) {
    std::string chemin;
    try {
        const fs::path dossier = LOG_DIR();
        // An error is tolerated when the folder is there anyway. Otherwise the throw skips the
        // write and leaves chemin empty, so the box names no file.
        if (const std::error_code ec = platform::create_private_dirs(dossier); ec && !fs::is_directory(dossier)) {
            throw fs::filesystem_error("le dossier des journaux n'a pas pu être créé", dossier, ec);
        }
        const fs::path fichier = dossier / std::string(DEMARRAGE_FILE_NAME);
        // The path is named even when the write below fails.
        chemin = fichier.string();
        // The trace names the user's files: this user's alone.
        if (!sorting::write_file_durably(fichier, texte_demarrage(SortDate::now(), detail))) {
            (void)platform::make_file_private(fichier);
        }
    } catch (...) {
    }
    const std::string message = message_erreur_demarrage(detail, chemin);
    try {
        platform::show_error_box(STARTUP_ERROR_TITLE, message);
    } catch (...) {
        std::cerr << message << std::endl;
    }
}

// Call it from inside a catch block; elsewhere the trace is empty and the report carries no
// detail.
void _quenza_erreur_demarrage() { _quenza_erreur_demarrage(trace_exception_courante()); }

}  // namespace quenza::app
