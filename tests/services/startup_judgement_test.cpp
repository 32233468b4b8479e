// The start-up judgement of the previous run: the decision table, and what
// each row leads to against a loopback report endpoint. A report leaves
// only through the alert's button, whatever the statistics consent says.

#include "services/startup_judgement.h"

#include "platform/error_log.h"
#include "platform/os.h"
#include "support/https_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quenza::services {
namespace {

namespace fs = std::filesystem;
using test::HttpsReply;
using test::HttpsServer;

// The records below spell this same number as text, so the two have to change together. Rows then
// shift the current boot by a few seconds or minutes around it.
constexpr std::int64_t BOOT = 1'709'280'000;  // a multiple of 60

// One row of the table: the inputs of juger_precedente first, then the verdict expected from it.
// Rows that expect no judgement leave type empty.
struct Ligne {
    // Doubles as the gtest parameter name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* nom;
    const char* record;  // null: no record left
    const char* trace;
    // Empty when the system cannot tell its boot time, which the table treats as no restart.
    std::optional<std::int64_t> boot_actuel;
    bool juge;
    const char* type;
    bool arret_windows;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Ligne.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Ligne& l, std::ostream* os) { *os << l.nom; }

class DecisionTable : public testing::TestWithParam<Ligne> {};

TEST_P(DecisionTable, JudgesThePreviousRun) {
    const Ligne& l = GetParam();
    std::optional<Json> precedente;
    // A null record leaves the optional empty, which is a different input from the parsed but
    // empty object "{}".
    if (l.record) precedente = Json::parse(l.record);
    const JugementPrecedent j = juger_precedente(precedente, l.trace, l.boot_actuel);
    EXPECT_EQ(j.juge, l.juge);
    EXPECT_EQ(j.type, l.type);
    EXPECT_EQ(j.arret_windows, l.arret_windows);
    // Evidence has no column of its own: it is expected exactly when the type is "plantage", so an
    // unjudged row expects false. The std::string makes the comparison one of content, not of
    // pointers.
    EXPECT_EQ(j.preuve, std::string(l.type) == "plantage");
}

// Adjacent literals are joined at compile time, so both arguments must be string literals holding
// JSON text: "null" yields a JSON null, "\"hier\"" a JSON string.
#define REC(op, boot) R"({"version": "1.1.3", "etape": "opération en cours", "operation": )" op R"(, "boot": )" boot "}"

// Another version, an update or an empty record goes unjudged. Otherwise a dump means a crash,
// whatever the boots say; a blank one such as " \n" counts as none. Without a dump, an interrupted
// operation is a crash unless the machine restarted, meaning boots more than 300 s apart in either
// direction: +300 is still a crash, -301 a closure with arret_windows. A stored boot that is null
// or zero, or an unknown current one, proves no restart. BootStoredAsText at +301 shows that
// digits in a string are converted, since ignoring them would give "plantage".
INSTANTIATE_TEST_SUITE_P(
    Rows, DecisionTable,
    testing::Values(
        Ligne{"DumpAndRestartIsStillACrash", REC("false", "1709280000"), "Fatal\n#0 x", BOOT + 3600, true, "plantage", false},
        Ligne{"OperationSameBoot", REC("true", "1709280000"), "", BOOT + 60, true, "plantage", false},
        Ligne{"OperationBootsExactly300Apart", REC("true", "1709280000"), " \n", BOOT + 300, true, "plantage", false},
        Ligne{"OperationBoots301Apart", REC("true", "1709280000"), "", BOOT - 301, true, "fermeture", true},
        Ligne{"OperationNoStoredBoot", REC("true", "null"), "", BOOT + 3600, true, "plantage", false},
        Ligne{"OperationStoredBootZero", REC("true", "0"), "", BOOT + 3600, true, "plantage", false},
        Ligne{"OperationCurrentBootUnknown", REC("true", "1709280000"), "", std::nullopt, true, "plantage", false},
        Ligne{"IdleSameBoot", REC("false", "1709280000"), "", BOOT, true, "fermeture", false},
        Ligne{"IdleRestarted", REC("false", "1709280000"), "", BOOT + 600, true, "fermeture", true},
        Ligne{"BootStoredAsText", REC("true", "\"1709280000\""), "", BOOT + 301, true, "fermeture", true},
        Ligne{"UnreadableRecord", R"({"illisible": true, "version": "1.1.3"})", "", BOOT, true, "fermeture", false},
        Ligne{"UnreadableRecordWithDump", R"({"illisible": true, "version": "1.1.3"})", "Fatal", BOOT, true, "plantage",
              false},
        Ligne{"OtherVersion", R"({"version": "1.1.2", "operation": true})", "Fatal", BOOT, false, "", false},
        Ligne{"EndedForAnUpdate", R"({"version": "1.1.3", "etape": "mise_a_jour", "operation": true})", "", BOOT, false,
              "", false},
        Ligne{"EmptyRecord", "{}", "Fatal", BOOT, false, "", false},
        Ligne{"CleanExit", nullptr, "", BOOT, false, "", false}),
    [](const testing::TestParamInfo<Ligne>& i) { return std::string(i.param.nom); });

// The instantiated rows run as Rows/DecisionTable, so this plain TEST forms a separate suite
// despite the shared name.
TEST(DecisionTable, StoredBootThatIsNotANumberIsAFailure) {
    // The conversion error leaves juger_precedente; catching it is left to the start-up step, as
    // the last test of this file checks.
    EXPECT_THROW(juger_precedente(Json::parse(REC("true", "\"hier\"")), "", BOOT), std::invalid_argument);
}

// The wording is compared byte for byte, accents included, so a change of text has to be repeated
// here.
TEST(IncidentTexts, EachLanguageHasItsOwn) {
    EXPECT_EQ(textes_incident(texts::FR).titre, "QUENZA s'est fermé de façon inattendue");
    EXPECT_EQ(textes_incident(texts::FR).bouton, "Envoyer le rapport");
    EXPECT_EQ(textes_incident(texts::FR).message,
              "La dernière fois, QUENZA s'est fermé de façon inattendue. Pour aider Solvane à corriger le problème, "
              "vous pouvez envoyer un rapport anonyme : il ne contient aucun nom de fichier, aucun dossier et aucun "
              "contenu.");
    EXPECT_EQ(textes_incident(texts::EN).titre, "QUENZA closed unexpectedly");
    EXPECT_EQ(textes_incident(texts::ES).bouton, "Enviar el informe");
    EXPECT_EQ(textes_incident(texts::IT).titre, "QUENZA si è chiuso in modo imprevisto");
    EXPECT_EQ(textes_incident(texts::PT).message,
              "Da última vez, o QUENZA fechou inesperadamente. Para ajudar a corrigir o problema, pode enviar um "
              "relatório anónimo: não contém nomes de ficheiros, pastas nem conteúdo.");
}

// ---- what the judgement does

struct Alerte {
    std::string titre, message, bouton;
    // Kept instead of run, so a test can look at the state before the button is pressed and then
    // press it.
    std::function<void()> action;
};

// Stands in for the interface. Alerts from the judgement itself go to a plain vector read by the
// test; those that end an upload come from another thread and go through the mutex.
class HoteEnregistreur final : public HoteJugement {
public:
    texts::Language langue = texts::FR;
    std::vector<Alerte> alertes;
    texts::Language lang() const override { return langue; }
    void alerte(const std::string& titre, const std::string& message, const std::string& action_text,
                std::function<void()> action) override {
        alertes.push_back({titre, message, action_text, std::move(action)});
    }
    // The alerts that tell how an upload ended, from the upload's worker.
    struct Fin {
        std::string titre, message, kind;
    };
    // Shared with the callback, not owned by the host alone: in Demarrage the host is destroyed
    // before the black box, so a late upload may still call back after the host is gone.
    std::shared_ptr<std::mutex> m = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Fin>> fins = std::make_shared<std::vector<Fin>>();
    AlerteDifferee alerte_differee() override {
        // Captures copies of the two shared pointers and not `this`, which is what lets the
        // callback outlive the host.
        return [m = m, fins = fins](const std::string& titre, const std::string& message, const std::string& kind) {
            std::lock_guard l(*m);
            fins->push_back({titre, message, kind});
        };
    }
    // Returns a copy made under the lock. The list is complete only once attendre_envois has
    // returned.
    std::vector<Fin> fins_recues() const {
        std::lock_guard l(*m);
        return *fins;
    }
};

// A previous run left in a test folder, the machine's boot time fixed, the
// statistics consent given (it must change nothing), and a loopback
// endpoint.
struct Demarrage {
    // Declared first because the members and paths below are built from it, and so destroyed last.
    test::TempDir dossier;
    test::ScopedEnv data{"LOCALAPPDATA", (dossier / "data").string()};
    HttpsServer serveur;
    std::unique_ptr<BoiteNoire> b;
    HoteEnregistreur hote;
    platform::ScopedOsFake os{[] {
        platform::OsFake f;
        // 12.5 s past BOOT is far inside the 300 s tolerance, so a record storing 1709280000 reads
        // as the same boot, while one storing 1709200000 lies about 80,000 s back and reads as a
        // restart.
        f.boot_time = [] { return std::optional<double>(static_cast<double>(BOOT) + 12.5); };
        return f;
    }()};

