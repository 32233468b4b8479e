/*
 * Builds the set of folders a sort must leave alone and tells whether a path falls in it.
 * Candidates are normalised in two forms and merged into one vector, which the queries then scan
 * comparing texts. A path must therefore be put in one of the same two forms before it is looked
 * up. The functions on entry attributes stand apart and do not use the set.
 */
#include "sorting/protected_paths.h"

#include "platform/os.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quenza::sorting {

namespace {

// Only the Windows branch below calls this, hence maybe_unused. An unset variable becomes an empty
// text, because a std::string must not be built from a null pointer.
[[maybe_unused]] std::string env_texte(const char* nom) {
    const char* v = std::getenv(nom);
    return v ? std::string(v) : std::string();
}

// Windows join: a "\" between the parts unless the first ends with one.
std::string joindre_windows(const std::string& a, const std::string& b) {
    if (!a.empty() && (a.back() == '\\' || a.back() == '/')) {
        return a + b;
    }
    return a + "\\" + b;
}

// Drive part of a Windows path: "C:" or "\\server\share"; "" when none.
std::string lecteur_windows(const std::string& p) {
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        return p.substr(0, 2);
    }
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    // For `\\srv\data\x` the server ends at index 5 and the share at index 10, so the result is
    // `\\srv\data`. A missing or empty server name, or an empty share name as in `\\srv\\x`, gives
    // no drive.
    if (p.size() >= 2 && sep(p[0]) && sep(p[1])) {
        std::size_t serveur_fin = p.find_first_of("\\/", 2);
        if (serveur_fin == std::string::npos || serveur_fin == 2) {
            return "";
        }
        std::size_t partage_fin = p.find_first_of("\\/", serveur_fin + 1);
        if (partage_fin == serveur_fin + 1) {
            return "";
        }
        return p.substr(0, partage_fin == std::string::npos ? p.size() : partage_fin);
    }
    return "";
}

}  // namespace

// Keeps each path at most once in the vector. When the member already protects its subtree and the
// new one does not, nothing changes.
void CheminsProteges::ajouter(EmplacementProtege emplacement) {
    for (auto& e : emplacements_) {
        if (e.chemin == emplacement.chemin) {
            // Merged members keep the wider protection.
            if (emplacement.sous_arbre && !e.sous_arbre) {
                e.sous_arbre = true;
                e.sauf = std::move(emplacement.sauf);
            } else if (emplacement.sous_arbre && e.sous_arbre) {
                // Only exceptions present in both survive, compared as exact texts. Adding `/run`
                // with no exception to a `/run` that spares `/run/media` leaves none, so
                // `/run/media` becomes protected.
                std::vector<std::string> commun;
                for (const auto& s : e.sauf) {
                    if (std::find(emplacement.sauf.begin(), emplacement.sauf.end(), s) != emplacement.sauf.end()) {
                        commun.push_back(s);
                    }
                }
                e.sauf = std::move(commun);
            }
            return;
        }
    }
    emplacements_.push_back(std::move(emplacement));
}

bool CheminsProteges::est_membre(const std::string& forme_normale) const {
    return std::any_of(emplacements_.begin(), emplacements_.end(),
                       [&](const EmplacementProtege& e) { return e.chemin == forme_normale; });
}

