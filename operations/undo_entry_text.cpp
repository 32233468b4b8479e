#include "operations/undo_entry_text.h"

#include "platform/blanks.h"
#include "platform/numeric.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quenza::operations {

namespace {

void entier(std::int64_t v, std::string& out) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The members of a record, each handed to `membre` as its name and a
// writer of its value, in the order `UndoEntry::to_json` sets them.
template <typename Membre>
bool membres(const VueEntree& e, Membre&& membre) {
    const auto texte = [](std::string_view v) {
        return [v](std::string& out) {
            out.push_back('"');
            if (!echapper_texte_json(v, out)) {
                return false;
            }
            out.push_back('"');
            return true;
        };
    };
    const auto nombre = [](std::int64_t v) {
        return [v](std::string& out) {
            entier(v, out);
            return true;
        };
    };
    return membre("id", texte(e.id)) && (!e.copie || membre("type", texte(UNDO_TYPE_COPIE))) &&
           membre("operation_id", texte(e.operation_id)) &&
           membre("operation_input_count", nombre(e.operation_input_count)) &&
           membre("operation_source_root", texte(e.operation_source_root)) &&
           membre("operation_destination_root", texte(e.operation_destination_root)) &&
           membre("source", texte(e.source)) && membre("destination", texte(e.destination)) &&
           (e.hash ? membre("hash", texte(*e.hash)) : membre("hash", [](std::string& out) {
               out += "null";
               return true;
           })) &&
           membre("size", nombre(e.size)) && (!e.mtime_ns || membre("mtime_ns", nombre(*e.mtime_ns))) &&
           membre("timestamp", texte(e.timestamp)) && membre("status", texte(undo_entry_status_text(e.status))) &&
           (!e.operation_duplicate_count || membre("operation_duplicate_count", nombre(*e.operation_duplicate_count)));
}

}  // namespace

VueEntree vue_entree(const UndoEntry& e) {
    VueEntree v;
    v.id = e.id;
    v.copie = e.copie;
    v.operation_id = e.operation_id;
    v.operation_input_count = e.operation_input_count;
    v.operation_source_root = e.operation_source_root;
    v.operation_destination_root = e.operation_destination_root;
    v.source = e.source;
    v.destination = e.destination;
    if (e.hash) {
        v.hash = *e.hash;
    }
    v.size = e.size;
    v.mtime_ns = e.mtime_ns;
    v.timestamp = e.timestamp;
    v.status = e.status;
    v.operation_duplicate_count = e.operation_duplicate_count;
    return v;
}

namespace {

bool entree_compacte(const VueEntree& entry, std::string& out) {
    out.push_back('{');
    bool premier = true;
    const bool ok = membres(entry, [&](std::string_view nom, auto&& valeur) {
        if (!premier) {
            out.push_back(',');
        }
        premier = false;
        out.push_back('"');
        out.append(nom);
        out += "\":";
        return valeur(out);
    });
    out.push_back('}');
    return ok;
}

}  // namespace

bool ajouter_entree_compacte(const UndoEntry& entry, std::string& out) {
    return entree_compacte(vue_entree(entry), out);
}

bool ajouter_ligne_evenement(const VueEntree& entry, UndoEntryStatus status, std::string& out) {
    const std::size_t avant = out.size();
    out.reserve(avant + 96 + entry.source.size() + entry.destination.size() + entry.operation_source_root.size() +
                entry.operation_destination_root.size() + 3 * 64);
    out += "{\"id\":\"";
    bool ok = echapper_texte_json(sans_blancs(entry.id), out);
    if (ok) {
        out += "\",\"status\":\"";
        out += undo_entry_status_text(status);
        out += "\",\"entry\":";
        ok = entree_compacte(entry, out);
    }
    if (!ok) {
        out.resize(avant);
        return false;
    }
    out += "}\n";
    return true;
}

std::optional<std::string> ligne_evenement(const UndoEntry& entry, UndoEntryStatus status) {
    std::string ligne;
    if (!ajouter_ligne_evenement(vue_entree(entry), status, ligne)) {
        return std::nullopt;
    }
    return ligne;
}

bool texte_element_entree(const VueEntree& entry, std::string& out) {
    // An object of the array, its members one level deeper than the array's.
    out += "{\n";
    bool premier = true;
    const bool ok = membres(entry, [&](std::string_view nom, auto&& valeur) {
        if (!premier) {
            out += ",\n";
        }
        premier = false;
        out += "    \"";
        out.append(nom);
        out += "\": ";
        return valeur(out);
    });
    out += "\n  }";
    return ok;
}

