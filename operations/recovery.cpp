#include "operations/recovery.h"

#include "operations/atomic_json.h"
#include "operations/undo_store.h"
#include "platform/error_log.h"
#include "sorting/hash_cache.h"
#include "sorting/settings.h"
#include "sorting/transfer.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

std::string text_of(const Json& entry, const char* key) {
    const Json* v = member(entry, key);
    if (v == nullptr || v->is_null()) {
        return {};
    }
    return v->is_string() ? v->get<std::string>() : value_text(v);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(fs::path(path), ec);
}

bool is_copy_temporary(const std::string& name, const fs::path& target) {
    const std::string prefix = sorting::temp_name_start(target);
    const std::string suffix = ".tmp";
    if (name.size() != prefix.size() + 32 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < prefix.size() + 32; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

// A copy cut short by the crash left its hidden temporary beside the target.
// The original is still whole at its place, so the partial bytes are ours and
// nobody else's; left there, they would also keep the folder from ever being
// removed as empty.
void remove_copy_temporaries(const std::string& source, const std::string& destination) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(source, ec))) {
        return;
    }
    const fs::path target(destination);
    if (target.filename().empty()) {
        return;
    }
    std::vector<fs::path> found;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (is_copy_temporary(it->path().filename().string(), target) &&
            fs::is_regular_file(it->symlink_status(sec))) {
            found.push_back(it->path());
        }
    }
    for (const fs::path& p : found) {
        fs::remove(p, ec);
    }
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

RecuperationDemarrage settle() {
    RecuperationDemarrage result;
    const fs::path journal = UNDO_JOURNAL_FILE();
    std::error_code ec;
    if (!fs::exists(journal, ec)) {
        return result;
    }
    result.journal_existait = true;

    std::vector<Json> kept;
    for (Json& e : _charger_historique_brut()) {
        if (is_file_entry(e)) {
            kept.push_back(std::move(e));
        }
    }
    if (kept.empty()) {
        remove_quietly(journal);
        return result;
    }

    // The operation to settle is the most recently journalled one; older
    // entries the details may still hold are dropped.
    const std::string operation_id = normalize_operation_id(kept.back());
    std::vector<Json> operation;
    for (Json& e : kept) {
        if (normalize_operation_id(e) == operation_id) {
            operation.push_back(std::move(e));
        }
    }

    std::vector<Json> remaining;
    for (const Json& e : operation) {
        if (text_of(e, "status") != "pending") {
            remaining.push_back(e);
            continue;
        }
        const std::string source = text_of(e, "source");
        const std::string destination = text_of(e, "destination");
        const bool s = exists(source);
        const bool d = exists(destination);
        if (s && !d) {
            // The transfer never took place: nothing to undo.
            remove_copy_temporaries(source, destination);
            continue;
        }
        Json settled = e;
        const std::string hash = text_of(e, "hash");
        if (!s && d && !hash.empty()) {
            // The move completed and only its "committed" event was lost.
            std::error_code hec;
            std::optional<std::string> digest;
            try {
                digest = sorting::_calculer_hash_fichier(fs::path(destination), {}, hec);
            } catch (...) {
                digest.reset();
            }
            if (!hec && digest && *digest == hash) {
                settled["status"] = "committed";
            }
        }
        remaining.push_back(std::move(settled));
    }

    bool details_ok = true;
    if (!remaining.empty()) {
        Json array = Json::array();
        for (const Json& e : remaining) {
            array.push_back(e);
        }
        try {
            details_ok = _ecrire_json_atomique_generique(UNDO_DETAILS_FILE(), array);
        } catch (...) {
            details_ok = false;
        }
    } else {
        remove_quietly(UNDO_DETAILS_FILE());
    }

    try {
        _ecrire_resume_operation(remaining.empty() ? operation : remaining, OperationStatus::Pending);
    } catch (...) {
        log_exception("Résumé de l'opération interrompue non écrit");
    }

    if (!details_ok) {
        // The journal is now the only record of the interrupted sort's files.
        log_error("Reprise au démarrage : les détails d'annulation n'ont pas pu être écrits ; journal conservé.");
        result.journal_conserve = true;
        return result;
    }
    remove_quietly(journal);
    return result;
}

}  // namespace

RecuperationDemarrage _recuperer_historique_incomplet() {
    try {
        return settle();
    } catch (...) {
        log_exception("Erreur pendant la reprise d'une opération interrompue");
        RecuperationDemarrage r;
        std::error_code ec;
        r.journal_existait = fs::exists(UNDO_JOURNAL_FILE(), ec);
        r.journal_conserve = r.journal_existait;
        return r;
    }
}

}  // namespace quenza::operations
