// Incident reports: what a report text holds, how far the error log has
// been reported (rotation included), and the upload against a loopback
// HTTPS server.

#include "services/boite_noire.h"

#include "platform/error_log.h"
#include "platform/numeric.h"
#include "platform/os.h"
#include "support/https_server.h"
#include "support/temp_dir.h"

#include <QSysInfo>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace quenza::services {
namespace {

namespace fs = std::filesystem;
using test::HttpsReply;
using test::HttpsServer;

// The Linux session of a user whose name must never leave the computer.
struct Utilisateur {
    // The same name goes into each variable an account or home lookup is likely to read, so the
    // tests can search a report for one word.
    test::ScopedEnv user{"USER", "solene"};
    test::ScopedEnv logname{"LOGNAME", "solene"};
    test::ScopedEnv home{"HOME", "/home/solene"};
    test::ScopedEnv username{"USERNAME", "solene"};
};

// A recorder over a test folder whose reports go to a loopback server.
struct Boite {
    // The order of the members matters. The environment is set first, and the folder and server
    // exist before the recorder and outlive it, since members are destroyed in reverse order. The
    // recorder itself is made in the constructor body, when the fake system below is already in
    // place.
    Utilisateur u;
    test::TempDir dossier;
    HttpsServer serveur;
    std::unique_ptr<BoiteNoire> b;
    platform::ScopedOsFake os{[] {
        platform::OsFake f;
        f.memory = [] {
            // Shifting by 20 turns mebibytes into bytes: 8192 << 20 is the value the report prints
            // as 8192 Mo. Fixed figures keep the memory line the same on any machine.
            return std::optional<platform::MemoryStatus>(platform::MemoryStatus{8192ull << 20, 3000ull << 20, 60});
        };
        return f;
    }()};

    explicit Boite(std::optional<std::string> url = std::nullopt) {
        serveur.route("/v1/rapport", HttpsReply::text(201, "{}"));
        ParametresRapports p;
        // Without an argument the reports go to the local server; an explicit address replaces it
        // while the server keeps running, so a test can show that it received nothing.
        p.url = url ? *url : serveur.url("/v1/rapport");
        p.ca_pem = serveur.ca_pem();
        b = std::make_unique<BoiteNoire>(
            BoiteNoire::Fichiers{dossier / "session_en_cours.json", dossier / "plantage.log", dossier / "erreurs.log"},
            [] { return 0.0; }, p);
    }
    fs::path journal() const { return dossier / "erreurs.log"; }
    // This path is not handed to the recorder, which places the state file next to its other files
    // under this name. A change of that name has to be made here too.
    fs::path etat() const { return dossier / "rapports.json"; }
    // Binary mode keeps line ends as given, so the byte offsets in the tests hold. The temporary
    // stream closes at the end of the statement, so the recorder sees the text at once.
    void ajouter(const std::string& texte) const { std::ofstream(journal(), std::ios::app | std::ios::binary) << texte; }
    Json etat_sur_disque() const {
        const auto j = parse_json(test::read_file(etat()));
        // A missing or malformed state becomes a null value, which equals none of the offsets the
        // tests compare it with.
        return j ? *j : Json();
    }
};

// The system, processor and core count are taken from the machine running the test, and the memory
// figures from the fake in Boite. The type, version and language are fixed text, so this fits
// reports made with "plantage" and "FR", and the version must follow the program's. There is no
// line break at the end; the blocks that follow bring their own.
std::string premieres_lignes() {
    const unsigned n = std::thread::hardware_concurrency();
    return "Type : plantage\nQUENZA 1.1.3 · " + platform::os_description() + " · " +
           QSysInfo::currentCpuArchitecture().toStdString() + " · " + std::to_string(n) +
           " processeurs\nMémoire : 8192 Mo au total, 3000 Mo libres maintenant\nlangue : FR";
}

TEST(IncidentReport, NothingToTellGivesTheFourFirstLines) {
    Boite x;
    EXPECT_EQ(x.b->rapport("plantage", "FR"), premieres_lignes());
    EXPECT_FALSE(fs::exists(x.etat())) << "no error log: no state written";
}

TEST(IncidentReport, PreviousRunBlockWithEveryKey) {
    Boite x;
    // Set directly, in place of a record read from an earlier session. The boot value is in the
    // record but has no place in the expected text.
    x.b->precedente = Json::parse(R"({"version": "1.1.3", "debut": "2024-03-01T09:00:00", "etape": "opération en cours",
        "operation": true, "boot": 1709280000, "phase": "Tri : 40 %", "fichiers_vus": 412, "fichier_ext": ".jpg",
        "fichier_taille_ko": 2048, "source_disque": "fixe", "dest_disque": "amovible", "dest_racine": true,
        "source_onedrive": true, "mode": "move", "maj": "2024-03-01T09:12:44", "arret_windows": true})");
    EXPECT_EQ(x.b->rapport("plantage", "FR"),
              premieres_lignes() +
                  "\n\nSession précédente :  (l'ordinateur a été éteint ou redémarré pendant cette session)\n"
                  "  version 1.1.3 · démarrée 2024-03-01T09:00:00 · dernière note 2024-03-01T09:12:44\n"
                  "  étape : opération en cours · opération en cours : oui\n"
                  "  progression : Tri : 40 %\n"
                  "  fichiers vus : 412 · dernier fichier : .jpg (2048 Ko)\n"
                  "  source : disque fixe · OneDrive · destination : disque amovible (racine du disque)\n"
                  "  mode : move");
}

