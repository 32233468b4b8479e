/*
 * Checks the text side of the support form: address and message validation, the mail subject and
 * body, the submitted JSON, mailto links, and the diagnostic block added to a message. Most checks
 * are tables of inputs with exact expected strings, so a change of wording, spacing or order shows
 * up at once. Problem records are built by make_support_problem and session records by
 * session_precedente_de; the diagnostic test then feeds both kinds to support_diagnostic. Lengths
 * are counted in code points for messages but in encoded characters for links, and several rows
 * exist only to tell these apart.
 */
#include "pages/support_text.h"

#include "platform/numeric.h"
#include "sorting/settings.h"
#include "support/temp_dir.h"

#include <QByteArray>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::pages;

namespace {

// The texts for an unexpected end and for recent errors have no key here: support_diagnostic
// supplies that French wording itself, and does so even with the English table used at the end.
Json textes_fr() {
    return Json{{"mail_bonjour", "Bonjour Solvane,"},
                {"mail_a_completer", "(Décrivez ici votre question ou votre problème.)"},
                {"mail_infos", "Informations techniques ajoutées par QUENZA"},
                {"mail_sujet", "Question"},
                {"mail_sujet_probleme", "Problème rencontré"},
                {"diag_systeme", "Système"},
                {"diag_deux_points", " : "},
                {"diag_langue", "Langue"},
                {"diag_ecran", "Écran"},
                {"diag_probleme", "Dernier problème"},
                {"diag_fichier", "Fichier concerné"}};
}

// The result is the key of the refusal text, or nothing when both fields pass. The address is
// judged first, so a row with both wrong reports the address. No trimming happens inside: a final
// line feed is enough to refuse an address, so callers need support_trim beforehand.
TEST(SupportValidation, AddressAndMessageTable) {
    struct Row {
        const char* name;
        const char* adresse;
        const char* message;
        std::optional<std::string> refus;
    } rows[] = {
        {"valid", "ana@exemple.fr", "Bonjour", std::nullopt},
        {"dots_before_and_after", "a.b@mail.co.uk", "abc", std::nullopt},
        {"space_inside", "ana @exemple.fr", "Bonjour", "support_email_invalide"},
        {"no_at", "ana.exemple.fr", "Bonjour", "support_email_invalide"},
        {"two_at", "a@b@c.fr", "Bonjour", "support_email_invalide"},
        {"no_dot_after_at", "ana@exemple", "Bonjour", "support_email_invalide"},
        {"nothing_after_last_dot", "ana@exemple.", "Bonjour", "support_email_invalide"},
        {"final_line_feed", "ana@exemple.fr\n", "Bonjour", "support_email_invalide"},
        {"empty_address", "", "Bonjour", "support_email_invalide"},
        {"both_wrong_address_first", "x", "", "support_email_invalide"},
        {"two_characters", "ana@exemple.fr", "ab", "support_message_vide"},
        {"three_characters", "ana@exemple.fr", "abc", std::nullopt},
        {"two_emoji_are_two", "ana@exemple.fr", "😀😀", "support_message_vide"},
        {"three_accented", "ana@exemple.fr", "été", std::nullopt},
    };
    // The minimum of three is counted in code points: two emoji take eight UTF-8 bytes yet count
    // as 2 and are refused, while "été" takes five bytes, counts as 3 and passes.
    for (const auto& r : rows) EXPECT_EQ(support_refus(r.adresse, r.message), r.refus) << r.name;
    // Trimming comes first: surrounding blanks never make a refusal.
    EXPECT_EQ(support_trim("  ana@exemple.fr \t"), "ana@exemple.fr");
    // Trimming can bring a message under the minimum: these nine characters shrink to two.
    EXPECT_EQ(support_trim("\n\n  ab  \n"), "ab");
}

TEST(SupportMessageText, SubjectAndBody) {
    const auto t = textes_fr();
    // Outer blanks are removed but the inner line break stays, so "  Ma question\nligne 2 \n"
    // becomes two clean lines in the body.
    auto m = support_message(t, false, "  Ma question\nligne 2 \n", "QUENZA 1.1.3\nLangue : FR");
    EXPECT_EQ(m.sujet, "QUENZA " + std::string(APP_VERSION) + " — Question");
    EXPECT_EQ(m.corps,
              "Bonjour Solvane,\n\nMa question\nligne 2\n\n— Informations techniques ajoutées par QUENZA —\n"
              "QUENZA 1.1.3\nLangue : FR\n");
    // A message of blanks only is replaced by the invitation to complete it, and the true flag
    // selects the problem subject.
    m = support_message(t, true, "   ", "D");
    EXPECT_EQ(m.sujet, "QUENZA " + std::string(APP_VERSION) + " — Problème rencontré");
    EXPECT_EQ(m.corps, "Bonjour Solvane,\n\n(Décrivez ici votre question ou votre problème.)\n\n"
                       "— Informations techniques ajoutées par QUENZA —\nD\n");
}

TEST(SupportMessageText, SubmissionMembersInOrder) {
    const Json j = support_submission("ana@exemple.fr", {"S", "B"}, "EN");
    // Keys are collected by iteration because the order is part of the expectation; lookups by
    // name would not notice a change.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"email", "_replyto", "_subject", "message", "source", "langue"}));
    EXPECT_EQ(j["_replyto"], "ana@exemple.fr");
    EXPECT_EQ(j["source"], "Logiciel QUENZA " + std::string(APP_VERSION));
    EXPECT_EQ(j["langue"], "EN");
}

// Encoding works on UTF-8 bytes, so "é" gives two escapes and "—" three. Letters, digits and - _ .
// ~ / pass unchanged, while the characters that structure a link, such as ? & = and %, are
// escaped.
TEST(SupportMailto, PercentEncoding) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"a b", "a%20b"},
        {"l1\nl2", "l1%0Al2"},
        {"A-z_0.9~/", "A-z_0.9~/"},
        {"é", "%C3%A9"},
        {"—", "%E2%80%94"},
        {"?&=+%", "%3F%26%3D%2B%25"},
    };
    for (const auto& r : rows) EXPECT_EQ(support_percent_encode(r.in), r.out) << r.in;
    EXPECT_EQ(contact_mailto("contact@quenza.app"), "mailto:contact@quenza.app?subject=QUENZA%20-%20Mon%20avis");
}

