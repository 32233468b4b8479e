/*
 * Builds the path forms used for comparison and answers containment questions with them. The forms
 * that need the file system go through absolu, and complet adds link resolution on top of it; the
 * lexical ones go through normaliser_chemin. Containment rests on sous_ou_egal, a plain text test,
 * so its two arguments must already be in the same comparison form.
 */
#include "sorting/paths.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <type_traits>

namespace quenza::sorting {

namespace {

constexpr char kSep = static_cast<char>(fs::path::preferred_separator);

bool a_nul(const fs::path& p) { return p.native().find('\0') != fs::path::string_type::npos; }

// Absolute, links not followed; nullopt for no path or on error.
std::optional<fs::path> absolu(const fs::path& p) {
    // System calls take text that ends at the first NUL, so a path with one inside would be cut
    // short and name another file.
    if (p.empty() || a_nul(p)) {
        return std::nullopt;
    }
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec) {
        return std::nullopt;
    }
    return abs;
}

// Absolute, links resolved as far as the path exists, lexically normal;
// nullopt on error.
std::optional<fs::path> complet(const fs::path& p) {
    const auto abs = absolu(p);
    if (!abs) {
        return std::nullopt;
    }
    std::error_code ec;
    // Works on the absolute path because weakly_canonical may return a relative one when none of
    // the leading elements exist.
    fs::path res = fs::weakly_canonical(*abs, ec);
    if (ec) {
        return std::nullopt;
    }
    return res.lexically_normal();
}

}  // namespace

std::string sans_separateur_final(std::string s) {
#ifdef _WIN32
    // "C:\" and "\\server\share\" keep what makes them a root.
    while (s.size() > 1 && (s.back() == '\\' || s.back() == '/') && fs::path(s) != fs::path(s).root_path()) {
        s.pop_back();
    }
#else
    // The size test keeps the root: "/a//" becomes "/a", but "///" stops at "/".
    while (s.size() > 1 && s.back() == kSep) {
        s.pop_back();
    }
#endif
    return s;
}

std::string plier_casse(std::string s) {
#ifdef _WIN32
    return QString::fromStdString(s).toLower().toStdString();
#else
    return s;
#endif
}

std::string normaliser_chemin(const std::string& chemin) {
    if (chemin.empty()) {
        return {};
    }
#ifndef _WIN32
    if (est_absolu_normal(chemin)) {
        return chemin;
    }
#endif
    std::string s = chemin;
#ifdef _WIN32
    std::replace(s.begin(), s.end(), '/', '\\');
#endif
    // lexically_normal keeps a trailing separator, so it is removed afterwards: "a/b/../c/" gives
    // "a/c/", then "a/c".
    return sans_separateur_final(fs::path(s).lexically_normal().string());
}

std::string cle_chemin(const std::string& chemin) { return plier_casse(normaliser_chemin(chemin)); }

// Most paths a run handles are already in this form, and need no work.
bool est_absolu_normal(const std::string& s) {
    if (s.empty() || s[0] != '/') {
        return false;
    }
    if (s.size() == 1) {
        return true;
    }
    if (s.back() == '/') {
        return false;
    }
    // Each step between two separators is neither empty, "." nor "..";
    // the separators are found by `memchr`, many bytes at a time.
    for (std::size_t debut = 1;;) {
        const void* trouve = std::memchr(s.data() + debut, '/', s.size() - debut);
        const std::size_t fin = trouve ? static_cast<std::size_t>(static_cast<const char*>(trouve) - s.data()) : s.size();
        const std::size_t n = fin - debut;
        // In "/a/../b" the second step starts at 3 and ends at 5, so n is 2 and both characters
        // are dots: refused. Names such as ".a" or "..." pass. An empty step, n at 0, comes from a
        // doubled separator.
        if (n == 0 || (n <= 2 && s[debut] == '.' && (n == 1 || s[debut + 1] == '.'))) {
            return false;
        }
        if (!trouve) {
            return true;
        }
        debut = fin + 1;
    }
}

