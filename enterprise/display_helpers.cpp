/*
 * Turns a time stamp into a short "how long ago" text and shortens a long path by cutting out its
 * middle. Elapsed time is reduced to seconds, then a threshold picks the text and avec_n puts the
 * number in. Paths are measured in code points but cut in bytes, so code_points and octets_avant
 * must apply the same length rules.
 */
#include "enterprise/display_helpers.h"

#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdint>

namespace quenza::enterprise {

namespace {

// A table that is not an object, a missing key and a value that is not a string all give an empty
// text.
std::string texte_de(const Json& txt, const char* cle) {
    if (txt.is_object()) {
        auto it = txt.find(cle);
        if (it != txt.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return {};
}

std::string avec_n(std::string t, std::int64_t n) {
    const std::string v = std::to_string(n);
    // The search resumes after the inserted digits, so each mark is replaced once.
    for (std::size_t p = t.find("{n}"); p != std::string::npos; p = t.find("{n}", p + v.size())) {
        t.replace(p, 3, v);
    }
    return t;
}

// Decodes UTF-8 into code points; an invalid byte counts as one.
std::u32string code_points(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off by the end of the text is taken byte by byte, which keeps the inner
        // loop from reading past it.
        if (i + static_cast<std::size_t>(len) > s.size()) {
            len = 1;
        }
        // The mask keeps the lead byte's payload bits: for C3 A9, C3 & 1F gives 3, then 3 << 6 |
        // 29 gives E9.
        char32_t cp = len == 1 ? c : static_cast<char32_t>(c & (0x7F >> len));
        for (int k = 1; k < len; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// Cuts are made on the original bytes, at code-point boundaries.
std::size_t octets_avant(std::string_view s, std::size_t points) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < points && i < s.size(); ++n) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + len > s.size()) {
            len = 1;
        }
        i += len;
    }
    return i;
}

}  // namespace

std::string _ent_quand(std::string_view iso, const Json& txt, const QDateTime& maintenant) {
    const std::optional<HorodatageIso> h = lire_horodatage(iso);
    if (!h || h->avec_decalage) {
        return {};
    }
    // Day numbers and seconds of the day: plain wall-clock arithmetic,
    // which no daylight-saving change can shift by an hour.
    const QTime t = maintenant.time();
    const double jours = static_cast<double>(maintenant.date().toJulianDay() - h->date.toJulianDay());
    // A stamp of 23:59:30 read at 00:01:00 the next day gives 86400 + 60 - 86370 = 90 s, hence one
    // minute.
    const double delta = jours * 86400.0 + (t.msecsSinceStartOfDay() - h->heure.msecsSinceStartOfDay()) / 1000.0 -
                         h->fraction;
    if (delta < 90) {
        return texte_de(txt, "team_now");
    }
    if (delta < 3600) {
        return avec_n(texte_de(txt, "team_min"), static_cast<std::int64_t>(std::floor(delta / 60)));
    }
    if (delta < 86400) {
        return avec_n(texte_de(txt, "team_hours"), static_cast<std::int64_t>(std::floor(delta / 3600)));
    }
    return avec_n(texte_de(txt, "team_days"), static_cast<std::int64_t>(std::floor(delta / 86400)));
}

std::string _ent_quand(std::string_view iso, const Json& txt) {
    return _ent_quand(iso, txt, QDateTime::currentDateTime());
}

std::string _ent_chemin_court(std::string_view chemin, int n) {
    const std::size_t longueur = code_points(chemin).size();
    if (n < 0) {
        n = 0;
    }
    const auto un = static_cast<std::size_t>(n);
    if (longueur <= un) {
        return std::string(chemin);
    }
    // From here down, un - 31 would be zero or wrap around, as it is unsigned.
    if (n < 32) {
        return std::string(chemin.substr(0, octets_avant(chemin, un)));
    }
    const std::size_t tete = octets_avant(chemin, 28);
    // With 100 characters and n = 78, the tail starts at 100 - 47 = 53: 28 + 3 + 47 = 78.
    const std::size_t debut_queue = octets_avant(chemin, longueur - (un - 31));
    return std::string(chemin.substr(0, tete)) + " \u2026 " + std::string(chemin.substr(debut_queue));
}

}  // namespace quenza::enterprise