TEST(IncidentReport, UnreadableAndJustStartedRecords) {
    struct Cas {
        const char* nom;
        const char* record;
        const char* bloc;
    };
    // The rows fix what a gap in the record looks like. An absent start, last note or step prints
    // None, while an absent progress or file count prints nothing. For the size, absent gives "(
    // Ko)" and null gives "(None Ko)". The spaces before line ends belong to the expected text and
    // must not be trimmed.
    const Cas cas[] = {
        {"unreadable", R"({"illisible": true, "version": "1.1.3"})",
         "\n\nSession précédente :\n  version 1.1.3 · démarrée None · dernière note None\n"
         "  étape : None · opération en cours : non\n  progression : \n"
         "  fichiers vus :  · dernier fichier :  ( Ko)\n  source : disque  · destination : disque \n  mode : "},
        {"just started",
         R"({"version": "1.1.3", "debut": "d", "etape": "démarrage", "operation": false, "boot": null,
             "fichiers_vus": 0, "fichier_ext": "", "fichier_taille_ko": null, "maj": "m"})",
         "\n\nSession précédente :\n  version 1.1.3 · démarrée d · dernière note m\n"
         "  étape : démarrage · opération en cours : non\n  progression : \n"
         "  fichiers vus : 0 · dernier fichier :  (None Ko)\n  source : disque  · destination : disque \n  mode : "},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Boite x;
        x.b->precedente = Json::parse(c.record);
        EXPECT_EQ(x.b->rapport("plantage", "FR"), premieres_lignes() + c.bloc);
    }
}

TEST(IncidentReport, CrashTraceAndNewErrorsAreAnonymised) {
    Boite x;
    // The blank start and the final line break are trimmed from the trace, but the indentation of
    // its inner lines stays. The program path shrinks to its last part:
    // /home/solene/bin/quenza(+0x1f2) becomes quenza(+0x1f2).
    x.b->plantage_precedent = "\n  Fatal: SIGSEGV\n  #0 /home/solene/bin/quenza(+0x1f2)\n";
    // The path holds an apostrophe, an accent and a space, places where a simple rule would stop
    // too early and leave "Oréal" or "Devis" behind. Just the extension survives.
    x.ajouter("2024-03-01 09:12:40,001 | ERROR | Copie refusée : C:\\Users\\solene\\L'Oréal\\Devis 2024.pdf\n");
    const std::string r = x.b->rapport("plantage", "FR");
    EXPECT_NE(r.find("\n\nTrace du plantage :\nFatal: SIGSEGV\n  #0 quenza(+0x1f2)\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\n\nDernières erreurs notées :\n2024-03-01 09:12:40,001 | ERROR | Copie refusée : [chemin].pdf"),
              std::string::npos)
        << r;
    for (const char* fuite : {"solene", "Oréal", "Devis", "/home"}) {
        EXPECT_EQ(r.find(fuite), std::string::npos) << fuite << " in\n" << r;
    }
}

