// The diagnostics recorder in the running program: an operation's notes go
// from the window and the engine to the session file, a process killed
// during a sort leaves its record, and the next start's support message
// tells of that close and of the last errors, with no path or user name.

#include "app/entry.h"
#include "app/main_window.h"
#include "pages/organise_page.h"
#include "app/quenza_app.h"
#include "app/wiring.h"
#include "pages/assistant.h"
#include "platform/error_log.h"
#include "services/boite_noire.h"
#include "sorting/date_reader.h"
#include "sorting/settings.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "toolkit/button.h"
#include "toolkit/filedialog.h"
#include "toolkit/toplevel.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sys/wait.h>
#include <thread>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using pages::AlerteRecuperation;
using pages::FinitionDemarrage;
using pages::OrganisePage;

// Environment variable that marks a run as the child's part. Without it the two DiagnosticsEnfant
// tests skip, so an ordinary run of the test program neither waits for a kill nor ends itself
// midway.
constexpr const char* ROLE = "QUENZA_TEST_DIAGNOSTIC";

// Two passes, because handling the events of the first can post new ones, which the second then
// gets to.
void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The user as a Linux session names them.
struct Utilisateur {
    // The same name is also a folder in the source path of the kill test and heads the list of
    // words its support message must not hold.
    test::ScopedEnv user{"USER", "solene"};
    test::ScopedEnv logname{"LOGNAME", "solene"};
    test::ScopedEnv home{"HOME", "/home/solene"};
};

// The real application object over a data folder, with the recorder the
// process entry plugs in.
struct Appli {
    std::shared_ptr<DiagnosticsRecorder> recorder;
    std::shared_ptr<Branchement> b;
    std::shared_ptr<QUENZAApp> app;

    // Order matters here: brancher_application fills the hooks before they are moved into the
    // window, and the builder needs both the wiring and the window. The recorder is handed over as
    // it is; the tests call demarrer on it before building this object.
    explicit Appli(std::shared_ptr<DiagnosticsRecorder> r) : recorder(std::move(r)) {
        sorting::init_date_reader();
        BuilderHooks hooks;
        b = brancher_application(hooks);
        auto fenetre = std::make_shared<MainWindow>(std::move(hooks));
        ShellServices services;
        services.builder = constructeur_branche(b, fenetre);
        services.history = b;
        services.recorder = recorder;
        app = QUENZAApp::create(services, false);
        turn();
    }
    // The wiring is released while the application object still exists, then the window is
    // destroyed, and a last turn lets Qt handle what that left pending.
    ~Appli() {
        if (b) b->liberer();
        if (app) app->destroy();
        turn();
    }
    ApplicationShell& shell() { return app->shell(); }
    OrganisePage& o() { return *b->organise(); }

