#include "operations/atomic_json.h"

#include "sorting/durable_write.h"
#include "sorting/paths.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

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

}  // namespace

DataFileLoad read_data_file(const fs::path& path) {
    DataFileLoad r;
    r.read = read_json_file(path);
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

bool _ecrire_json_atomique_generique(const fs::path& path, const Json& data) {
    fs::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // Not guarded: a folder that cannot be made is the caller's error.
    fs::create_directories(folder);

    std::string text;
    try {
        // Strict: a path that is not valid UTF-8 must not be saved changed.
        text = data.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception&) {
        return false;
    }

    std::lock_guard lock(target_mutex(path));
    // Removes its own temporary on any failure and never opens the target.
    return !sorting::write_file_durably(path, text);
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
    // Not guarded: a folder that cannot be made is the caller's error.
    fs::create_directories(folder);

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
    return !sorting::write_file_durably(path, produire);
}

}  // namespace quenza::operations