// The program's own messages as its log calls write them, each quoting a
// name the text rules alone cannot recognise (or only in part): through the
// real error log, the report and the support tail carry none of it.
struct MessageNomme {
    const char* cas;
    std::string avant;    // the message before the name
    std::string nom;      // a file or folder name, or a path
    std::string apres;    // the message after it
    const char* attendu;  // what the name becomes
    // Each fragment is searched for in the whole text, where all the messages stand together. It
    // must therefore not occur in the fixed words of any row: "Dossier 2" is listed because plain
    // "Dossier" begins other messages.
    std::vector<std::string> fuites;
    std::string second = {};  // a second name, after `apres`

    // ecrit() gives the message with its names marked by log_name, as it goes into the log; lu()
    // gives what a reader should find. A second name is expected as a bare "[chemin]", so it must
    // have no extension.
    std::string ecrit() const { return avant + log_name(nom) + apres + (second.empty() ? "" : log_name(second)); }
    std::string lu() const { return avant + attendu + apres + (second.empty() ? "" : "[chemin]"); }
};

// The rows cover how much of a name may remain: the extension of the last path part, in lower
// case, or nothing. "FACTURE MARTIN.PDF" keeps .pdf, ".notes durand" counts as having no
// extension, and the dots in "Jean.Marc/Dossier 2.1 final/bilan.XLSX" are ignored up to the final
// .xlsx. A line feed or bytes that are not UTF-8 inside a name must not break the replacement.
std::vector<MessageNomme> messages_nommes() {
    return {
        {"lower_case_file_name", "Fichier non range : ", "scan de marie curie.pdf", " -> Permission refusée",
         "[chemin].pdf", {"scan", "marie", "curie"}},
        {"lower_case_word_inside", "Copie déplacée laissée dans le dossier des doublons : ", "Relevé bancaire Dupont.pdf",
         "", "[chemin].pdf", {"Relevé", "bancaire", "Dupont"}},
        {"folder_without_extension", "Le dossier ", "Succession Dupont", " est vide", "[chemin]",
         {"Succession", "Dupont"}},
        {"relative_two_parts", "Dossier non parcouru : ", "Clients/Dupont SARL", " (accès refusé)", "[chemin]",
         {"Clients", "Dupont", "SARL"}},
        {"relative_three_parts_with_spaces", "Dossier non parcouru : ", "Clients/Dupont SARL/2024", "", "[chemin]",
         {"Clients", "Dupont", "SARL"}},
        {"relative_two_parts_lower_case", "Reprise : source laissée en place : ", "martin/notes", "", "[chemin]",
         {"martin", "notes"}},
        {"upper_case", "Fichier non range (illisible) : ", "FACTURE MARTIN.PDF", "", "[chemin].pdf",
         {"FACTURE", "MARTIN"}},
        {"accents_and_apostrophe", "Fichier non range : ", "Photos d'été à Nîmes/IMG_0042.JPG", " -> refus",
         "[chemin].jpg", {"Photos", "été", "Nîmes", "IMG_0042"}},
        {"file_without_extension", "Fichier non range : ", "lisez-moi hélène", " -> nom illisible", "[chemin]",
         {"lisez", "hélène"}},
        {"hidden_file", "Fichier non range : ", ".notes durand", "", "[chemin]", {"notes", "durand"}},
        {"absolute_posix_path", "Rapport d'annulation non écrit : ", "/srv/partage/Succession Dupont/acte notarié.odt",
         " (disque plein)", "[chemin].odt", {"srv", "partage", "Succession", "Dupont", "acte", "notarié"}},
        {"absolute_windows_path", "Profil illisible (", "C:\\Users\\marc\\Clients\\Martin\\devis.pdf", ") : JSON",
         "[chemin].pdf", {"marc", "Clients", "Martin", "devis"}},
        {"quotes_and_angles_inside", "Fichier non range : ", "l'acte \"Durand\" <v2>.docx", " -> refus",
         "[chemin].docx", {"acte", "Durand", "<v2>"}},
        {"an_arrow_inside", "Fichier non range : ", "Dupont -> Martin.txt", " -> refus", "[chemin].txt",
         {"Dupont", "Martin"}},
        {"dotted_folder_then_file", "Dossier de copies non synchronisé : ", "Jean.Marc/Dossier 2.1 final/bilan.XLSX",
         "", "[chemin].xlsx", {"Jean", "Marc", "Dossier 2", "final", "bilan"}},
        {"a_line_feed_inside", "Fichier non range : ", "Dupont\nMartin.txt", "", "[chemin].txt", {"Dupont", "Martin"}},
        {"not_utf8", "Fichier non range : ", std::string("Dupont \xff\xfe Martin.txt"), "", "[chemin].txt",
         {"Dupont", "Martin"}},
        {"two_names_in_one_message", "Annulation : ", "Clients/Dupont", " remis depuis ", "[chemin]",
         {"Clients", "Dupont", "archives", "vieux"}, "archives/Dupont vieux"},
    };
}

