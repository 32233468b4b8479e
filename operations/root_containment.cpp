#include "operations/root_containment.h"

#include "sorting/paths.h"

#include <cerrno>
#include <sys/stat.h>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

// An absolute path free of "." and ".." whose last component is a plain
// name: its resolution is that of its folder with the name appended, as long
// as the name itself is not a link.
bool nom_simple(const fs::path& chemin) {
    if (!chemin.is_absolute() || chemin.native().find('\0') != std::string::npos) {
        return false;
    }
    // The usual case, told from the text alone.
    if (sorting::est_absolu_normal(chemin.native())) {
        return chemin.native().size() > 1;
    }
    const fs::path nom = chemin.filename();
    if (nom.empty()) {
        return false;
    }
    for (const auto& part : chemin.relative_path()) {
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
    }
    return true;
}

// Not a link, or not there at all (a moved file). Anything else, including
// an unreadable entry, is left to the full question.
bool pas_un_lien(const fs::path& chemin) {
    struct stat st {};
    if (::lstat(chemin.c_str(), &st) == 0) {
        return !S_ISLNK(st.st_mode);
    }
    return errno == ENOENT;
}

}  // namespace

ContenanceRacine::ContenanceRacine(fs::path racine) : racine_(std::move(racine)) {
    if (const auto reel = sorting::_chemin_reel(racine_.native())) {
        nom_racine_ = fs::path(*reel).filename().native();
    }
}

bool ContenanceRacine::contient(const fs::path& chemin) {
    if (!nom_simple(chemin) || !pas_un_lien(chemin)) {
        return sorting::_chemin_sous_racine(chemin, racine_);
    }
    const fs::path dossier = chemin.parent_path();
    auto [it, nouveau] = dossiers_.try_emplace(dossier.native(), false);
    if (nouveau) {
        it->second = sorting::_chemin_sous_racine(dossier, racine_);
    }
    // A folder under the root holds only files under it. One outside may
    // still hold the root itself, under the root's own name (names compare
    // exactly, as the full test does here); the full question settles that.
    if (it->second) {
        return true;
    }
    if (!nom_racine_.empty() && chemin.filename().native() != nom_racine_) {
        return false;
    }
    return sorting::_chemin_sous_racine(chemin, racine_);
}

}  // namespace quenza::operations
