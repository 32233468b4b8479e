#include "operations/undo_entry_text.h"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace quenza::operations {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view sans_blancs(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The text of a JSON string without its quotes: '"', '\' and the control
// characters escaped (the short forms where JSON has one, else \u00xx in
// lower case), everything else as it is. False on a byte sequence that is
// not well-formed UTF-8 (an overlong form, a surrogate, beyond U+10FFFF,
// a sequence cut short).
bool echapper(std::string_view s, std::string& out) {
    static const char* const hex = "0123456789abcdef";
    std::size_t debut = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c < 0x80) {
            out.append(s.data() + debut, i - debut);
            switch (c) {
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
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                default: {
                    const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0x0f]};
                    out.append(u, 6);
                    break;
                }
            }
            ++i;
            debut = i;
            continue;
        }
        std::size_t len = 0;
        unsigned char bas = 0x80;
        unsigned char haut = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c == 0xE0) {
            len = 3;
            bas = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            len = 3;
        } else if (c == 0xED) {
            len = 3;
            haut = 0x9F;
        } else if (c == 0xF0) {
            len = 4;
            bas = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            len = 4;
        } else if (c == 0xF4) {
            len = 4;
            haut = 0x8F;
        } else {
            return false;
        }
        if (n - i < len) {
            return false;
        }
        const auto c1 = static_cast<unsigned char>(s[i + 1]);
        if (c1 < bas || c1 > haut) {
            return false;
        }
        for (std::size_t k = 2; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        // A well-formed sequence is copied with the run it is part of.
        i += len;
    }
    out.append(s.data() + debut, n - debut);
    return true;
}

void entier(std::int64_t v, std::string& out) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The members of a record, each handed to `membre` as its name and a
// writer of its value, in the order `UndoEntry::to_json` sets them.
template <typename Membre>
bool membres(const UndoEntry& e, Membre&& membre) {
    const auto texte = [](std::string_view v) {
        return [v](std::string& out) {
            out.push_back('"');
            if (!echapper(v, out)) {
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

bool ajouter_entree_compacte(const UndoEntry& entry, std::string& out) {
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

std::optional<std::string> ligne_evenement(const UndoEntry& entry, UndoEntryStatus status) {
    std::string ligne;
    ligne.reserve(96 + entry.source.size() + entry.destination.size() + entry.operation_source_root.size() +
                  entry.operation_destination_root.size() + 3 * 64);
    ligne += "{\"id\":\"";
    if (!echapper(sans_blancs(entry.id), ligne)) {
        return std::nullopt;
    }
    ligne += "\",\"status\":\"";
    ligne += undo_entry_status_text(status);
    ligne += "\",\"entry\":";
    if (!ajouter_entree_compacte(entry, ligne)) {
        return std::nullopt;
    }
    ligne += "}\n";
    return ligne;
}

bool texte_element_entree(const UndoEntry& entry, std::string& out) {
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

}  // namespace quenza::operations