TEST(SupportMailto, CutNeverBreaksAnEscape) {
    // The prefix decides where the 1,900th character falls.
    struct Row {
        const char* name;
        std::size_t prefix;  // ASCII characters before the encoded text
        const char* tail;    // raw text encoded after them
        std::size_t expected_len;
    } rows[] = {
        {"cut_after_percent", 1899, "é", 1899},           // "...%" -> dropped
        {"cut_after_first_digit", 1898, "é", 1898},       // "...%C" -> dropped
        {"cut_between_bytes_of_e", 1897, "é", 1897},      // "%C3" of "%C3%A9" -> dropped
        {"whole_e_kept", 1894, "é", 1900},                // "%C3%A9" complete
        {"three_byte_char_two_kept", 1894, "—", 1894},    // "%E2%80" of three -> dropped
        {"three_byte_char_whole", 1891, "—x", 1900},      // "%E2%80%94" + "x"
        {"plain_ascii", 1950, "", 1900},
    };
    for (const auto& r : rows) {
        // The 20 trailing letters push each link over the limit, so the cut really runs. With
        // prefix 1897, the é would fill 1898 to 1903; cutting at 1900 leaves "%C3", half a
        // character, so the length falls back to 1897. With prefix 1891, the nine characters of
        // the dash end exactly at 1900 and the x is lost.
        const std::string link = std::string(r.prefix, 'a') + support_percent_encode(r.tail) + std::string(20, 'z');
        const std::string cut = support_cut_link(link, 1900);
        EXPECT_EQ(cut.size(), r.expected_len) << r.name;
        // The cut may only shorten: what remains must be an unchanged start of the link.
        EXPECT_EQ(link.substr(0, cut.size()), cut) << r.name;
        // What is left decodes to whole characters.
        const QByteArray decoded = QByteArray::fromPercentEncoding(QByteArray::fromStdString(cut));
        EXPECT_TRUE(is_valid_utf8(decoded.toStdString())) << r.name;
        EXPECT_NE(cut.back(), '%') << r.name;
    }
    // A link under the limit comes back as it was.
    EXPECT_EQ(support_cut_link("mailto:x", 1900), "mailto:x");
}