TEST(IncidentReport, TheProgramsOwnNamesNeverReachAReport) {
    Boite x;
    // Points the program's error log at the file the recorder reads, so the messages take the real
    // route from log_error to the report.
    ASSERT_TRUE(init_error_log(x.journal()));
    for (const MessageNomme& m : messages_nommes()) log_error(m.ecrit());
    // An exception the program did not word itself: a filesystem error's
    // paths, relative or not, are marked as they are logged.
    try {
        throw fs::filesystem_error("cannot copy", fs::path("Clients/Dupont SARL/bilan.pdf"),
                                   fs::path("/srv/Succession Dupont"), std::make_error_code(std::errc::io_error));
    } catch (...) {
        // Has to be called inside the handler, since it is given a prefix and no exception and
        // must pick up the one being handled.
        log_exception("Copie :");
    }
    // Closed before reading, so the log is complete on disk and later tests do not write into this
    // folder.
    close_error_log();
    const std::string rapport = x.b->rapport("erreur", "FR");
    // Still returns the lines although the report above has just consumed them: this tail does not
    // depend on the stored offset.
    const std::string fin = x.b->dernieres_erreurs(20'000);
    for (const std::string& texte : {rapport, fin}) {
        // The marks serve to find the names and must be gone from the text as well, not just what
        // they enclosed.
        EXPECT_EQ(texte.find(LOG_NAME_OPEN), std::string::npos) << texte;
        EXPECT_EQ(texte.find(LOG_NAME_CLOSE), std::string::npos) << texte;
        for (const MessageNomme& m : messages_nommes()) {
            SCOPED_TRACE(m.cas);
            // Checks that the rest of the message is still there. Without it, dropping whole lines
            // would also pass the search for leaks.
            EXPECT_NE(texte.find(m.lu()), std::string::npos) << texte;
            for (const std::string& f : m.fuites) EXPECT_EQ(texte.find(f), std::string::npos) << f << " in\n" << texte;
        }
        // ("Input/output" before the first path reads as a relative path to
        // the text rules: words of a system message may go, never a name.)
        EXPECT_NE(texte.find("filesystem error: cannot copy: "), std::string::npos) << texte;
        // The two paths of the exception, each in the brackets of the system's message: the first
        // keeps .pdf, the second has no extension.
        EXPECT_NE(texte.find("[chemin].pdf] [[chemin]]"), std::string::npos) << texte;
        EXPECT_EQ(texte.find("SARL"), std::string::npos) << texte;
    }
}

// The session record keeps a marked name as it was written; the report's
// progress line gives it as a path.
TEST(IncidentReport, ANameMarkedInTheSessionRecordIsReplaced) {
    Boite x;
    x.b->maj(Json{{"phase", "Analyse de " + log_name(std::string("Succession Dupont/relevé marie.pdf"))}}, true);
    // The file is read back with no wait in between, so maj must have put the record on disk by
    // the time it returns.
    const auto lu = parse_json(test::read_file(x.dossier / "session_en_cours.json"));
    ASSERT_TRUE(lu);
    // Feeds the record back as that of an earlier session, the way it would be met at the next
    // start.
    x.b->precedente = *lu;
    const std::string r = x.b->rapport("fermeture", "FR");
    EXPECT_NE(r.find("  progression : Analyse de [chemin].pdf\n"), std::string::npos) << r;
    // The two control characters are searched for along with the words, so a name may not be
    // removed with a mark left standing.
    for (const char* f : {"Succession", "Dupont", "relevé", "marie", "\x0e", "\x0f"}) {
        EXPECT_EQ(r.find(f), std::string::npos) << f << " in\n" << r;
    }
}

TEST(IncidentReport, LongCrashTraceWithoutALineBreakLeavesAnEmptyLine) {
    Boite x;
    // A trace this long is cut, and what precedes the next line break is dropped as an incomplete
    // line. With no break in 7000 characters nothing is left but the heading.
    x.b->plantage_precedent = std::string(7000, 'x');
    EXPECT_EQ(x.b->rapport("plantage", "FR"), premieres_lignes() + "\n\nTrace du plantage :\n");
}

// ---- offsets

TEST(ReportOffsets, EachLineGoesIntoOneReportOnly) {
    Boite x;
    x.ajouter("a | ERROR | un\nb | ERROR | deux\n");
    EXPECT_NE(x.b->rapport("erreur", "FR").find("a | ERROR | un\nb | ERROR | deux"), std::string::npos);
    // The stored offset is the size of the log in bytes after the last line reported: 15 for the
    // first line and 17 for the second, 32 in all.
    EXPECT_EQ(x.etat_sur_disque()["erreurs_taille"], fs::file_size(x.journal()));
    EXPECT_EQ(x.b->rapport("erreur", "FR").find("Dernières erreurs"), std::string::npos)
        << "nothing new since the last report";
    x.ajouter("c | ERROR | trois\n");
    const std::string r = x.b->rapport("erreur", "FR");
    EXPECT_NE(r.find("Dernières erreurs notées :\nc | ERROR | trois"), std::string::npos) << r;
    EXPECT_EQ(r.find("deux"), std::string::npos);
}

TEST(ReportOffsets, LookingWithoutAdvancingWritesNothing) {
    Boite x;
    x.ajouter("a | ERROR | un\n");
    // With false the new lines are returned but the offset stays put, so the second call gives the
    // same line and no state file appears.
    EXPECT_EQ(x.b->_erreurs_nouvelles(false), "a | ERROR | un\n");
    EXPECT_EQ(x.b->_erreurs_nouvelles(false), "a | ERROR | un\n");
    EXPECT_FALSE(fs::exists(x.etat()));
}

TEST(ReportOffsets, RotatedLogIsReadFromItsStart) {
    struct Cas {
        const char* nom;
        std::string etat;
    };
    // In each row the stored offset cannot be used, and reading starts again at byte 0. The text
    // "12" is not converted to a number: that would start inside the first line and lose it.
    for (const Cas& c : {Cas{"offset past the new log", R"({"erreurs_taille": 500000})"},
                         Cas{"an array", "[1, 2]"},
                         Cas{"offset as text", R"({"erreurs_taille": "12"})"},
                         Cas{"negative offset", R"({"erreurs_taille": -4})"},
                         Cas{"not JSON", "{\"erreurs_taille\": 5"}}) {
        SCOPED_TRACE(c.nom);
        Boite x;
        std::ofstream(x.etat()) << c.etat;
        std::string log;
        while (log.size() < 1200) log += "2024-03-01 09:00:00,000 | ERROR | ligne " + std::to_string(log.size()) + "\n";
        x.ajouter(log);
        EXPECT_EQ(x.b->_erreurs_nouvelles(), log);
        // The unusable state is replaced by a proper object, even where the file held an array or
        // broken JSON.
        const Json e = x.etat_sur_disque();
        ASSERT_TRUE(e.is_object());
        EXPECT_EQ(e["erreurs_taille"], log.size());
    }
}

TEST(ReportOffsets, NoPieceOfALineIsEverSent) {
    Boite x;
    // A log rotated and grown past the stored offset: the offset falls
    // inside a line, whose end is not sent.
    x.ajouter("aaaa | ERROR | C:\\Users\\x\\secret.txt et suite\nbbbb | ERROR | entier\n");
    // The text before the path takes 15 bytes, so offset 20 falls inside "Users". What follows,
    // "ers\x\secret.txt et suite", no longer looks like a full path and could slip past the
    // anonymising rules, so reading resumes at the next line.
    std::ofstream(x.etat()) << R"({"erreurs_taille": 20})";
    EXPECT_EQ(x.b->_erreurs_nouvelles(), "bbbb | ERROR | entier\n");
    // A line still being written waits for the next report, and then comes
    // whole.
    x.ajouter("cccc | ERROR | début");
    // The offset must stay at the start of the unfinished line. Advancing to the end of the file
    // would lose the first half of it.
    EXPECT_EQ(x.b->_erreurs_nouvelles(), "");
    x.ajouter(" et fin\n");
    EXPECT_EQ(x.b->_erreurs_nouvelles(), "cccc | ERROR | début et fin\n");
    // Once the line is complete the offset is at the end of the file again, with nothing skipped
    // or left over.
    EXPECT_EQ(x.etat_sur_disque()["erreurs_taille"], fs::file_size(x.journal()));
}

TEST(ReportOffsets, StateKeepsOtherKeysOnOneAsciiLine) {
    Boite x;
    std::ofstream(x.etat()) << R"({"dernier_envoi_erreurs": "2024-03-01", "note": "été"})";
    x.ajouter("a | ERROR | un\r\nb | ERROR | deux\n");
    EXPECT_EQ(x.b->_erreurs_nouvelles(), "a | ERROR | un\nb | ERROR | deux\n") << "CR LF read as LF";
    // The existing keys keep their order and the new one comes last; é is written as an escape.
    // The offset counts bytes in the file, including the CR that the returned text lacks: 16 for
    // the first line plus 17 for the second makes 33.
    EXPECT_EQ(test::read_file(x.etat()),
              R"({"dernier_envoi_erreurs": "2024-03-01", "note": "\u00e9t\u00e9", "erreurs_taille": 33})");
}

TEST(ReportOffsets, StateIsReplacedWholeNeverRewrittenInPlace) {
    Boite x;
    std::ofstream(x.etat()) << R"({"erreurs_taille": 0})";
    // A second name of the same file: a write in place would change it too;
    // a new file put in place leaves it as it was.
    fs::create_hard_link(x.etat(), x.dossier / "ancien.json");
    x.ajouter("a | ERROR | un\n");
    x.b->_erreurs_nouvelles();
    // The second name still shows the old offset, while the state path shows 15, the length of the
    // added line.
    EXPECT_EQ(test::read_file(x.dossier / "ancien.json"), R"({"erreurs_taille": 0})");
    EXPECT_EQ(x.etat_sur_disque()["erreurs_taille"], 15);
    for (const auto& e : fs::directory_iterator(x.dossier.path())) {
        EXPECT_NE(e.path().extension(), ".tmp") << "no temporary left";
    }
}

TEST(ReportOffsets, NoLogNoStateAndLastErrorsEmpty) {
    Boite x;
    EXPECT_EQ(x.b->_erreurs_nouvelles(), "");
    // Finding no log is not a reason to store an offset of zero: the state file is written when
    // there was something to read.
    EXPECT_FALSE(fs::exists(x.etat()));
    EXPECT_EQ(x.b->dernieres_erreurs(), "");
}

// ---- upload

std::vector<Json> corps_recus(const HttpsServer& s) {
    // Bodies come in the order the server recorded them. Parsing throws on malformed JSON, so a
    // broken upload fails the test.
    std::vector<Json> out;
    for (const auto& r : s.requests()) out.push_back(Json::parse(r.body));
    return out;
}

TEST(IncidentUpload, PostsTheRecordWithItsMembersInOrder) {
    Boite x;
    x.b->envoyer("fermeture", "Type : fermeture", std::string("0123456789abcdef0123456789abcdef"));
    // The upload runs in the background. Waiting for the request first and then for the end of the
    // uploads makes the recorded list final before it is examined.
    ASSERT_TRUE(x.serveur.wait_for_requests(1));
    x.b->attendre_envois();
    const auto reqs = x.serveur.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].path, "/v1/rapport");
    EXPECT_EQ(reqs[0].header("content-type"), "application/json");
    const Json j = Json::parse(reqs[0].body);
    // Comparing whole objects would ignore nothing but say little about order, so the keys are
    // collected as they stand in the body and compared as a list.
    std::vector<std::string> cles;
    for (auto it = j.begin(); it != j.end(); ++it) cles.push_back(it.key());
    EXPECT_EQ(cles, (std::vector<std::string>{"id", "type", "v", "os", "texte"}));
    EXPECT_EQ(j["id"], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(j["type"], "fermeture");
    EXPECT_EQ(j["v"], "1.1.3");
    EXPECT_EQ(j["os"], platform::os_name().substr(0, 60));
    EXPECT_EQ(j["texte"], "Type : fermeture");
}