    Demarrage() {
        serveur.route("/v1/rapport", HttpsReply::text(200, "{}"));
        // An ofstream creates no directory: without this step the consent file would silently not
        // be written.
        fs::create_directories(dossier / "data");
        std::ofstream(dossier / "data" / "statistiques.json")
            << R"({"accord": true, "id": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})";
        ParametresRapports p;
        p.url = serveur.url("/v1/rapport");
        p.ca_pem = serveur.ca_pem();
        b = std::make_unique<BoiteNoire>(
            BoiteNoire::Fichiers{dossier / "session_en_cours.json", dossier / "plantage.log", dossier / "erreurs.log"},
            [] { return 0.0; }, p);
        // The single error line a report can pick up. The temporary stream closes at the end of
        // the statement, so the line is on disk before any judgement runs.
        std::ofstream(dossier / "erreurs.log") << "2024-03-01 09:00:00,000 | ERROR | une erreur\n";
    }
    // Puts the previous run's state straight into the black box, then runs the start-up step. A
    // null record leaves `precedente` untouched.
    void juger(const char* record, const char* trace = "") {
        if (record) b->precedente = Json::parse(record);
        b->plantage_precedent = trace;
        _boite_noire_au_demarrage(*b, hote);
    }
    std::vector<Json> recus() {
        // Uploads run in the background; without this wait an empty list would not prove that
        // nothing was sent.
        b->attendre_envois();
        std::vector<Json> out;
        for (const auto& r : serveur.requests()) out.push_back(Json::parse(r.body));
        return out;
    }
    // This file is the visible sign that the error lines were taken: it appears when a report text
    // is built and stays absent for an unjudged run.
    bool offset_stocke() const { return fs::exists(dossier / "rapports.json"); }
};

TEST(StartupJudgement, CrashIsOfferedInAnAlertAndSentOnlyOnItsButton) {
    Demarrage d;
    d.juger(REC("true", "1709280000"));
    EXPECT_TRUE(d.b->precedente_traitee);
    ASSERT_EQ(d.hote.alertes.size(), 1u);
    // The reference stays valid only while no further alert is pushed into the vector.
    const Alerte& a = d.hote.alertes[0];
    EXPECT_EQ(a.titre, "QUENZA s'est fermé de façon inattendue");
    EXPECT_EQ(a.bouton, "Envoyer le rapport");
    EXPECT_TRUE(d.recus().empty()) << "consent to statistics sends no report by itself";
    EXPECT_TRUE(d.offset_stocke()) << "the text was built and took the error lines";

    a.action();
    const auto recus = d.recus();
    ASSERT_EQ(recus.size(), 1u);
    // Read after recus(), whose wait also covers the callback that tells how the upload ended.
    const auto fins = d.hote.fins_recues();
    ASSERT_EQ(fins.size(), 1u) << "the user hears the report was sent";
    EXPECT_EQ(fins[0].titre, "QUENZA s'est fermé de façon inattendue");
    EXPECT_EQ(fins[0].message, "Le rapport a été envoyé. Merci de votre aide !");
    EXPECT_EQ(fins[0].kind, "success");
    EXPECT_EQ(recus[0]["type"], "plantage");
    EXPECT_NE(recus[0]["id"], "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa") << "never the installation id";
    const std::string texte = recus[0]["texte"];
    // rfind with position 0 can match only at the start, so this checks the first line of the
    // text.
    EXPECT_EQ(texte.rfind("Type : plantage\n", 0), 0u) << texte;
    EXPECT_NE(texte.find("Dernières erreurs notées :\n2024-03-01 09:00:00,000 | ERROR | une erreur"),
              std::string::npos);
}

TEST(StartupJudgement, AReportThatCannotBeSentIsToldInTheInterfaceLanguage) {
    Demarrage d;
    // Replaces the 200 reply set by the fixture; an answer of 503 counts as a report not sent.
    d.serveur.route("/v1/rapport", HttpsReply::text(503, "busy"));
    d.hote.langue = texts::IT;
    d.juger(REC("true", "1709280000"));
    ASSERT_EQ(d.hote.alertes.size(), 1u);
    d.hote.alertes[0].action();
    d.b->attendre_envois();
    const auto fins = d.hote.fins_recues();
    ASSERT_EQ(fins.size(), 1u) << "the button does not just close";
    EXPECT_EQ(fins[0].titre, "QUENZA si è chiuso in modo imprevisto");
    EXPECT_EQ(fins[0].message,
              "Non è stato possibile inviare il rapporto. Controlla la connessione a Internet; non è stato "
              "trasmesso nulla.");
    EXPECT_EQ(fins[0].kind, "warning");
}

TEST(StartupJudgement, NoEvidenceSendsNothingButTheLinesAreTaken) {
    struct Cas {
        const char* nom;
        const char* record;
        bool arret;
    };
    for (const Cas& c : {Cas{"idle", REC("false", "1709280000"), false},
                         Cas{"machine restarted during an operation", REC("true", "1709200000"), true}}) {
        SCOPED_TRACE(c.nom);
        // A new fixture for each case, so a rapports.json left by the first cannot satisfy the
        // second.
        Demarrage d;
        d.juger(c.record);
        EXPECT_TRUE(d.hote.alertes.empty());
        EXPECT_TRUE(d.recus().empty());
        EXPECT_TRUE(d.offset_stocke());
        EXPECT_EQ(d.b->_erreurs_nouvelles(false), "") << "those lines will appear in no later report";
        // The key is added to the record only when a restart was found; otherwise it is absent,
        // not false.
        EXPECT_EQ(d.b->precedente->contains("arret_windows"), c.arret);
    }
}

TEST(StartupJudgement, DumpIsACrashEvenAcrossARestart) {
    Demarrage d;
    // No operation and a restart would both point to a plain closure; the dump outweighs them.
    d.juger(REC("false", "1709200000"), "Fatal: SIGSEGV\n");
    ASSERT_EQ(d.hote.alertes.size(), 1u) << "a dump is a crash even across a restart";
    EXPECT_FALSE(d.b->precedente->contains("arret_windows"));
}

TEST(StartupJudgement, CleanOrUnjudgedRunSendsNothingAndLeavesTheLog) {
    // The cast gives all three elements the type const char*; a bare nullptr would stop the list's
    // type from being deduced.
    for (const char* record : {static_cast<const char*>(nullptr), R"({"version": "1.1.2", "operation": true})",
                               R"({"version": "1.1.3", "etape": "mise_a_jour"})"}) {
        SCOPED_TRACE(record ? record : "clean exit");
        Demarrage d;
        // The dump is passed in every case, so it alone cannot bring about a judgement.
        d.juger(record, "Fatal");
        EXPECT_TRUE(d.hote.alertes.empty());
        EXPECT_TRUE(d.recus().empty()) << "no daily error report either";
        EXPECT_FALSE(d.offset_stocke());
        EXPECT_TRUE(d.b->precedente_traitee);
    }
}

TEST(StartupJudgement, AlertInTheInterfaceLanguage) {
    Demarrage d;
    // Set before the judgement, which picks the alert's language when it runs.
    d.hote.langue = texts::IT;
    d.juger(REC("true", "1709280000"));
    ASSERT_EQ(d.hote.alertes.size(), 1u);
    EXPECT_EQ(d.hote.alertes[0].bouton, "Invia il rapporto");
    d.hote.alertes[0].action();
    const auto recus = d.recus();
    ASSERT_EQ(recus.size(), 1u);
    EXPECT_NE(recus[0]["texte"].get<std::string>().find("\nlangue : IT"), std::string::npos);
}

TEST(StartupJudgement, AFailureStopsItAndGoesToTheErrorLog) {
    Demarrage d;
    // Opens the same file the fixture wrote, so the failure is recorded next to the earlier error
    // line.
    ASSERT_TRUE(init_error_log(d.dossier / "erreurs.log"));
    d.juger(REC("true", "\"hier\""));
    // Closed before the file is read back below.
    close_error_log();
    // The run counts as handled even when judging it threw.
    EXPECT_TRUE(d.b->precedente_traitee);
    EXPECT_TRUE(d.hote.alertes.empty());
    EXPECT_NE(test::read_file(d.dossier / "erreurs.log").find("Exception dans un rappel de l'interface"),
              std::string::npos);
}

}  // namespace
}  // namespace quenza::services