TEST(SupportMailto, LongBodyCutAtWholeCharacters) {
    std::string body;
    // Each pair encodes to nine characters, "%C3%A9%20", so the body alone reaches 3,600.
    for (int i = 0; i < 400; ++i) body += "é ";
    const std::string link = support_mailto("support@quenza.app", {"Sujet é", body});
    EXPECT_LE(link.size(), SUPPORT_MAILTO_MAX);
    // Dropping an unfinished é costs at most five characters ("%C3%A"), so the link must end close
    // to the limit; a larger loss means too much was cut.
    EXPECT_GE(link.size(), SUPPORT_MAILTO_MAX - 8);
    EXPECT_EQ(link.rfind("mailto:support@quenza.app?subject=Sujet%20%C3%A9&body=", 0), 0u);
    const QByteArray decoded = QByteArray::fromPercentEncoding(QByteArray::fromStdString(link));
    EXPECT_TRUE(is_valid_utf8(decoded.toStdString()));
}

TEST(SupportProblemRecord, CutsAndCounts) {
    std::string msg(398, 'a');
    // The message is 403 bytes long, so a cut at 400 bytes would lose the final è that the 400
    // code points must keep.
    msg += "éèx";  // 401 code points
    std::vector<std::string> files;
    for (int i = 0; i < 25; ++i) files.push_back("f" + std::to_string(i));
    const auto p = make_support_problem(msg, "", files, "05/03/2026 14:07");
    EXPECT_EQ(utf8_length(p.message), 400u);
    EXPECT_EQ(p.message, std::string(398, 'a') + "éè");
    EXPECT_EQ(p.non_traites.size(), 10u);
    EXPECT_EQ(p.non_traites.front(), "f0");
    // The list stops at 10 names but the count keeps the full 25, which lets the diagnostic say
    // how many are not shown.
    EXPECT_EQ(p.nb_non_traites, 25);
    EXPECT_EQ(make_support_problem("", "", {}, "q").message, "");
    // The same 16-character shape as "05/03/2026 14:07".
    EXPECT_EQ(support_problem_now().size(), 16u);
}

TEST(SupportDiagnostic, PreviousSessionReadFromTheRecordersRecord) {
    // No record, or JSON that is not an object, gives no session at all; an object gives one even
    // if every known field is absent.
    EXPECT_FALSE(session_precedente_de(std::nullopt).has_value());
    EXPECT_FALSE(session_precedente_de(Json::array()).has_value());
    const Json r = Json::parse(
        R"({"version":"1.1.3","etape":"opération en cours","operation":true,"phase":"🔍 Simulation : 3/9...",)"
        R"("fichiers_vus":42,"fichier_ext":".jpg","maj":"2026-03-05T14:07:00"})");
    const auto s = session_precedente_de(r);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->operation, true);
    // A missing member stays without a value, which is distinct from false.
    EXPECT_FALSE(s->arret_windows.has_value());
    EXPECT_EQ(s->maj, "2026-03-05T14:07:00");
    EXPECT_EQ(s->phase, "🔍 Simulation : 3/9...");
    EXPECT_EQ(s->etape, "opération en cours");
    EXPECT_EQ(s->fichiers_vus, 42);
    EXPECT_EQ(s->fichier_ext, ".jpg");
    // Values of another type read as absent; the unreadable marker has no
    // operation, so the support lines say nothing of it.
    const auto illisible = session_precedente_de(Json{{"illisible", true}, {"version", "1.1.3"}});
    ASSERT_TRUE(illisible.has_value());
    EXPECT_FALSE(illisible->operation.has_value());
    // Types are checked field by field: 1 is not taken as a boolean nor "42" as a number, yet the
    // valid arret_windows beside them is still read.
    const auto faux = session_precedente_de(Json{{"operation", 1}, {"fichiers_vus", "42"}, {"arret_windows", true}});
    EXPECT_FALSE(faux->operation.has_value());
    EXPECT_FALSE(faux->fichiers_vus.has_value());
    EXPECT_EQ(faux->arret_windows, true);
}

// One diagnostic input with its expected tail. The fixed lines end without a line break, so each
// non-empty tail starts with one.
struct DiagCase {
    const char* name;
    std::optional<SupportProblem> probleme;
    std::optional<SessionPrecedente> precedente;
    std::string erreurs;
    std::string attendu_apres_4;  // lines after the four fixed ones
};

