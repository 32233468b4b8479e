/*
 * Answers two questions about a folder path: does it lie on a network file system, and which cloud
 * service, if one is found, synchronises it. The machine is read through the functions held in
 * MachineDossiers, which machine_reelle fills with time-limited system questions; the real path is
 * resolved here under the same kind of limit. The cloud answer comes from three sources in turn,
 * the OneDrive roots of the environment, the mount and then words in the path, and the first to
 * name a service ends the search. verifications_dossiers binds both checks to one machine
 * description for the settings card.
 */
#include "enterprise/folder_checks.h"

#include "enterprise/ui_helpers.h"
#include "platform/error_log.h"
#include "platform/limited_query.h"
#include "platform/os.h"
#include "sorting/category.h"
#include "sorting/paths.h"
#include "toolkit/fonts.h"
#include "toolkit/label.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quenza::enterprise {

namespace fs = std::filesystem;

namespace {

std::string remplacer_tous(std::string s, char de, char vers) {
    for (char& ch : s) {
        if (ch == de) ch = vers;
    }
    return s;
}


// The real path, asked with a bound: a dead network mount may never answer.
std::optional<std::string> resoudre_a_temps(const std::string& chemin, std::chrono::milliseconds limite) {
    // A limit of zero or less means no limit: the call is made directly and waits as long as the
    // file system does. Zero is the default of MachineDossiers, so a description filled by hand
    // gets this direct path unless it sets `limite`.
    if (limite.count() <= 0) return sorting::_chemin_reel(chemin);
    // The question holds its own copy of the path, so it needs nothing of the caller's if it is
    // still running after the limit.
    auto r = platform::demander_avec_limite<std::optional<std::string>>([chemin] { return sorting::_chemin_reel(chemin); },
                                                                       limite);
    // Two levels of optional: the outer is empty when no answer came in time, the inner when the
    // path has no real form. Both end as nullopt, so callers cannot tell them apart.
    if (!r) return std::nullopt;
    return *r;
}

}  // namespace

const TableNuages& TABLE_NUAGES() {
    // Order matters, since the searches stop at the first pattern found: a path holding both
    // "onedrive" and "dropbox" gives OneDrive. Patterns must be lower case, because they are
    // compared with lower-cased text.
    static const TableNuages t = {
        {"onedrive", "OneDrive"},       {"google drive", "Google Drive"}, {"googledrive", "Google Drive"},
        {"mon drive", "Google Drive"},  {"my drive", "Google Drive"},     {"dropbox", "Dropbox"},
        {"iclouddrive", "iCloud"},
    };
    return t;
}

