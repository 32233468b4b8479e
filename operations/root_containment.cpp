#include "operations/root_containment.h"

#include "sorting/paths.h"

#include <cerrno>
#include <dirent.h>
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
bool pas_un_lien_selon_stat(const std::string& chemin) {
    struct stat st {};
    if (::lstat(chemin.c_str(), &st) == 0) {
        return !S_ISLNK(st.st_mode);
    }
    return errno == ENOENT;
}

}  // namespace

ContenanceRacine::ContenanceRacine(fs::path racine, Liens liens) : racine_(std::move(racine)), liens_(liens) {
    try {
        // `_chemin_sous_racine` resolves the root on every call; it stays
        // put while the records are read, so once is enough.
        norm_racine_ = sorting::_norm(racine_);
        if (const auto reel = sorting::_chemin_reel(racine_.native())) {
            nom_racine_ = fs::path(*reel).filename().native();
        }
    } catch (const std::exception&) {
        norm_racine_.reset();
        nom_racine_.clear();
    }
}

bool ContenanceRacine::sous_racine_resolue(const fs::path& chemin) const {
    if (!norm_racine_) {
        return false;
    }
    try {
        const auto c = sorting::_norm(chemin);
        return c && sorting::sous_ou_egal(*c, *norm_racine_);
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::string> ContenanceRacine::resolu(const std::string& dossier) {
    if (dossier == "/") {
        return dossier;
    }
    if (!sorting::est_absolu_normal(dossier)) {
        return std::nullopt;
    }
    if (const auto it = resolus_.find(dossier); it != resolus_.end()) {
        return it->second;
    }
    // A name that is no link resolves to itself under its folder's
    // resolution; a name not there, too (nothing below it to follow). A
    // link, or a name that cannot be looked at, is resolved whole, once.
    const std::size_t fin = dossier.rfind('/');
    const std::string parent = fin == 0 ? std::string("/") : dossier.substr(0, fin);
    std::optional<std::string> res;
    struct stat st {};
    const bool pas_lien = ::lstat(dossier.c_str(), &st) == 0 ? !S_ISLNK(st.st_mode) : errno == ENOENT;
    if (pas_lien) {
        if (auto p = resolu(parent)) {
            res = *p == "/" ? "/" + dossier.substr(fin + 1) : *p + dossier.substr(fin);
        }
    } else {
        try {
            res = sorting::_chemin_reel(dossier);
        } catch (const std::exception&) {
            res.reset();
        }
    }
    resolus_.emplace(dossier, res);
    return res;
}

bool ContenanceRacine::dossier_sous_racine(const std::string& dossier) {
    if (!norm_racine_) {
        return false;
    }
    if (const auto r = resolu(dossier)) {
        return sorting::sous_ou_egal(sorting::plier_casse(*r), *norm_racine_);
    }
    return sous_racine_resolue(fs::path(dossier));
}

bool ContenanceRacine::pas_un_lien(Dossier& dossier, const std::string& dossier_texte, const std::string& chemin,
                                   std::string_view nom) {
    if (liens_ == Liens::par_fichier) {
        return pas_un_lien_selon_stat(chemin);
    }
    using Lecture = Dossier::Lecture;
    if (dossier.lecture == Lecture::a_faire) {
        // The folder is reached as the status call would reach the file in
        // it, links of the folder's own path followed.
        DIR* d = ::opendir(dossier_texte.c_str());
        if (d == nullptr) {
            dossier.lecture = errno == ENOENT ? Lecture::absent : Lecture::illisible;
        } else {
            dossier.lecture = Lecture::faite;
            errno = 0;
            bool sans_types = false;
            while (const dirent* e = ::readdir(d)) {
                if (e->d_type == DT_UNKNOWN) {
                    // A file system that does not tell kinds: each file
                    // asked about, rather than every name held.
                    sans_types = true;
                    break;
                }
                if (e->d_type == DT_LNK) {
                    dossier.a_demander.emplace(e->d_name);
                }
                errno = 0;
            }
            if (sans_types || errno != 0) {
                dossier.lecture = Lecture::illisible;
                decltype(dossier.a_demander)().swap(dossier.a_demander);
            }
            ::closedir(d);
        }
    }
    switch (dossier.lecture) {
    case Lecture::absent:
        // No folder, no file in it.
        return true;
    case Lecture::faite:
        // A name not listed is not there, or there as no link.
        if (!dossier.a_demander.contains(nom)) {
            return true;
        }
        return pas_un_lien_selon_stat(chemin);
    default:
        return pas_un_lien_selon_stat(chemin);
    }
}

bool ContenanceRacine::contient(const fs::path& chemin) { return repondre(chemin.native(), &chemin); }

bool ContenanceRacine::contient_texte(const std::string& chemin) { return repondre(chemin, nullptr); }

bool ContenanceRacine::repondre(const std::string& texte, const fs::path* donne) {
    // The path is made only for the questions that need it.
    std::optional<fs::path> fait;
    const auto chemin = [&]() -> const fs::path& {
        if (donne != nullptr) {
            return *donne;
        }
        if (!fait) {
            fait.emplace(texte);
        }
        return *fait;
    };
    const bool normal = sorting::est_absolu_normal(texte);
    if (normal ? texte.size() <= 1 || texte.find('\0') != std::string::npos : !nom_simple(chemin())) {
        return sous_racine_resolue(chemin());
    }
    // The folder and the name as `parent_path` and `filename` give them; the
    // usual form is cut from the text, anything else is left to the path.
    std::string_view dossier_texte;
    std::string_view nom;
    fs::path parent;
    std::string nom_autre;
    if (normal) {
        const std::size_t fin = texte.rfind('/');
        dossier_texte = fin == 0 ? std::string_view("/") : std::string_view(texte).substr(0, fin);
        nom = std::string_view(texte).substr(fin + 1);
    } else {
        parent = chemin().parent_path();
        nom_autre = chemin().filename().native();
        dossier_texte = parent.native();
        nom = nom_autre;
    }
    // The records of a run come folder by folder: the last folder asked
    // about is found again without a search.
    if (dernier_.dossier == nullptr || dossier_texte != dernier_.nom) {
        dernier_.nom.assign(dossier_texte);
        dernier_.dossier = &dossiers_[dernier_.nom];
    }
    Dossier& dossier = *dernier_.dossier;
    if (!pas_un_lien(dossier, dernier_.nom, texte, nom)) {
        return sous_racine_resolue(chemin());
    }
    if (!dossier.sous_racine_connue) {
        dossier.sous_racine = dossier_sous_racine(dernier_.nom);
        dossier.sous_racine_connue = true;
    }
    // A folder under the root holds only files under it. One outside may
    // still hold the root itself, under the root's own name (names compare
    // exactly, as the full test does here); the full question settles that.
    if (dossier.sous_racine) {
        return true;
    }
    if (!nom_racine_.empty() && nom != nom_racine_) {
        return false;
    }
    return sous_racine_resolue(chemin());
}

}  // namespace quenza::operations
