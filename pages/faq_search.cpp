/*
 * Holds the FAQ page's widget-free logic as plain functions whose results depend on their
 * arguments alone. Open states are looked up in one of two maps, chosen by whether a query is
 * applied, and changes are stored in the map chosen the same way. Search folds the query and the
 * searchable text alike, then looks for one inside the other.
 */
#include "pages/faq_search.h"

#include <QString>

#include <algorithm>

namespace quenza::pages {

bool faq_etat(const FaqOpenStates& normaux, const FaqOpenStates& recherche, std::string_view query_appliquee,
              std::string_view genre, const std::string& cle) {
    const bool recherche_active = !query_appliquee.empty();
    const FaqOpenStates& m = recherche_active ? recherche : normaux;
    if (genre == "cat") {
        std::int64_t index = 0;
        try {
            index = std::stoll(cle);
        } catch (...) {
            return recherche_active;
        }
        auto it = m.cat.find(index);
        // Categories default to open in both views. Questions differ: with no entry for "0:2", the
        // result below is false in the normal view and true during a search.
        return it != m.cat.end() ? it->second : true;
    }
    auto it = m.q.find(cle);
    if (it != m.q.end()) return it->second;
    return recherche_active;
}

void faq_definir_etat(FaqOpenStates& normaux, FaqOpenStates& recherche, std::string_view query_appliquee,
                      std::string_view genre, const std::string& cle, bool ouvert) {
    FaqOpenStates& m = query_appliquee.empty() ? normaux : recherche;
    if (genre == "cat") {
        try {
            // The conversion throws before the map is touched, so a key that is not a number adds
            // no entry.
            m.cat[std::stoll(cle)] = ouvert;
        } catch (...) {
        }
        return;
    }
    m.q[cle] = ouvert;
}

std::string faq_cle_question(std::size_t c, std::size_t q) { return std::to_string(c) + ":" + std::to_string(q); }

std::string faq_casefold(std::string_view text) {
    // Qt folds one code point to one; the few full foldings that expand
    // (sharp s, Latin ligatures, dotted capital I, ...) are added here.
    const QString folded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded();
    QString out;
    out.reserve(folded.size());
    // Goes through UTF-16 units. The characters listed each fit in one unit, so the halves of a
    // surrogate pair reach the default case and are copied unchanged.
    for (QChar ch : folded) {
        switch (ch.unicode()) {
            case 0x00DF: out += QStringLiteral("ss"); break;
            case 0x1E9E: out += QStringLiteral("ss"); break;
            case 0x0130: out += QString::fromUtf8("i\u0307"); break;
            case 0x0149: out += QString::fromUtf8("\u02BCn"); break;
            case 0x01F0: out += QString::fromUtf8("j\u030C"); break;
            case 0xFB00: out += QStringLiteral("ff"); break;
            case 0xFB01: out += QStringLiteral("fi"); break;
            case 0xFB02: out += QStringLiteral("fl"); break;
            case 0xFB03: out += QStringLiteral("ffi"); break;
            case 0xFB04: out += QStringLiteral("ffl"); break;
            case 0xFB05: out += QStringLiteral("st"); break;
            case 0xFB06: out += QStringLiteral("st"); break;
            default: out += ch; break;
        }
    }
    return out.toStdString();
}

std::string faq_haystack(std::string_view question, std::string_view answer, std::string_view titre) {
    std::string s;
    s.reserve(question.size() + answer.size() + titre.size() + 2);
    // The line breaks keep a one-line query from matching across the end of one part and the start
    // of the next. Including the title means a search for it shows all the category's questions.
    s.append(question).append("\n").append(answer).append("\n").append(titre);
    return faq_casefold(s);
}

std::string faq_requete(std::string_view texte, std::string_view placeholder) {
    if (texte == placeholder) return {};
    const QString t = QString::fromUtf8(texte.data(), static_cast<qsizetype>(texte.size())).trimmed();
    // Folded the same way as the haystack, which lets faq_question_visible use a plain byte
    // search.
    return faq_casefold(t.toStdString());
}

bool faq_question_visible(std::string_view haystack, std::string_view query) {
    return query.empty() || haystack.find(query) != std::string_view::npos;
}

std::int64_t faq_wraplength_cible(std::optional<std::int64_t> largeur, std::optional<std::int64_t> courant) {
    // A width of 1000 gives 910; 400 would give 310 and is raised to 320. A width of 1 or less
    // counts as unknown.
    if (largeur && *largeur > 1) return std::max<std::int64_t>(320, *largeur - 90);
    if (courant && *courant != 0) return *courant;
    return 820;
}

bool faq_rewrap_necessaire(std::int64_t cible, std::optional<std::int64_t> courant) {
    if (!courant) return true;
    const std::int64_t ecart = cible > *courant ? cible - *courant : *courant - cible;
    // With 710 in force, a target of 721 is ignored and 722 triggers a re-wrap; shrinking to 698
    // does too.
    return ecart >= 12;
}

std::string faq_entete(bool ouvert, std::string_view titre) {
    // The marker is for display only; haystacks are built from the bare title and question.
    std::string s = ouvert ? "▾  " : "▸  ";
    s.append(titre);
    return s;
}

}  // namespace quenza::pages