MachineDossiers machine_reelle() {
    MachineDossiers m;
    m.variable = [](const std::string& nom) -> std::optional<std::string> {
        // getenv returns a pointer into the environment, so the value is copied at once. A
        // variable set to nothing gives an empty string, not nullopt; _ent_cloud_de skips both.
        const char* v = std::getenv(nom.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    };
    m.sur_reseau = [](const std::string& chemin) {
        auto r = platform::demander_avec_limite<bool>(
            [chemin] { return platform::drive_type(fs::path(chemin)) == platform::DriveType::Network; },
            platform::LIMITE_QUESTION_DOSSIER);
        return r.value_or(false);
    };
    m.montage = [](const std::string& chemin) -> std::optional<platform::MountPlace> {
        auto r = platform::demander_avec_limite<std::optional<platform::MountPlace>>(
            [chemin] { return platform::mount_place(fs::path(chemin)); }, platform::LIMITE_QUESTION_DOSSIER);
        return r ? *r : std::optional<platform::MountPlace>{};
    };
    m.nuages = TABLE_NUAGES();
    m.limite = platform::LIMITE_QUESTION_DOSSIER;
    return m;
}

// Mount types are compared exactly. gvfs and kio-fuse serve many kinds of place under one type, so
// there the backend decides; the single-service clients are known by type alone.
std::optional<std::string> service_du_montage(const platform::MountPlace& place, const TableNuages& nuages) {
    const std::string& type = place.mount.type;
    if (type == "fuse.gvfsd-fuse") {
        if (place.backend == "google-drive") return std::string("Google Drive");
        if (place.backend == "onedrive") return std::string("OneDrive");
        return std::nullopt;
    }
    if (type == "fuse.kio-fuse") {
        if (place.backend == "gdrive") return std::string("Google Drive");
        return std::nullopt;
    }
    if (type == "fuse.google-drive-ocamlfuse") return std::string("Google Drive");
    if (type == "fuse.onedriver") return std::string("OneDrive");
    if (type == "fuse.rclone") {
        // The remote's name, before its ":", is the user's choice: only a
        // name that says the service tells it.
        const std::string distant = sorting::lower_text(place.mount.source.substr(0, place.mount.source.find(':')));
        // With the source "MyOneDrive:docs", `distant` is "myonedrive", which contains "onedrive"
        // and gives OneDrive. A source without ":" is searched whole, as substr then takes
        // everything.
        for (const auto& [motif, service] : nuages) {
            if (distant.find(motif) != std::string::npos) return service;
        }
        // "gdrive" is not in the standard table, so it counts for a remote's name but not in the
        // path search of _ent_cloud_de.
        if (distant.find("gdrive") != std::string::npos) return std::string("Google Drive");
    }
    return std::nullopt;
}

bool _ent_est_reseau(const std::string& chemin, const MachineDossiers& m) {
    try {
        if (chemin.starts_with("\\\\") || chemin.starts_with("//")) return true;
        // Covers the empty path and "/", and makes the reading of chemin[1] and front() below
        // valid.
        if (chemin.size() < 2) return false;
        // A drive letter names nothing here; a relative path is no folder
        // anyone chose.
        if (chemin[1] == ':' || chemin.front() != '/') return false;
        return m.sur_reseau && m.sur_reseau(chemin);
    } catch (...) {
        // A failed check is logged and counts as local, so the card is still built, without the
        // warning.
        log_exception("Test du dossier réseau :");
        return false;
    }
}

std::optional<std::string> forme_canonique(const std::string& chemin, const MachineDossiers& m) {
    const std::optional<std::string> resolu = resoudre_a_temps(chemin, m.limite);
    if (!resolu) return std::nullopt;
    // Lower case whatever the platform: the warning names a service, and a
    // root spelt in another case is the same service to its user.
    return sorting::lower_text(*resolu);
}

std::optional<std::string> _ent_cloud_de(const std::string& chemin, const MachineDossiers& m) {
    if (chemin.empty()) return std::nullopt;
    // A path that cannot be resolved is still checked, by its lower-cased spelling. A root that
    // cannot be resolved is dropped instead, further down.
    const std::string normal = forme_canonique(chemin, m).value_or(sorting::lower_text(chemin));
    if (m.variable) {
        for (const char* nom : VARIABLES_ONEDRIVE) {
            const std::optional<std::string> valeur = m.variable(nom);
            if (!valeur || valeur->empty()) continue;
            const std::optional<std::string> racine = forme_canonique(*valeur, m);
            if (!racine) continue;
            if (sorting::sous_ou_egal(normal, *racine)) return std::string("OneDrive");
        }
    }
    // front() is valid because the empty path has already returned. The mount is asked with the
    // path as given, not with `normal`, whose lower case may name another folder on a
    // case-sensitive file system.
    if (m.montage && chemin.front() == '/') {
        if (const std::optional<platform::MountPlace> place = m.montage(chemin)) {
            if (std::optional<std::string> service = service_du_montage(*place, m.nuages)) return service;
        }
    }
    // "C:\\Users\\a\\Mon Drive" is searched as text containing "c:/users/a/mon drive" and gives
    // Google Drive. A pattern matches inside a longer name too: "/home/a/dropbox-old" gives
    // Dropbox if nothing earlier answered.
    const std::string bas = remplacer_tous(normal, '\\', '/');
    for (const auto& [motif, service] : m.nuages) {
        if (bas.find(motif) != std::string::npos) return service;
    }
    return std::nullopt;
}

std::shared_ptr<toolkit::KitLabel> _ent_alerte_cloud(const std::shared_ptr<toolkit::W>& parent,
                                                     const std::string& chemin, const look::Palette& c,
                                                     const Json& txt, const MachineDossiers& m) {
    const std::optional<std::string> cloud = _ent_cloud_de(chemin, m);
    if (!cloud) return nullptr;
    auto ligne = creer<toolkit::KitLabel>(parent, {{"text", remplacer(texte(txt, "cloud_warn"), "cloud", *cloud)},
                                                   {"font", police(12, "bold")},
                                                   {"text_color", couleur(c, "business")},
                                                   {"anchor", "w"},
                                                   {"justify", "left"},
                                                   {"wraplength", 860}});
    ligne->pack({{"fill", "x"}, {"padx", 18}, {"pady", toolkit::List{0, 6}}});
    return ligne;
}

VerificationsDossiersAuto verifications_dossiers(MachineDossiers m) {
    VerificationsDossiersAuto v;
    // Each callback keeps its own copy of the machine description, so both stay usable after this
    // function returns. Answers are not kept: every call asks again.
    v.est_reseau = [m](const std::string& chemin) { return _ent_est_reseau(chemin, m); };
    v.alerte_cloud = [m](const std::shared_ptr<toolkit::W>& parent, const std::string& chemin,
                         const look::Palette& c, const Json& txt) { _ent_alerte_cloud(parent, chemin, c, txt, m); };
    return v;
}

}  // namespace quenza::enterprise
