/*
 * Builds the text of support requests from typed input, stored problems and system facts, keeping
 * no record between calls. Typed text is meant to go through support_trim, then support_refus,
 * before support_message joins it with the ready-made output of support_diagnostic. The resulting
 * subject and body feed either support_submission, for the form, or support_mailto, which
 * percent-encodes and then shortens them. Wording comes mostly from a JSON table of texts read
 * through one tolerant helper. Lengths are cut in code points rather than bytes, so no UTF-8
 * character is split.
 */
#include "pages/support_text.h"

#include "platform/numeric.h"
#include "platform/os.h"
#include "services/anonymiser.h"
#include "sorting/settings.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QSysInfo>


namespace quenza::pages {

namespace {

// A missing key, a value that is not a string or a table that is not an object all give "", so an
// incomplete language leaves a gap in the message instead of raising.
std::string texte(const Json& t, const char* cle) {
    if (t.is_object()) {
        auto it = t.find(cle);
        if (it != t.end() && it->is_string()) return it->get<std::string>();
    }
    return {};
}

// The system the program runs on when it cannot describe itself.
std::string systeme_repli() {
#ifdef _WIN32
    return "win32";
#else
    return QSysInfo::kernelType().toStdString();
#endif
}

// Byte offset after the first `n` code points of a UTF-8 text.
std::size_t offset_after_code_points(std::string_view s, std::size_t n) {
    // Each turn takes one byte, then the continuation bytes (10xxxxxx) behind it, so the offset
    // falls between characters: "éa" with n = 1 gives 2. A text shorter than n gives its whole
    // size.
    std::size_t i = 0;
    std::size_t count = 0;
    while (i < s.size() && count < n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++count;
    }
    return i;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte an escape at `pos` stands for, or -1 when there is none there.
int escape_at(std::string_view s, std::size_t pos) {
    // All three bytes must lie inside the text before any is read; "%C3" at 0 just fits.
    if (pos + 3 > s.size()) return -1;
    if (s[pos] != '%') return -1;
    const int hi = hex_value(s[pos + 1]);
    const int lo = hex_value(s[pos + 2]);
    if (hi < 0 || lo < 0) return -1;
    // "%C3" gives 12 * 16 + 3 = 195.
    return hi * 16 + lo;
}

// The size is passed because a string_view need not end in a NUL.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

SupportProblem make_support_problem(std::string_view message, std::string_view fichier,
                                    const std::vector<std::string>& non_traites, std::string quand) {
    SupportProblem p;
    p.message = std::string(message.substr(0, offset_after_code_points(message, 400)));
    p.fichier = std::string(fichier);
    // Only the list is capped; the count below keeps the full number, and support_diagnostic shows
    // the difference.
    for (std::size_t i = 0; i < non_traites.size() && i < 10; ++i) p.non_traites.push_back(non_traites[i]);
    p.nb_non_traites = static_cast<std::int64_t>(non_traites.size());
    p.quand = std::move(quand);
    return p;
}

std::string support_problem_now() {
    // Case matters in this format: "MM" is the month, "mm" the minutes.
    return QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")).toStdString();
}

bool support_email_valide(std::string_view adresse) {
    // Compiled once and reused. The Unicode option makes \s cover spaces outside ASCII too, such
    // as the no-break space, so these are refused inside an address.
    static const QRegularExpression re(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    const QString a = q(adresse);
    // "$" would also accept a final line feed; the whole text must match.
    const auto m = re.match(a, 0, QRegularExpression::NormalMatch);
    return m.hasMatch() && m.capturedLength(0) == a.size();
}

// Spaces count as characters here, so the text must be trimmed first: three spaces alone would
// pass.
bool support_message_suffisant(std::string_view message) { return utf8_length(message) >= 3; }

std::string support_trim(std::string_view text) { return q(text).trimmed().toStdString(); }

std::optional<std::string> support_refus(std::string_view adresse_trimmed, std::string_view message_trimmed) {
    if (!support_email_valide(adresse_trimmed)) return std::string("support_email_invalide");
    if (!support_message_suffisant(message_trimmed)) return std::string("support_message_vide");
    return std::nullopt;
}

SupportMessage support_message(const Json& textes, bool probleme_stocke, std::string_view description,
                               std::string_view diagnostic) {
    SupportMessage m;
    m.sujet = "QUENZA " + std::string(APP_VERSION) + " — " +
              texte(textes, probleme_stocke ? "mail_sujet_probleme" : "mail_sujet");
    std::string desc = support_trim(description);
    // A description of white space alone is empty after trimming and gets the placeholder text
    // too.
    if (desc.empty()) desc = texte(textes, "mail_a_completer");
    m.corps = texte(textes, "mail_bonjour") + "\n\n" + desc + "\n\n" + "— " + texte(textes, "mail_infos") + " —\n" +
              std::string(diagnostic) + "\n";
    return m;
}

Json support_submission(std::string_view email, const SupportMessage& m, std::string_view langue) {
    Json j = Json::object();
    j["email"] = std::string(email);
    j["_replyto"] = std::string(email);
    j["_subject"] = m.sujet;
    j["message"] = m.corps;
    j["source"] = "Logiciel QUENZA " + std::string(APP_VERSION);
    j["langue"] = std::string(langue);
    return j;
}

std::string support_percent_encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Worst case: every byte becomes three characters.
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        const bool garde = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (garde) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The loop variable is unsigned, so the shift gives 0 to 15; a signed char would make
            // a negative index for bytes from 0x80 up. Byte 0xC3 gives digits 12 and 3, hence
            // "%C3".
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string support_cut_link(std::string_view link, std::size_t limite) {
    // On a fully encoded link one code point is one byte; counting code points also keeps an
    // unencoded character of the address whole.
    std::string_view s = link.substr(0, offset_after_code_points(link, limite));
    if (s.size() == link.size()) return std::string(s);
    // A "%" or "%X" left at the end is half an escape.
    if (!s.empty() && s.back() == '%') {
        s.remove_suffix(1);
    } else if (s.size() >= 2 && s[s.size() - 2] == '%') {
        s.remove_suffix(2);
    }
    // Whole escapes that begin a UTF-8 character whose other bytes were cut
    // off go too, so the link never ends in half a character.
    std::size_t end = s.size();
    // Counts the continuation bytes (0x80 to 0xBF) met while walking back, one escape at a time,
    // towards the lead byte that owns them.
    std::size_t suites = 0;
    while (end >= 3) {
        const int b = escape_at(s, end - 3);
        // An unescaped character ends the search, and nothing more is removed.
        if (b < 0) break;
        if ((b & 0xC0) == 0x80) {
            ++suites;
            end -= 3;
            continue;
        }
        // The lead byte's high bits tell how many bytes its character has in all; a plain ASCII
        // escape keeps 1.
        std::size_t attendu = 1;
        if ((b & 0xE0) == 0xC0) attendu = 2;
        else if ((b & 0xF0) == 0xE0) attendu = 3;
        else if ((b & 0xF8) == 0xF0) attendu = 4;
        // "%E2%82%AC" cut to "%E2%82" has one continuation byte but needs three bytes in all: 1 +
        // 1 < 3, so the cut moves before "%E2". A complete "%C3%A9" gives 1 + 1 = 2 and stays.
        if (attendu > 1 && suites + 1 < attendu) return std::string(s.substr(0, end - 3));
        break;
    }
    // The whole of s, not its first `end` characters: `end` only served the search.
    return std::string(s);
}

std::string support_mailto(std::string_view adresse, const SupportMessage& m) {
    // The body comes last, so a link that is too long first loses the end of the body, where
    // support_message puts the technical lines.
    const std::string link = "mailto:" + std::string(adresse) + "?subject=" + support_percent_encode(m.sujet) +
                             "&body=" + support_percent_encode(m.corps);
    return support_cut_link(link, SUPPORT_MAILTO_MAX);
}

std::string contact_mailto(std::string_view adresse) {
    // The subject is written already encoded; the address goes in unchanged.
    return "mailto:" + std::string(adresse) + "?subject=QUENZA%20-%20Mon%20avis";
}

std::optional<SessionPrecedente> session_precedente_de(const std::optional<Json>& record) {
    if (!record || !record->is_object()) return std::nullopt;
    const Json& r = *record;
    // No conversion is made: a number or a string under the key counts as absent.
    auto booleen = [&](const char* cle) -> std::optional<bool> {
        auto it = r.find(cle);
        if (it == r.end() || !it->is_boolean()) return std::nullopt;
        return it->get<bool>();
    };
    auto chaine = [&](const char* cle) -> std::optional<std::string> {
        auto it = r.find(cle);
        if (it == r.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    SessionPrecedente s;
    s.operation = booleen("operation");
    s.arret_windows = booleen("arret_windows");
    s.maj = chaine("maj");
    s.phase = chaine("phase");
    s.etape = chaine("etape");
    // A value that is not an integer leaves the field empty, which support_diagnostic prints as
    // "?".
    if (auto it = r.find("fichiers_vus"); it != r.end() && it->is_number_integer()) {
        s.fichiers_vus = it->get<std::int64_t>();
    }
    s.fichier_ext = chaine("fichier_ext");
    return s;
}

std::string support_diagnostic(const Json& textes, const DiagnosticInputs& in) {
    std::vector<std::string> l;
    l.push_back("QUENZA " + in.version);
    // The labelled lines read as the user's language writes a colon.
    const std::string dp = texte(textes, "diag_deux_points");
    l.push_back(texte(textes, "diag_systeme") + dp + (in.plateforme ? *in.plateforme : systeme_repli()));
    l.push_back(texte(textes, "diag_langue") + dp + in.lang);
    l.push_back(texte(textes, "diag_ecran") + dp + in.page);
    if (in.probleme) {
        const SupportProblem& p = *in.probleme;
        l.push_back(texte(textes, "diag_probleme") + " (" + p.quand + ")" + dp + services::_anonymiser(p.message));
        if (!p.fichier.empty()) l.push_back(texte(textes, "diag_fichier") + dp + services::_anonymiser(p.fichier));
        for (const std::string& nom : p.non_traites) l.push_back("  • " + services::_anonymiser(nom));
        const auto listes = static_cast<std::int64_t>(p.non_traites.size());
        // With 25 unprocessed files, 10 are listed and this line reads "… (+15)".
        if (p.nb_non_traites > listes) l.push_back("  … (+" + std::to_string(p.nb_non_traites - listes) + ")");
    }
    // Absent flags count as false: without `operation` there is no line, while without
    // `arret_windows` the line is still written.
    if (in.precedente && in.precedente->operation.value_or(false) && !in.precedente->arret_windows.value_or(false)) {
        const SessionPrecedente& s = *in.precedente;
        // An empty phase is treated like a missing one and gives way to `etape`.
        const std::string phase = s.phase && !s.phase->empty() ? *s.phase : s.etape.value_or("");
        l.push_back("Dernière fermeture inattendue : " + s.maj.value_or("?") + " · " + services::_anonymiser(phase) +
                    " · " + (s.fichiers_vus ? std::to_string(*s.fichiers_vus) : std::string("?")) +
                    " fichiers vus · dernier fichier " + s.fichier_ext.value_or(""));
    }
    if (!in.dernieres_erreurs.empty()) {
        l.push_back("Dernières erreurs (anonymes) :");
        l.push_back(in.dernieres_erreurs);
    }
    std::string out;
    for (std::size_t i = 0; i < l.size(); ++i) {
        // The break goes before each line but the first, so none trails; support_message adds its
        // own after the diagnostic.
        if (i) out += "\n";
        out += l[i];
    }
    return out;
}

std::optional<std::string> plateforme_systeme() {
    std::string description = platform::os_description();
    // Returning none rather than "" lets support_diagnostic fall back to systeme_repli.
    if (description.empty()) return std::nullopt;
    return description;
}

}  // namespace quenza::pages