TEST(IncidentUpload, FreshIdentifierEachTimeAndTextCutByCodePoints) {
    Boite x;
    std::string long_texte;
    // Each é takes two bytes, 120,000 in all. A cut at 50,000 bytes would leave 25,000 characters,
    // so the count of 50,000 below shows that code points are counted.
    for (int i = 0; i < 60000; ++i) long_texte += "é";
    x.b->envoyer("plantage", long_texte);
    x.b->envoyer("plantage", "court", std::string());
    ASSERT_TRUE(x.serveur.wait_for_requests(2));
    x.b->attendre_envois();
    const auto corps = corps_recus(x.serveur);
    ASSERT_EQ(corps.size(), 2u);
    std::set<std::string> ids;
    for (const Json& j : corps) {
        const std::string id = j["id"];
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        ids.insert(id);
        EXPECT_LE(utf8_length(j["os"].get<std::string>()), 60u);
        // The two uploads may arrive in either order, so the long one is recognised by its text
        // and not by its position.
        if (j["texte"] != "court") {
            EXPECT_EQ(utf8_length(j["texte"].get<std::string>()), 50000u);
        }
    }
    // A set drops duplicates, so two entries mean the two uploads had different identifiers.
    EXPECT_EQ(ids.size(), 2u);
}

TEST(IncidentUpload, OnlyHttpsEndpointsAreEverReached) {
    for (const char* url : {"http://127.0.0.1:9/v1/rapport", "ftp://127.0.0.1/v1/rapport", ""}) {
        SCOPED_TRACE(url);
        Boite x{std::string(url)};
        x.b->envoyer("plantage", "Type : plantage");
        x.b->attendre_envois();
        // These addresses do not lead to the test server, so its empty request list alone would
        // prove little. The counter shows that no upload was even started.
        EXPECT_EQ(x.b->envois_demarres(), 0u);
        EXPECT_TRUE(x.serveur.requests().empty());
    }
}

