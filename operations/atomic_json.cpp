#include "operations/atomic_json.h"

#include "platform/private_files.h"
#include "sorting/durable_write.h"
#include "sorting/paths.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <cerrno>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

// One mutex per target: two saves of one file made at once land one after
// the other, in the order they took the lock.
std::mutex& target_mutex(const fs::path& target) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::mutex>> per_target;
    fs::path key = sorting::chemin_absolu(target);
    if (key.empty()) {
        key = target;
    }
    std::lock_guard lock(guard);
    auto& slot = per_target[key.string()];
    if (!slot) {
        slot = std::make_unique<std::mutex>();
    }
    return *slot;
}

// The program's data folder is this user's alone (its files name every
// sorted file); other folders, a team folder among them, keep the modes
// their users chose.
bool dans_les_donnees(const fs::path& path) {
    fs::path absolu = sorting::chemin_absolu(path);
    return platform::in_app_data_dir(absolu.empty() ? path : absolu);
}

// Not guarded: a folder that cannot be made is the caller's error.
void creer_dossier(const fs::path& path, const fs::path& folder) {
    if (dans_les_donnees(path)) {
        if (const std::error_code ec = platform::create_private_dirs(folder)) {
            if (!fs::is_directory(folder)) {
                throw fs::filesystem_error("cannot create the data folder", folder, ec);
            }
        }
        return;
    }
    fs::create_directories(folder);
}

void rendre_prive(const fs::path& path) {
    if (dans_les_donnees(path)) {
        // The write itself succeeded; a mode that stays wider is covered by
        // the private folder around it.
        (void)platform::make_file_private(path);
    }
}

}  // namespace

namespace {

DataFileLoad moved_aside_when_damaged(const fs::path& path, JsonFileRead read) {
    DataFileLoad r;
    r.read = std::move(read);
    if (r.read.damaged()) {
        auto moved = sorting::move_aside_damaged(path);
        if (moved) {
            r.moved_aside = std::move(moved.payload);
        } else {
            r.left_in_place = std::move(moved.message);
        }
    }
    return r;
}

}  // namespace

DataFileLoad read_data_file(const fs::path& path) { return moved_aside_when_damaged(path, read_json_file(path)); }

DataFileLoad read_data_file(const fs::path& path, Json::value_t kind) {
    JsonFileRead read = read_json_file(path);
    if (read && read.value.type() != kind) {
        read.outcome = JsonFileOutcome::Damaged;
        read.error = std::string(kind == Json::value_t::array ? "not a list but " : "not an object but ") +
                     read.value.type_name();
        read.value = Json();
    }
    return moved_aside_when_damaged(path, std::move(read));
}

bool mettre_de_cote_avant_sauvegarde(const fs::path& path, DataFileLoad& load) {
    if (!load.read.damaged() || !load.moved_aside.empty()) {
        return true;
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)) && !ec) {
        return true;  // gone meanwhile: nothing of the user's is replaced
    }
    auto moved = sorting::move_aside_damaged(path);
    if (!moved) {
        load.left_in_place = std::move(moved.message);
        return false;
    }
    load.moved_aside = std::move(moved.payload);
    load.left_in_place.clear();
    return true;
}

bool _ecrire_json_atomique_generique(const fs::path& path, const Json& data) {
    fs::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    creer_dossier(path, folder);

    std::string text;
    try {
        // Strict: a path that is not valid UTF-8 must not be saved changed.
        text = data.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception&) {
        return false;
    }

    std::lock_guard lock(target_mutex(path));
    // Removes its own temporary on any failure and never opens the target.
    if (sorting::write_file_durably(path, text)) {
        return false;
    }
    rendre_prive(path);
    return true;
}

bool _ecrire_json_liste_atomique(const fs::path& path, std::size_t count,
                                 const std::function<const Json&(std::size_t)>& element) {
    return _ecrire_textes_liste_atomique(
        path, count, [&element](std::size_t i, std::string& out) { return texte_element_liste(element(i), out); });
}

bool texte_element_liste(const Json& element, std::string& out) {
    try {
        // The serializer's own step for an array element, so the bytes are
        // those of the whole array's dump. Strict: a path that is not valid
        // UTF-8 must not be saved changed.
        nlohmann::detail::serializer<Json> serializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                                      Json::error_handler_t::strict);
        serializer.dump(element, true, false, 2, 2);
    } catch (const Json::exception&) {
        return false;
    }
    return true;
}

bool _ecrire_textes_liste_atomique(const fs::path& path, std::size_t count,
                                   const std::function<bool(std::size_t, std::string&)>& texte) {
    if (count == 0) {
        return _ecrire_json_atomique_generique(path, Json::array());
    }
    fs::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    creer_dossier(path, folder);

    auto produire = [&](const sorting::DurableWriteSink& sink) -> std::error_code {
        constexpr std::size_t bloc = 64 * 1024;
        std::string tampon = "[\n";
        for (std::size_t i = 0; i < count; ++i) {
            tampon += "  ";
            if (!texte(i, tampon)) {
                return std::make_error_code(std::errc::illegal_byte_sequence);
            }
            tampon += i + 1 < count ? ",\n" : "\n]";
            if (tampon.size() >= bloc) {
                if (auto ec = sink(tampon)) {
                    return ec;
                }
                tampon.clear();
            }
        }
        return sink(tampon);
    };

    std::lock_guard lock(target_mutex(path));
    // Removes its own temporary on any failure and never opens the target.
    if (sorting::write_file_durably(path, produire)) {
        return false;
    }
    rendre_prive(path);
    return true;
}

namespace {

// The process id an earlier version's temporary carries: "<target>.<pid>.tmp".
std::optional<long long> pid_ancien_format(const std::string& nom) {
    constexpr std::string_view ext = ".tmp";
    if (nom.size() <= ext.size() || !nom.ends_with(ext)) {
        return std::nullopt;
    }
    const std::size_t fin = nom.size() - ext.size();
    const std::size_t point = nom.rfind('.', fin - 1);
    if (point == std::string::npos || point == 0 || point + 1 == fin || fin - point - 1 > 18) {
        return std::nullopt;
    }
    long long pid = 0;
    for (std::size_t i = point + 1; i < fin; ++i) {
        if (nom[i] < '0' || nom[i] > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + (nom[i] - '0');
    }
    return pid;
}

// Whether a process of that id runs (one we may not signal runs too).
bool processus_vivant(long long pid) {
    if (pid <= 0) {
        return true;  // not a process of ours to judge
    }
    if (pid == static_cast<long long>(::getpid())) {
        return true;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

std::vector<fs::path> retirer_temporaires_abandonnes(const fs::path& dossier) {
    std::vector<fs::path> retires;
    std::error_code ec;
    std::vector<fs::path> candidats;
    for (fs::directory_iterator it(dossier, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!fs::is_regular_file(it->symlink_status(sec))) {
            continue;
        }
        const std::string nom = it->path().filename().string();
        std::optional<long long> pid;
        if (auto t = sorting::parse_writer_temp(it->path())) {
            pid = t->pid;
        } else {
            pid = pid_ancien_format(nom);
        }
        if (pid && !processus_vivant(*pid)) {
            candidats.push_back(it->path());
        }
    }
    for (const fs::path& p : candidats) {
        std::error_code rec;
        if (fs::remove(p, rec)) {
            retires.push_back(p);
        }
    }
    return retires;
}

}  // namespace quenza::operations