bool CheminsProteges::protege(const std::string& forme_normale) const {
    for (const auto& e : emplacements_) {
        // The member itself is tested before its exceptions, so no exception can free it.
        if (forme_normale == e.chemin) {
            return true;
        }
        if (!e.sous_arbre || !sous_ou_egal(forme_normale, e.chemin)) {
            continue;
        }
        bool libre = std::any_of(e.sauf.begin(), e.sauf.end(),
                                 [&](const std::string& s) { return sous_ou_egal(forme_normale, s); });
        // An exception frees the path from this member only. The loop goes on, since another
        // member may still protect it.
        if (!libre) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> _candidats_systeme_windows(const std::function<std::string(const char*)>& env,
                                                    const std::string& profil_defaut) {
    std::string windows = env("WINDIR");
    if (windows.empty()) {
        windows = env("SystemRoot");
    }
    if (windows.empty()) {
        windows = "C:\\Windows";
    }
    // The other system folders are looked for on the drive that holds Windows. With WINDIR set to
    // `D:\Windows` the drive is `D:`, the root `D:\`, and the first folder joined to it
    // `D:\$Recycle.Bin`.
    std::string lecteur = lecteur_windows(windows);
    if (lecteur.empty()) {
        lecteur = env("SystemDrive");
    }
    if (lecteur.empty()) {
        lecteur = "C:";
    }
    const std::string racine = lecteur + "\\";
    std::string profil = env("USERPROFILE");
    if (profil.empty()) {
        profil = profil_defaut;
    }

    std::vector<std::string> out;
    auto garder = [&](const std::string& c) {
        if (!c.empty()) {
            out.push_back(c);
        }
    };
    garder(windows);
    garder(env("ProgramFiles"));
    garder(env("ProgramFiles(x86)"));
    garder(env("ProgramData"));
    for (const char* nom : {"$Recycle.Bin", "System Volume Information", "Recovery", "Windows.old", "$Windows.~BT",
                            "$Windows.~WS", "$WinREAgent", "Config.Msi"}) {
        garder(joindre_windows(racine, nom));
    }
    // The test must come before the join: an empty profile would give `\AppData`, which is not
    // empty and which `garder` would keep.
    if (!profil.empty()) {
        garder(joindre_windows(profil, "AppData"));
    }
    return out;
}

CheminsProteges _chemins_systeme_proteges() {
    CheminsProteges set;
    auto ajouter = [&](const fs::path& p, bool sous_arbre, std::vector<fs::path> sauf = {}) {
        std::vector<std::string> sauf_normaux;
        for (const auto& s : sauf) {
            // An exception that cannot be normalised is dropped, which leaves that sub-folder
            // protected.
            if (auto n = _norm(s)) {
                sauf_normaux.push_back(*n);
            }
        }
        // Both the resolved and the written form: on a merged /usr, /lib
        // resolves to /usr/lib, and the walk compares folders unresolved.
        for (auto forme : {_norm(p), _norm_sans_liens(p)}) {
            if (forme) {
                // When both forms are equal, the second call merges into the first with the same
                // exceptions and changes nothing.
                set.ajouter(EmplacementProtege{*forme, sous_arbre, sauf_normaux});
            }
        }
    };

#ifdef _WIN32
    for (const auto& c : _candidats_systeme_windows(env_texte, platform::home_dir().string())) {
        ajouter(fs::path(c), true);
    }
#endif

    for (const auto& p : platform::protected_system_locations()) {
        // The special cases below compare exact texts, so a spelling such as `/usr/../run` is
        // first reduced to `/run`.
        const std::string texte = p.lexically_normal().string();
        if (texte == "/") {
            ajouter(p, false);
        } else if (texte == "/run") {
            // Removable drives are mounted under /run/media on many desktops.
            ajouter(p, true, {fs::path("/run/media")});
        } else {
            ajouter(p, true);
        }
    }
    // The program's own data folder, whatever the platform list holds.
    ajouter(platform::app_data_dir(), true);
    return set;
}

bool _emplacement_systeme_protege(const fs::path& dossier, const CheminsProteges& proteges, bool resoudre_liens) {
    auto forme = resoudre_liens ? _norm(dossier) : _norm_sans_liens(dossier);
    // A folder with no normal form gives false, the same answer as a folder outside the set.
    return forme && proteges.protege(*forme);
}

AttributsEntree _attributs_windows_entree(const fs::directory_entry& entry) {
    std::error_code ec;
    // The status is read only for its error: on one, both fields stay 0 and the platform calls are
    // not made.
    entry.symlink_status(ec);
    if (ec) {
        return {};
    }
    return AttributsEntree{platform::file_attributes(entry.path()), platform::reparse_tag(entry.path())};
}

// Makes no status read of its own, so it has no early return with zeros. The type the caller
// already read goes to `reparse_tag`.
AttributsEntree _attributs_windows_entree(const fs::directory_entry& entry, const fs::file_status& st) {
    return AttributsEntree{platform::file_attributes(entry.path()), platform::reparse_tag(entry.path(), st.type())};
}

}  // namespace quenza::sorting