TEST(SupportDiagnostic, LinesTable) {
    // Sets the user name and home folder for this test, matching the home paths in the rows, which
    // must come out as [chemin] plus their extension.
    test::ScopedEnv u1("USERNAME", "solene");
    test::ScopedEnv u2("USER", "solene");
    test::ScopedEnv h("HOME", "/home/solene");
    std::vector<std::string> douze;
    // Twelve names are two over the ten that a problem record keeps, hence the closing "… (+2)".
    for (int i = 0; i < 12; ++i) douze.push_back("/home/solene/f" + std::to_string(i) + ".jpg");
    // The phase is present but empty, so the line shows the step, "opération en cours", in its
    // place.
    SessionPrecedente tri{true, std::nullopt, "2026-03-05T14:07:00", "", "opération en cours", 42, "jpg"};
    SessionPrecedente arret = tri;
    // A Windows shutdown explains the end of the session, so the line is left out although an
    // operation was running.
    arret.arret_windows = true;
    // No field has a value; without a known operation nothing is reported.
    SessionPrecedente vide;
    // With no description of the system, its kind: never "win32" off Windows.
#ifdef _WIN32
    const std::string systeme = "win32";
#else
    const std::string systeme = "linux";
#endif
    const std::vector<DiagCase> rows = {
        {"nothing", std::nullopt, std::nullopt, "", ""},
        {"twelve_files",
         make_support_problem("Erreur sur /home/solene/a.mp4", "/home/solene/a.mp4", douze, "05/03/2026 14:07"),
         std::nullopt, "",
         "\nDernier problème (05/03/2026 14:07) : Erreur sur [chemin].mp4\nFichier concerné : [chemin].mp4"
         "\n  • [chemin].jpg\n  • [chemin].jpg\n  • [chemin].jpg\n  • [chemin].jpg\n  • [chemin].jpg"
         "\n  • [chemin].jpg\n  • [chemin].jpg\n  • [chemin].jpg\n  • [chemin].jpg\n  • [chemin].jpg\n  … (+2)"},
        {"three_named_no_file", make_support_problem("m", "", {"a", "b", "c"}, "q"), std::nullopt, "",
         "\nDernier problème (q) : m\n  • a\n  • b\n  • c"},
        {"no_files_at_all", make_support_problem("m", "", {}, "q"), std::nullopt, "", "\nDernier problème (q) : m"},
        {"unexpected_end_phase_from_step", std::nullopt, tri, "",
         "\nDernière fermeture inattendue : 2026-03-05T14:07:00 · opération en cours · 42 fichiers vus · dernier "
         "fichier jpg"},
        {"system_shutdown_no_line", std::nullopt, arret, "", ""},
        {"empty_record_no_line", std::nullopt, vide, "", ""},
        {"errors_block", std::nullopt, std::nullopt, "l1\nl2", "\nDernières erreurs (anonymes) :\nl1\nl2"},
    };
    for (const auto& r : rows) {
        // The system description is left out here, so the second line falls back to the platform's
        // kind.
        DiagnosticInputs in{"1.1.3", std::nullopt, "FR", "home", r.probleme, r.precedente, r.erreurs};
        EXPECT_EQ(support_diagnostic(textes_fr(), in),
                  "QUENZA 1.1.3\nSystème : " + systeme + "\nLangue : FR\nÉcran : home" + r.attendu_apres_4)
            << r.name;
    }
    // Only the running operation is known, which is enough for the line to appear. The missing
    // date and count are shown as "?", while the phase and extension are left empty, hence the two
    // spaces between the dots and the space at the end.
    SessionPrecedente sans_valeurs{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt};
    DiagnosticInputs in{"1.1.3", "Linux 6.1", "EN", "faq", std::nullopt, sans_valeurs, ""};
    const Json en{{"diag_systeme", "System"}, {"diag_deux_points", ": "}, {"diag_langue", "Language"},
                  {"diag_ecran", "Screen"}};
    EXPECT_EQ(support_diagnostic(en, in),
              "QUENZA 1.1.3\nSystem: Linux 6.1\nLanguage: EN\nScreen: faq\n"
              "Dernière fermeture inattendue : ? ·  · ? fichiers vus · dernier fichier ");
}

}  // namespace
