/*
 * Filters, rewrites and formats the text of the page's date and size fields. The typing filter
 * judges the whole text an edit would leave; at key release the handler asks SuiviSaisieDate
 * whether the text changed, and if so puts back the digits with their hyphens and moves the
 * cursor. Both accept unfinished dates. The size label is separate and shares no state with them.
 */
#include "pages/date_entry.h"

#include "toolkit/entry.h"

#include <cmath>
#include <charconv>
#include <regex>
#include <stdexcept>

namespace quenza::pages {

namespace {

bool est_chiffre(char c) { return c >= '0' && c <= '9'; }

int nombre(const std::string& d, std::size_t debut, std::size_t n) {
    int v = 0;
    for (std::size_t i = debut; i < debut + n; ++i) v = v * 10 + (d[i] - '0');
    return v;
}

bool bissextile(int annee) { return (annee % 4 == 0 && annee % 100 != 0) || annee % 400 == 0; }

// mois must be 1 to 12, which the filter checks before it asks for the day limit.
int jours_du_mois(int annee, int mois) {
    static constexpr int jours[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mois == 2 && bissextile(annee)) return 29;
    return jours[mois - 1];
}

// Code points of a UTF-8 text, for a cursor that counts characters.
std::size_t octets_avant(std::string_view texte, std::int64_t position) {
    // Counts a lead byte and its continuation bytes as one character: in "é2", position 1 is byte
    // 2. A position past the end gives the full size.
    std::size_t i = 0;
    for (std::int64_t n = 0; n < position && i < texte.size(); ++n) {
        ++i;
        while (i < texte.size() && (static_cast<unsigned char>(texte[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

}  // namespace

bool _valider_saisie_date(std::string_view texte) {
    if (texte.empty()) return true;
    // Ten characters hold eight digits and two hyphens. The three shapes below allow a hyphen
    // after the fourth and sixth digits, so "2024-0" passes and "202-4" does not.
    static const std::regex caracteres("[0-9-]{1,10}");
    static const std::regex annee("\\d{0,4}");
    static const std::regex mois("\\d{4}-?\\d{0,2}");
    static const std::regex jour("\\d{4}-?\\d{2}-?\\d{0,2}");
    const std::string t(texte);
    if (!std::regex_match(t, caracteres)) return false;
    if (!std::regex_match(t, annee) && !std::regex_match(t, mois) && !std::regex_match(t, jour)) return false;

    std::string d;
    for (char c : t) {
        if (est_chiffre(c)) d.push_back(c);
    }
    const std::size_t n = d.size();
    if (n >= 1 && d[0] != '1' && d[0] != '2') return false;
    if (n >= 2 && nombre(d, 0, 2) != 19 && nombre(d, 0, 2) != 20) return false;
    if (n >= 5 && d[4] != '0' && d[4] != '1') return false;
    if (n >= 6) {
        const int m = nombre(d, 4, 2);
        if (m < 1 || m > 12) return false;
    }
    if (n >= 7 && (d[6] < '0' || d[6] > '3')) return false;
    // A full date is checked against the calendar: 2024-02-29 passes, 2023-02-29 does not.
    if (n == 8) {
        const int a = nombre(d, 0, 4);
        const int j = nombre(d, 6, 2);
        if (j < 1 || j > jours_du_mois(a, nombre(d, 4, 2))) return false;
    }
    return true;
}

ReecritureDate reecrire_saisie_date(std::string_view texte, std::int64_t position) {
    const std::size_t fin_curseur = octets_avant(texte, std::max<std::int64_t>(position, 0));
    std::int64_t chiffres_avant = 0;
    std::string chiffres;
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (!est_chiffre(texte[i])) continue;
        if (i < fin_curseur) ++chiffres_avant;
        if (chiffres.size() < 8) chiffres.push_back(texte[i]);
    }
    ReecritureDate r;
    r.texte = chiffres.substr(0, 4);
    if (chiffres.size() > 4) r.texte += "-" + chiffres.substr(4, 2);
    if (chiffres.size() > 6) r.texte += "-" + chiffres.substr(6, 2);

    // A hyphen counts once a digit after it stands before the cursor: "202405" with the cursor at
    // 6 becomes "2024-05" with the cursor at 7. The cap covers digits dropped after the eighth.
    std::int64_t nouvelle = chiffres_avant;
    if (chiffres_avant > 4) ++nouvelle;
    if (chiffres_avant > 6) ++nouvelle;
    r.curseur = std::min<std::int64_t>(nouvelle, static_cast<std::int64_t>(r.texte.size()));
    return r;
}

std::optional<ReecritureDate> SuiviSaisieDate::relachement(std::string_view texte, std::int64_t position) {
    if (dernier_ && *dernier_ == texte) return std::nullopt;
    auto r = reecrire_saisie_date(texte, position);
    // Stores the rewritten text, not the typed one, because that is what the box is to hold at the
    // next release.
    dernier_ = r.texte;
    return r;
}

bool _gerer_saisie_date(toolkit::KitEntry& entry, SuiviSaisieDate& suivi) {
    try {
        if (!entry.winfo_exists()) return false;
        const std::string texte = entry.get();
        // The tracker remembers the rewrite before the box receives it, so a failure below has to
        // make it forget.
        auto r = suivi.relachement(texte, entry.index("insert"));
        if (!r) return false;
        entry.delete_(0, "end");
        entry.insert(0, r->texte);
        entry.icursor(r->curseur);
        return true;
    } catch (const std::exception&) {
        // A box that fails keeps the text it holds; the next change retries.
        suivi = SuiviSaisieDate{};
        return false;
    }
}

std::string _texte_taille_min(double val) {
    // The lower limit keeps the later cast to a 64-bit integer in range; large positive values
    // take the Mo branch.
    if (!std::isfinite(val) || val <= -1e18) throw std::invalid_argument("taille minimale non numérique");
    // to_chars: the decimal point whatever the process locale.
    char buf[64];
    // Fractions are cut before the comparison: 1023.9 gives "1023 Ko", 1536 gives "1.5 Mo". A
    // number too long for the buffer throws.
    if (std::trunc(val) >= 1024) {
        const double mo = std::trunc(val) / 1024.0;
        auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, mo, std::chars_format::fixed, 1);
        if (ec != std::errc{}) throw std::invalid_argument("taille minimale hors limites");
        return std::string(buf, fin) + " Mo";
    }
    const auto kb = static_cast<std::int64_t>(std::trunc(val));
    auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, kb);
    (void)ec;
    return std::string(buf, fin) + " Ko";
}

}  // namespace quenza::pages
