#pragma once

// What a support message is made of, as plain functions: the address and
// message checks, the subject and body, the record posted to the support
// form, the mail-program link, the technical lines, and the contact links.
// The technical lines pass through the diagnostics recorder's anonymiser.

#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::pages {

// The last problem of an operation, kept in memory until it is sent or
// dismissed.
struct SupportProblem {
    std::string message;                   // at most 400 code points
    std::string fichier;                   // "" when none
    std::vector<std::string> non_traites;  // the first 10
    std::int64_t nb_non_traites = 0;       // the whole count
    std::string quand;                     // "dd/mm/yyyy HH:MM", local time
};

// Builds the record: the message cut to its first 400 code points, the
// first 10 unprocessed files and their whole count.
SupportProblem make_support_problem(std::string_view message, std::string_view fichier,
                                    const std::vector<std::string>& non_traites, std::string quand);
// The current local time as "dd/mm/yyyy HH:MM".
std::string support_problem_now();

// "^[^@\s]+@[^@\s]+\.[^@\s]+$" over the whole (already trimmed) address.
bool support_email_valide(std::string_view adresse);
// At least 3 code points.
bool support_message_suffisant(std::string_view message);
// Leading and trailing Unicode white space removed.
std::string support_trim(std::string_view text);

// What a support view refuses, address first: none when both pass, else the
// text key of the message shown ("support_email_invalide",
// "support_message_vide").
std::optional<std::string> support_refus(std::string_view adresse_trimmed, std::string_view message_trimmed);

// Subject and body of a support message. `textes`: the assistant texts of
// the language. `diagnostic`: the technical lines.
struct SupportMessage {
    std::string sujet;
    std::string corps;
};
SupportMessage support_message(const Json& textes, bool probleme_stocke, std::string_view description,
                               std::string_view diagnostic);

// The record posted to the form: email, _replyto, _subject, message,
// source, langue, in this order.
Json support_submission(std::string_view email, const SupportMessage& m, std::string_view langue);

// Percent-encoding of UTF-8 bytes with upper-case digits; only ASCII
// letters, digits and "-._~/" stay.
std::string support_percent_encode(std::string_view text);
// Cuts an encoded link to at most `limite` characters without leaving a
// broken escape behind: never inside "%XY", never between the escapes of
// one UTF-8 character.
std::string support_cut_link(std::string_view link, std::size_t limite);
// "mailto:" + address + "?subject=" + E(subject) + "&body=" + E(body), cut
// to 1,900 characters at a whole escape.
inline constexpr std::size_t SUPPORT_MAILTO_MAX = 1900;
std::string support_mailto(std::string_view adresse, const SupportMessage& m);

// Contact links of the reviews page.
std::string contact_mailto(std::string_view adresse);

// The previous run when it did not end cleanly.
struct SessionPrecedente {
    std::optional<bool> operation;
    std::optional<bool> arret_windows;
    std::optional<std::string> maj;
    std::optional<std::string> phase;
    std::optional<std::string> etape;
    std::optional<std::int64_t> fichiers_vus;
    std::optional<std::string> fichier_ext;
};

// The support view's reading of the recorder's previous-session record:
// each key of the right type, absent otherwise; none for no record.
std::optional<SessionPrecedente> session_precedente_de(const std::optional<Json>& record);

// What the technical lines are made of.
struct DiagnosticInputs {
    std::string version;
    std::optional<std::string> plateforme;  // none: "win32"
    std::string lang;
    std::string page;
    std::optional<SupportProblem> probleme;
    std::optional<SessionPrecedente> precedente;
    std::string dernieres_erreurs;  // already anonymised by the recorder
};

// The technical lines joined by "\n", no line break at the end. The
// problem's message, file and unprocessed names go through the anonymiser,
// so no path or user name leaves the program.
std::string support_diagnostic(const Json& textes, const DiagnosticInputs& in);

// The system's own identification: product name and kernel version.
std::optional<std::string> plateforme_systeme();

}  // namespace quenza::pages