    void choisir_dossiers(const fs::path& source, const fs::path& destination) {
        std::deque<std::string> reponses{source.string(), destination.string()};
        toolkit::set_directory_chooser([&](QWidget*, const QString&, const QString&) {
            if (reponses.empty()) return QString();
            QString r = QString::fromStdString(reponses.front());
            reponses.pop_front();
            return r;
        });
        o().btn_source.lock()->invoke();
        o().btn_dest.lock()->invoke();
        // The chooser holds a reference to the local queue of answers, so it has to be removed
        // before this method returns.
        toolkit::set_directory_chooser(std::nullopt);
    }
    // Runs the interface by hand until the operation ends, since no event loop is running here. It
    // gives up after 60000 rounds of at least 1 ms, about a minute, without failing by itself: the
    // caller's checks on the session file then show it.
    void attendre() {
        for (int i = 0; i < 60000 && shell().operation_en_cours(); ++i) {
            shell().ui_queue()._traiter_file_ui();
            turn();
            if (shell().operation_en_cours()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The worker may queue its last messages between the final drain in the loop and the end
        // of the operation, so the queue is emptied once more.
        shell().ui_queue()._traiter_file_ui();
        turn();
    }
    void fermer_fenetres() {
        // Loops over a copy, as destroying a window can change the list itself. The main window is
        // spared, and a window that went away along with an earlier one is skipped through its
        // weak pointer or its _alive flag.
        for (auto& w : std::vector<std::weak_ptr<toolkit::W>>(toolkit::TOPLEVELS())) {
            if (auto s = w.lock(); s && s != app && s->_alive) s->destroy();
        }
        turn();
    }
};

// Text that does not parse gives a null Json instead of an error, which lets the child's part poll
// the file until the expected step appears in it.
Json session_sur_disque() {
    const auto j = parse_json(test::read_file(SESSION_FILE()));
    return j ? *j : Json();
}

// Makes photo_0.jpg, photo_1.jpg and so on, with the texts JPEG0, JPEG1: no two files have the
// same content. The photo_ prefix is one of the words looked for later in the support message.
void remplir_source(const fs::path& source, int n) {
    for (int i = 0; i < n; ++i) {
        std::ofstream(source / ("photo_" + std::to_string(i) + ".jpg")) << "JPEG" << i;
    }
}

TEST(Diagnostics, OperationNotesReachTheSessionFileThroughTheWindow) {
    test::TempDir tmp;
    test::ScopedEnv env("LOCALAPPDATA", (tmp / "data").string());
    fs::create_directories(LOG_DIR());
    fs::create_directories(tmp / "Bureau");
    fs::create_directories(tmp / "Rangement");
    remplir_source(tmp / "Bureau", 3);
    services::BoiteNoire boite;
    auto recorder = enregistreur_boite_noire(boite);
    recorder->demarrer();
    {
        // The inner scope destroys the window before fin_propre below, so nothing of the
        // application is left to note a step after the session file is removed.
        Appli a(recorder);
        a.choisir_dossiers(tmp / "Bureau", tmp / "Rangement");
        a.o().btn_action_copy.lock()->invoke();
        a.o().btn_lancer.lock()->invoke();
        a.attendre();
        // Closes the windows still open once the copy is over, leaving the main one, before the
        // final state is read from disk.
        a.fermer_fenetres();
        const Json j = session_sur_disque();
        EXPECT_EQ(j["etape"], "prêt");
        EXPECT_EQ(j["operation"], false);
        EXPECT_EQ(j["phase"], "terminé");
        EXPECT_EQ(j["mode"], "copy") << "from the operation's snapshot";
        EXPECT_EQ(j["source_disque"], services::_type_disque((tmp / "Bureau").string()));
        EXPECT_EQ(j["dest_racine"], false);
        EXPECT_TRUE(j["fichiers_vus"].is_number_integer());
        // The file is searched as raw text, so the path would be found under any key, not just in
        // the fields checked above.
        EXPECT_EQ(test::read_file(SESSION_FILE()).find(tmp.path().string()), std::string::npos)
            << "no folder of the user";
        // Bureau holds three files; the count is held to that as a lower bound, not to an exact
        // number.
        EXPECT_GE(boite.compteur(), 3);
    }
    // A clean end takes the session file away and leaves no crash record either, so the next start
    // has no unexpected close to report.
    recorder->fin_propre();
    EXPECT_FALSE(fs::exists(SESSION_FILE()));
    EXPECT_FALSE(fs::exists(PLANTAGE_FILE()));
}

// The child's part: a sort started through the window and paused, with an
// error in the log, until the parent kills it.
TEST(DiagnosticsEnfant, TriInterrompu) {
    if (!std::getenv(ROLE)) GTEST_SKIP() << "run by the test below in a child process";
    const fs::path source = std::getenv("QUENZA_TEST_SOURCE");
    const fs::path destination = std::getenv("QUENZA_TEST_DESTINATION");
    fs::create_directories(LOG_DIR());
    init_error_log(LOG_FILE());
    // The program's own recorder, as the process entry plugs it in.
    auto recorder = enregistreur_boite_noire(services::BOITE_NOIRE());
    recorder->demarrer();
    // Not deleted on purpose of the scenario: the process is to die with its window open and its
    // sort under way, and no destructor may tidy up first.
    auto* a = new Appli(recorder);
    a->choisir_dossiers(source, destination);
    a->o().btn_action_move.lock()->invoke();
    a->o().btn_lancer.lock()->invoke();
    // Pause comes straight after the start, which keeps the operation unfinished for as long as
    // the parent needs.
    a->o().btn_pause.lock()->invoke();
    // Waits up to 20000 rounds of 1 ms, about 20 seconds, for the session file to say that the
    // sort is under way. The queue is drained by hand in each round, since no event loop runs
    // here.
    for (int i = 0; i < 20000 && json_string(session_sur_disque(), "etape") != "opération en cours"; ++i) {
        a->shell().ui_queue()._traiter_file_ui();
        turn();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A path with a client's folder and a document's name, which the parent expects to find in the
    // support message reduced to its extension.
    log_error("Fichier non range : " + (source / "Clients" / "L'Oréal" / "Devis 2024.pdf").string() +
              " -> Permission refusée");
    // The destination is directly under the parent's temporary folder, so this is the file named
    // pret that the parent waits for. It is written last: by then both the session file and the
    // error line are in place.
    std::ofstream(destination.parent_path() / "pret") << "1";
    // Stays alive for about a minute so that the kill finds a running process.
    for (int i = 0; i < 60000; ++i) {
        a->shell().ui_queue()._traiter_file_ui();
        turn();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reached when no kill came. A plain exit status makes the parent's WIFSIGNALED check fail,
    // and _Exit runs no destructors or exit handlers on the way out.
    std::_Exit(3);
}

TEST(Diagnostics, AfterAKillDuringASortTheSupportMessageTellsOfItWithoutNames) {
    Utilisateur u;
    test::TempDir tmp;
    const fs::path data = tmp / "data";
    const fs::path source = tmp / "solene" / "Bureau";
    const fs::path destination = tmp / "Rangement";
    fs::create_directories(source);
    fs::create_directories(destination);
    // With 400 files the sort has plenty left to do when the child presses pause just after the
    // start.
    remplir_source(source, 400);
    test::ScopedEnv env("LOCALAPPDATA", data.string());
    {
        // The child gets the same data folder as this process, so the session file and error log
        // it leaves are the ones read below.
        test::ChildTest enfant("DiagnosticsEnfant.TriInterrompu", {{ROLE, "1"},
                                                                  {"LOCALAPPDATA", data.string()},
                                                                  {"QUENZA_TEST_SOURCE", source.string()},
                                                                  {"QUENZA_TEST_DESTINATION", destination.string()}});
        ASSERT_TRUE(enfant.started());
        ASSERT_TRUE(test::wait_for_file(tmp / "pret"));
        // SIGKILL cannot be caught, so no handler in the child gets a chance to close the session
        // properly.
        enfant.kill(SIGKILL);
        const int status = enfant.wait();
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    ASSERT_EQ(session_sur_disque()["operation"], true) << test::read_file(SESSION_FILE());

    // The next start.
    services::BoiteNoire boite;
    auto recorder = enregistreur_boite_noire(boite);
    // Starting the recorder on the same data folder is what fills precedente from the record the
    // killed process left; a fresh BoiteNoire holds nothing of its own from that run.
    recorder->demarrer();
    ASSERT_TRUE(boite.precedente.has_value());
    const Json& avant = *boite.precedente;
    EXPECT_EQ(avant["etape"], "opération en cours");
    {
        Appli a(recorder);
        pages::Assistant* assistant = a.b->assistant();
        ASSERT_TRUE(assistant);
        assistant->_ecrire_au_support();
        turn();
        ASSERT_TRUE(assistant->_vue_message) << "the support view is open";
        a.app->geometry(toolkit::Value("1440x900"));
        // Several turns let the new size reach the widgets before the picture is taken.
        for (int k = 0; k < 5; ++k) turn();
        const fs::path image =
            fs::path(QCoreApplication::applicationDirPath().toStdString()) / "support_apres_fermeture.png";
        EXPECT_TRUE(a.app->qw()->grab().save(QString::fromStdString(image.string())));
        const std::string corps = assistant->_masc_message("Le tri s'est arrêté net.").corps;

        // The record may have no phase yet; the message then shows the step in its place.
        const std::string phase = json_string(avant, "phase").empty() ? json_string(avant, "etape")
                                                                      : json_string(avant, "phase");
        // Built from the record itself, since the time and the count change from run to run. With
        // 12 files seen, for example, the middle reads " · 12 fichiers vus · dernier fichier ".
        const std::string ligne = "Dernière fermeture inattendue : " + json_string(avant, "maj") + " · " + phase +
                                  " · " + std::to_string(json_int(avant, "fichiers_vus")) +
                                  " fichiers vus · dernier fichier " + json_string(avant, "fichier_ext");
        EXPECT_NE(corps.find(ligne + "\n"), std::string::npos) << corps;
        EXPECT_NE(corps.find("Dernières erreurs (anonymes) :\n"), std::string::npos) << corps;
        // Of the logged path, the folders and the document's name become [chemin] while .pdf and
        // the reason remain. The replaced part reaches into the arrow, which is why a lone >
        // follows the extension.
        EXPECT_NE(corps.find("| ERROR | Fichier non range : [chemin].pdf> Permission refusée"), std::string::npos)
            << corps;
        // In order: the user, the client's folder, the document, the source folder and the start
        // of the source files' names.
        for (const char* fuite : {"solene", "Oréal", "Devis", "Bureau", "photo_"}) {
            EXPECT_EQ(corps.find(fuite), std::string::npos) << fuite << " in:\n" << corps;
        }
        EXPECT_EQ(corps.find(tmp.path().string()), std::string::npos);
        assistant->_masc_fermer();
    }
    recorder->fin_propre();
    EXPECT_FALSE(fs::exists(SESSION_FILE()));
}

// The child's part: a close whose worker does not stop, ended at once.
TEST(DiagnosticsEnfant, FinForcee) {
    if (!std::getenv(ROLE)) GTEST_SKIP() << "run by the test below in a child process";
    fs::create_directories(LOG_DIR());
    init_error_log(LOG_FILE());
    auto recorder = enregistreur_boite_noire(services::BOITE_NOIRE());
    recorder->demarrer();
    // No sort is started: the recorder is merely told of an operation, which is enough for the
    // session to count as busy.
    sorting::OperationConfig config;
    config.source = "/tmp";
    config.destination = "/tmp";
    recorder->nouvelle_operation(config);
    // A worker still noting its files while the process ends.
    std::thread([recorder] {
        // The thread holds its own shared pointer to the recorder and never ends, so the close has
        // to succeed while notes keep coming in from another thread.
        for (;;) recorder->fichier("/tmp");
    }).detach();
    // Expected to end the process right here; the parent checks the exit status it gives.
    _fin_processus_forcee(recorder.get());
}

TEST(Diagnostics, ForcedCloseIsACleanEndForTheNextStart) {
    test::TempDir tmp;
    const fs::path data = tmp / "data";
    test::ScopedEnv env("LOCALAPPDATA", data.string());
    test::ChildTest enfant("DiagnosticsEnfant.FinForcee", {{ROLE, "1"}, {"LOCALAPPDATA", data.string()}});
    ASSERT_TRUE(enfant.started());
    // No kill this time: the child has to end by itself, even with its worker still looping.
    const int status = enfant.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EXIT_NORMAL);
    // Also shows that the worker's notes did not bring the session file back after the clean end.
    EXPECT_FALSE(fs::exists(SESSION_FILE()));
    EXPECT_NE(test::read_file(LOG_FILE()).find("ne s'est pas arrêtée à temps"), std::string::npos);
}

}  // namespace
}  // namespace quenza::app