bool texte_element_entree(const UndoEntry& entry, std::string& out) {
    return texte_element_entree(vue_entree(entry), out);
}

namespace {

// The bytes a text cannot hold as they are in JSON: control characters,
// the quote and the backslash (1), and the bytes of non-ASCII characters
// (2), which stay as they are once the text is known to be UTF-8.
constexpr std::array<std::uint8_t, 256> OCTETS_A_TRAITER = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) {
        t[static_cast<std::size_t>(c)] = 1;
    }
    t['"'] = 1;
    t['\\'] = 1;
    for (int c = 0x80; c < 0x100; ++c) {
        t[static_cast<std::size_t>(c)] = 2;
    }
    return t;
}();

constexpr std::uint64_t UN = 0x0101010101010101u;
constexpr std::uint64_t HAUT = 0x8080808080808080u;

// Whether any of the 8 bytes of `x` is one to escape: below 0x20, a quote or
// a backslash, whatever the other bytes (exact for the whole word).
constexpr bool mot_a_echapper(std::uint64_t x) {
    const auto nul_dans = [](std::uint64_t v) { return (v - UN) & ~v & HAUT; };
    return (((x - 0x20 * UN) & ~x & HAUT) | nul_dans(x ^ ('"' * UN)) | nul_dans(x ^ ('\\' * UN))) != 0;
}

// Whether any of the 8 bytes of `x` is one to handle: one to escape, or from
// 0x80 (exact for the whole word, not per byte).
constexpr bool mot_a_traiter(std::uint64_t x) { return (x & HAUT) != 0 || mot_a_echapper(x); }

#if defined(__SSE2__)
// The same for 16 bytes at once, a bit per byte.
struct Bloc {
    __m128i x;
    explicit Bloc(const char* p) : x(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) {}
    int a_echapper() const {
        // Below 0x20: none of the three high bits set.
        const __m128i controle =
            _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xE0))), _mm_setzero_si128());
        const __m128i guillemet = _mm_cmpeq_epi8(x, _mm_set1_epi8('"'));
        const __m128i barre = _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'));
        return _mm_movemask_epi8(_mm_or_si128(controle, _mm_or_si128(guillemet, barre)));
    }
    int a_traiter() const { return a_echapper() | _mm_movemask_epi8(x); }
};
#endif

}  // namespace

bool echapper_texte_json(std::string_view s, std::string& out) {
    // Paths are mostly plain: they are passed over 16 bytes, then a word,
    // at a time.
    std::size_t k = 0;
#if defined(__SSE2__)
    while (k + 16 <= s.size() && Bloc(s.data() + k).a_traiter() == 0) {
        k += 16;
    }
#endif
    for (; k + 8 <= s.size(); k += 8) {
        std::uint64_t mot;
        std::memcpy(&mot, s.data() + k, 8);
        if (mot_a_traiter(mot)) {
            break;
        }
    }
    while (k < s.size() && OCTETS_A_TRAITER[static_cast<unsigned char>(s[k])] == 0) {
        ++k;
    }
    out.append(s.data(), k);
    if (k == s.size()) {
        return true;
    }
    // Everything before k is ASCII, so the rest starts on a character.
    if (!is_valid_utf8(s.substr(k))) {
        return false;
    }
    std::size_t debut = k;
    for (; k < s.size(); ++k) {
        // Blocks and words with nothing to escape, non-ASCII characters
        // included, are passed over whole.
#if defined(__SSE2__)
        while (k + 16 <= s.size() && Bloc(s.data() + k).a_echapper() == 0) {
            k += 16;
        }
#endif
        while (k + 8 <= s.size()) {
            std::uint64_t mot;
            std::memcpy(&mot, s.data() + k, 8);
            if (mot_a_echapper(mot)) {
                break;
            }
            k += 8;
        }
        if (k >= s.size()) {
            break;
        }
        const auto u = static_cast<unsigned char>(s[k]);
        if (OCTETS_A_TRAITER[u] != 1) {
            continue;
        }
        out.append(s.data() + debut, k - debut);
        debut = k + 1;
        switch (u) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                static constexpr char chiffres[] = "0123456789abcdef";
                out += "\\u00";
                out += chiffres[u >> 4];
                out += chiffres[u & 0xF];
            }
        }
    }
    out.append(s.data() + debut, s.size() - debut);
    return true;
}

}  // namespace quenza::operations
