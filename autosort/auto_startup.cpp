/*
 * Keeps an XDG autostart entry on disk in step with two flags: either one writes it, neither
 * removes it. The entry's text is built in layers, from the escaped program path to the Exec value
 * to the whole file. That text is ready before the disk is touched, so an unusable program path
 * leaves an existing entry as it was. Nothing is remembered between calls.
 */
#include "autosort/auto_startup.h"

#include "platform/error_log.h"
#include "platform/numeric.h"
#include "platform/os.h"
#include "sorting/durable_write.h"

#include <cstdlib>
#include <system_error>

namespace quenza::autosort {

namespace {

// Inside a quoted argument the entry format reserves `"`, `` ` ``, `$` and
// `\`; `%` starts a field code. The value is then a string of the key
// file, whose own escapes are applied on top, so a backslash written in
// the quoted argument is doubled once more.
std::string echapper_argument(const std::string& chemin) {
    std::string quote;
    for (char c : chemin) {
        switch (c) {
            case '"':
            case '`':
            case '$':
            case '\\':
                // For a path /a$b this pass gives /a\$b and the second one "/a\\$b"; a single
                // backslash in the path ends up as four.
                quote += '\\';
                quote += c;
                break;
            case '%':
                quote += "%%";
                break;
            default:
                quote += c;
        }
    }
    std::string valeur;
    // The enclosing quotes join only after the first pass, which would have escaped them; this
    // pass leaves quotes alone.
    for (char c : "\"" + quote + "\"") {
        switch (c) {
            case '\\':
                valeur += "\\\\";
                break;
            case '\n':
                // Key files are read line by line, so a raw newline in the path would cut the Exec
                // value short.
                valeur += "\\n";
                break;
            case '\t':
                valeur += "\\t";
                break;
            case '\r':
                valeur += "\\r";
                break;
            default:
                valeur += c;
        }
    }
    return valeur;
}

}  // namespace

fs::path chemin_entree_demarrage() {
    fs::path base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x && fs::path(x).is_absolute()) {
        base = x;
    } else {
        base = platform::home_dir() / ".config";
    }
    return base / "autostart" / "quenza.desktop";
}

std::optional<std::string> ligne_exec(const fs::path& programme) {
    const std::string p = programme.string();
    // An empty path is refused too, as it would give an Exec line with no program.
    if (p.empty() || !is_valid_utf8(p)) {
        return std::nullopt;
    }
    return echapper_argument(p) + " --arriere-plan";
}

std::optional<std::string> contenu_entree_demarrage(const fs::path& programme) {
    const auto exec = ligne_exec(programme);
    if (!exec) {
        return std::nullopt;
    }
    return "[Desktop Entry]\nType=Application\nName=QUENZA\nExec=" + *exec + "\n";
}

Status _auto_demarrage_windows(bool demarrage_entreprise, bool demarrage_particulier, const fs::path& programme) {
    const bool voulu = demarrage_entreprise || demarrage_particulier;
    const fs::path entree = chemin_entree_demarrage();
    auto echec = [&](const std::string& message) {
        log_error("Démarrage avec la session : " + log_name(entree) + " : " + message);
        return Status::failure(message);
    };
    std::error_code ec;
    if (!voulu) {
        // remove() also returns false, with ec clear, when no entry exists, so only ec tells a
        // failure.
        if (!fs::remove(entree, ec) && ec && ec != std::errc::no_such_file_or_directory) {
            return echec(ec.message());
        }
        if (!ec) {
            sorting::sync_folder(entree.parent_path());
        }
        return Status::success();
    }
    const auto contenu = contenu_entree_demarrage(programme);
    if (!contenu) {
        return echec("chemin du programme illisible");
    }
    fs::create_directories(entree.parent_path(), ec);
    // create_directories() returns false for a folder already there, hence the test on ec alone.
    if (ec) {
        return echec(ec.message());
    }
    if (const std::error_code wec = sorting::write_file_durably(entree, *contenu)) {
        return echec(wec.message());
    }
    return Status::success();
}

}  // namespace quenza::autosort