TEST(IncidentUpload, UnreachableEndpointIsNeitherShownNorLogged) {
    test::TempDir logs;
    // The program's own log goes to a separate folder, apart from the one the recorder reads, so
    // anything found in it was written during this test.
    ASSERT_TRUE(init_error_log(logs / "erreurs.log"));
    {
        Boite x{std::string("https://127.0.0.1:1/v1/rapport")};
        x.b->envoyer("plantage", "Type : plantage");
        x.b->attendre_envois();
        // The upload was started, unlike with a refused address: it is the failed connection that
        // must stay silent.
        EXPECT_EQ(x.b->envois_demarres(), 1u);
    }
    // Closed after the recorder has gone at the end of the block, so a line written while it shuts
    // down would still be caught.
    close_error_log();
    // A missing log and an empty one are both accepted. The test for existence comes first because
    // file_size throws on a missing file.
    EXPECT_FALSE(fs::exists(logs / "erreurs.log") && fs::file_size(logs / "erreurs.log") > 0);
}

TEST(IncidentUpload, TheCleanEndStopsUploadsAndLaterOnesStartNothing) {
    Boite x;
    // Replaces the 201 reply set up by Boite, so the upload stays open until something stops it.
    x.serveur.route("/v1/rapport", HttpsReply::no_answer());
    x.b->envoyer("plantage", "Type : plantage");
    // Makes sure the upload is under way before the clean end; otherwise the test could pass
    // without having had anything to stop.
    ASSERT_TRUE(x.serveur.wait_for_requests(1));
    x.b->fin_propre();  // returns once the silent upload has been stopped
    x.b->envoyer("plantage", "Type : plantage");
    // Still 1 after the second call: once the session has ended cleanly, envoyer does not start
    // another upload.
    EXPECT_EQ(x.b->envois_demarres(), 1u);
}

}  // namespace
}  // namespace quenza::services