fs::path chemin_absolu(const fs::path& p) {
    std::error_code ec;
    if (p.empty()) {
        return {};
    }
    if constexpr (std::is_same_v<fs::path::string_type, std::string>) {
        if (est_absolu_normal(p.native())) {
            return p;
        }
    }
    fs::path abs = fs::absolute(p, ec);
    if (ec) {
        return {};
    }
    abs = abs.lexically_normal();
    // "/a/b/" normalises to "/a/b/" with an empty last element.
    if (!abs.has_filename() && abs.has_relative_path()) {
        abs = abs.parent_path();
    }
    return abs;
}

// The result refers to p or to the value inside fait, so both must outlive its use. When p is
// returned, fait is not touched and may still hold an earlier value.
const fs::path& chemin_absolu(const fs::path& p, std::optional<fs::path>& fait) {
    if constexpr (std::is_same_v<fs::path::string_type, std::string>) {
        if (est_absolu_normal(p.native())) {
            return p;
        }
    }
    fait = chemin_absolu(p);
    return *fait;
}

std::optional<std::string> _chemin_reel(const std::string& chemin) {
    auto res = complet(fs::path(chemin));
    if (!res) {
        return std::nullopt;
    }
    return sans_separateur_final(res->string());
}

std::optional<std::string> _norm(const fs::path& chemin) {
    auto res = complet(chemin);
    if (!res) {
        return std::nullopt;
    }
    return plier_casse(sans_separateur_final(res->string()));
}

std::optional<std::string> _norm_sans_liens(const fs::path& chemin) {
    const auto abs = absolu(chemin);
    if (!abs) {
        return std::nullopt;
    }
    // With links unresolved, ".." is removed by text alone: "/a/lien/../b" becomes "/a/b" wherever
    // lien points.
    return plier_casse(sans_separateur_final(abs->lexically_normal().string()));
}

bool sous_ou_egal(const std::string& chemin, const std::string& racine) {
    if (chemin == racine) {
        return true;
    }
    std::string prefixe = racine;
    // Ending the prefix with a separator makes the match stop at a whole component: "/a/b/" begins
    // "/a/b/c" but not "/a/bc". The root already ends with one and gets no second.
    if (prefixe.empty() || prefixe.back() != kSep) {
        prefixe.push_back(kSep);
    }
    return chemin.size() > prefixe.size() && chemin.compare(0, prefixe.size(), prefixe) == 0;
}

bool strictement_sous(const std::string& chemin, const std::string& racine) {
    const std::string c = cle_chemin(chemin);
    const std::string r = cle_chemin(racine);
    // Empty texts are turned away first, since sous_ou_egal would treat an empty racine like the
    // root.
    if (c.empty() || r.empty() || c == r) {
        return false;
    }
    return sous_ou_egal(c, r);
}

bool _chemin_sous_racine(const fs::path& chemin, const fs::path& racine) {
    try {
        const auto c = _norm(chemin);
        const auto r = _norm(racine);
        return c && r && sous_ou_egal(*c, *r);
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<fs::path> dossier_commun(const std::vector<fs::path>& dossiers) {
    if (dossiers.empty()) {
        return std::nullopt;
    }
    const fs::path& premier = dossiers.front();
    std::vector<fs::path> commun;
    for (const auto& part : premier) {
        // A trailing separator is no component.
        if (part.empty()) {
            break;
        }
        commun.push_back(part);
    }
    // commun starts as the first folder's components and can only shrink. For "/a/b/c" and
    // "/a/b/d" it goes from four components, the root included, to three, giving "/a/b". The
    // spelling kept is that of the first folder.
    for (const fs::path& d : dossiers) {
        if (d.is_absolute() != premier.is_absolute() || d.root_name() != premier.root_name()) {
            return std::nullopt;
        }
        std::size_t n = 0;
        for (auto it = d.begin(); it != d.end() && n < commun.size(); ++it, ++n) {
            if (it->empty() || cle_chemin(commun[n].string()) != cle_chemin(it->string())) {
                break;
            }
        }
        commun.resize(n);
    }
    if (commun.empty()) {
        return std::nullopt;
    }
    fs::path out;
    for (const fs::path& p : commun) {
        out /= p;
    }
    return out;
}

std::optional<std::string> _chemin_commun(const std::string& a, const std::string& b) {
    const auto commun = dossier_commun({fs::path(a), fs::path(b)});
    if (!commun) {
        return std::nullopt;
    }
    return sans_separateur_final(commun->string());
}

}  // namespace quenza::sorting
