// Usage statistics, their consent and the incident alert in the running
// program, through its real widgets, against a loopback HTTPS server: the
// consent dialog at the first start, the settings switch across a restart,
// the usage event of an operation's end, and the alert shown at the start
// after a process killed during a sort.

#include "app/incidents_adapter.h"

#include "app/entry.h"
#include "app/main_window.h"
#include "pages/organise_page.h"
#include "app/quenza_app.h"
#include "app/updates_adapter.h"
#include "app/wiring.h"
#include "platform/error_log.h"
#include "notices/alert.h"
#include "services/boite_noire.h"
#include "sorting/date_reader.h"
#include "sorting/settings.h"
#include "support/child_process.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/filedialog.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPixmap>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <fstream>
#include <sys/wait.h>
#include <thread>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using pages::OrganisePage;
using test::HttpsReply;
using test::HttpsServer;

// Its presence in the environment marks the child process. Without it the child's test skips
// itself, so a plain run of the whole suite does not start the endless-looking sort.
constexpr const char* ROLE = "QUENZA_TEST_INCIDENTS";

// Handles Qt events and pending toolkit layouts until the condition holds, and returns false once
// the limit has passed. The condition is tested first, so one that already holds returns true at
// once. Use it for whatever is delivered through the main thread: blocking there would stop the
// very events being waited for.
bool pump_until(const std::function<bool()>& fait, std::chrono::seconds limite = std::chrono::seconds(30)) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (!fait()) {
        if (std::chrono::steady_clock::now() > fin) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        toolkit::_flush_layouts();
    }
    return true;
}

void tours(int n = 5) {
    for (int i = 0; i < n; ++i) pump_until([] { return true; });
}

// Both events are sent straight to the widget, so its handlers have run when this returns. The
// release names the left button as its cause but no button as still held, which is how Qt
// describes the state after a release. The widget must have its size already, because the point
// clicked is computed from it.
void clic(QWidget* w) {
    const QPointF centre(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, w->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, w->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// The image goes to a folder beside the test program. A failed save marks the test as failed but
// lets it go on.
void capture(QWidget* w, const char* nom) {
    const QString dossier = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dossier);
    EXPECT_TRUE(w->grab().save(dossier + "/" + nom + ".png"));
}

// The toolkit's list holds weak pointers to windows of several kinds. Expired ones, other kinds
// and alerts already destroyed are passed over, so an empty result means that no alert is open.
std::vector<std::shared_ptr<notices::QUENZAAlert>> alertes() {
    std::vector<std::shared_ptr<notices::QUENZAAlert>> out;
    for (const auto& w : toolkit::TOPLEVELS()) {
        if (auto a = std::dynamic_pointer_cast<notices::QUENZAAlert>(w.lock()); a && a->_alive) out.push_back(a);
    }
    return out;
}

std::vector<Json> recus(const HttpsServer& s, const std::string& chemin) {
    std::vector<Json> out;
    for (const auto& r : s.requests()) {
        if (r.path == chemin) out.push_back(Json::parse(r.body));
    }
    return out;
}

// The program as the process entry plugs it together: the organise page
// and engine, the updates (not configured), the statistics, and the
// recorder given.
struct Programme {
    std::shared_ptr<DiagnosticsRecorder> recorder;
    std::shared_ptr<Branchement> b;
    std::shared_ptr<BranchementStatistiques> stats;
    std::shared_ptr<BranchementMisesAJour> maj;
    std::shared_ptr<MainWindow> fenetre;
    std::shared_ptr<QUENZAApp> app;

    // The order matters. The organise page, the statistics and the updates add themselves to the
    // hooks before these are moved into the window, and the adapters are attached once the
    // application and its shell exist. The recorder and the options are moved from, so the members
    // are used from then on.
    Programme(std::shared_ptr<DiagnosticsRecorder> r, services::OptionsStatistiques o) : recorder(std::move(r)) {
        sorting::init_date_reader();
        BuilderHooks hooks;
        b = brancher_application(hooks);
        stats = std::make_shared<BranchementStatistiques>(std::move(o));
        stats->brancher(hooks);
        BranchementMisesAJour::Options m;
        services::ParametresMaj p;
        p.public_key_b64 = "";
        m.manager = std::make_shared<services::UpdateManager>(p);
        m.maj.fichier_auto = APP_DATA_DIR() / "mises_a_jour.json";
        maj = std::make_shared<BranchementMisesAJour>(m);
        maj->brancher(hooks);
        maj->statistiques(stats);
        fenetre = std::make_shared<MainWindow>(std::move(hooks));
        ShellServices s;
        s.builder = constructeur_branche(b, fenetre);
        s.history = b;
        s.updates = maj;
        s.recorder = recorder;
        app = QUENZAApp::create(s, false);
        maj->attacher(app->shell(), app, fenetre);
        stats->attacher(app->shell(), app, fenetre);
        // This flag belongs to the whole process, not to one instance. The destructor clears it,
        // as otherwise a second Programme in the same test would take the first one's start-up for
        // its own.
        pump_until([] { return toolkit::QUENZA_DEMARRE; });
    }
    // The adapters let go before the application is destroyed, while the shell and the window they
    // were attached to still exist. The application may already be closed by then, hence the test
    // on _alive.
    ~Programme() {
        maj->liberer();
        stats->liberer();
        b->liberer();
        if (app->_alive) app->destroy();
        tours(2);
        toolkit::QUENZA_DEMARRE = false;
    }
    ApplicationShell& shell() { return app->shell(); }
    OrganisePage& o() { return *b->organise(); }
    std::shared_ptr<toolkit::KitSwitch> interrupteur() { return fenetre->stats_switch.lock(); }

    // Stands in for the user in the folder dialog. The answers are handed out in order, so the
    // source button must be invoked first: it takes the source, the next one the destination, and
    // a further request would get an empty string, as from a cancelled dialog.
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
        // The chooser refers to the local queue of answers, so it must be removed before this
        // method returns.
        toolkit::set_directory_chooser(std::nullopt);
    }
    // Drains the shell's UI queue and Qt's events by hand until the operation is over. The loop is
    // bounded: 60000 turns with a pause of one millisecond each, so a stuck operation is given at
    // least a minute and then left running. The last drain handles what was queued just before the
    // operation's end was seen.
    void attendre_operation() {
        for (int i = 0; i < 60000 && shell().operation_en_cours(); ++i) {
            shell().ui_queue()._traiter_file_ui();
            QCoreApplication::processEvents();
            if (shell().operation_en_cours()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        shell().ui_queue()._traiter_file_ui();
        tours(2);
    }
    void fermer_fenetres() {
        // Works on a copy of the list, since destroying a window can change the original. The
        // pointers are weak, so a window that went away together with an earlier one is skipped.
        // The main window is spared.
        for (auto& w : std::vector<std::weak_ptr<toolkit::W>>(toolkit::TOPLEVELS())) {
            if (auto s = w.lock(); s && s != app && s->_alive) s->destroy();
        }
        tours(2);
    }
};

class Incidents : public testing::Test {
protected:
    // These are the two paths the server answers with success. A test that needs a refusal asks
    // for another path.
    Incidents() {
        serveur_.route("/v1/event", HttpsReply::text(204, ""));
        serveur_.route("/v1/rapport", HttpsReply::text(201, "{}"));
        fs::create_directories(LOG_DIR());
    }
    // The day is a fixed string, copied into the function, so a test decides what "today" is and
    // can move to the next day without waiting for it.
    services::OptionsStatistiques options(std::string jour = "2024-03-01") const {
        services::OptionsStatistiques o;
        o.url = serveur_.url("/v1/event");
        o.ca_pem = serveur_.ca_pem();
        o.aujourdhui = [jour] { return jour; };
        return o;
    }
    // A file that does not parse gives a default Json, so the comparisons that follow fail instead
    // of the read itself.
    Json stats_sur_disque() const {
        const auto j = parse_json(test::read_file(STATS_FILE()));
        return j ? *j : Json();
    }
    std::vector<std::string> evenements() const {
        std::vector<std::string> out;
        for (const Json& j : recus(serveur_, "/v1/event")) out.push_back(j["e"]);
        // Each event leaves on a thread of its own: any arrival order.
        std::sort(out.begin(), out.end());
        return out;
    }

    // The order of these members counts: data_ takes its path from dossier_, and the constructor's
    // body calls LOG_DIR() once the variable is set. On the way out the variable is dealt with
    // before the folder goes.
    test::TempDir dossier_;
    test::ScopedEnv data_{"LOCALAPPDATA", (dossier_ / "data").string()};
    HttpsServer serveur_;
    std::shared_ptr<DiagnosticsRecorder> sans_enregistreur_ = std::make_shared<AbsentDiagnosticsRecorder>();
};

// The folder is new and holds no stored answer, which is what makes the question appear. One yes
// leads to two events, one for the installation and one for the opening.
TEST_F(Incidents, FirstStartAsksForConsentAndAYesSendsTheOpeningEvents) {
    Programme p(sans_enregistreur_, options());
    auto& consent = p.stats->consentement();
    // The dialog is opened later by a start-up step, so its weak pointer is locked again on each
    // turn rather than once before the loop.
    ASSERT_TRUE(pump_until([&] {
        auto d = consent.dialogue().fenetre.lock();
        return d && d->qw() && d->qw()->isVisible();
    })) << "the start-up step opens the dialog";
    auto dialogue = consent.dialogue().fenetre.lock();
    EXPECT_EQ(dialogue->master_ptr(), p.app) << "owned by the main window";
    tours();
    capture(dialogue->qw(), "consentement_au_demarrage");
    EXPECT_TRUE(serveur_.requests().empty()) << "nothing before the answer";

    clic(consent.dialogue().oui.lock()->qw());
    EXPECT_FALSE(dialogue->winfo_exists());
    EXPECT_EQ(stats_sur_disque()["accord"], true);
    EXPECT_EQ(p.interrupteur()->get(), 1) << "the settings switch follows the answer";
    // The click has already started the sending on other threads, so this thread may block here.
    // Waiting for the senders as well makes sure that they are done before the test reads the
    // result and tears the program down.
    ASSERT_TRUE(serveur_.wait_for_requests(2));
    p.stats->statistiques().attendre_envois();
    EXPECT_EQ(evenements(), (std::vector<std::string>{"installation", "ouverture"}));
}

// Two programs run one after the other on the same data folder. The first is destroyed before the
// second is built, so the answer can pass between them through the stored file. The stored "no"
// makes the switch start at 0 with no question asked.
TEST_F(Incidents, TheSwitchKeepsItsStateAcrossARestartAndTheNextDaySendsTheOpening) {
    fs::create_directories(APP_DATA_DIR());
    std::ofstream(STATS_FILE()) << R"({"accord": false})";
    {
        Programme p(sans_enregistreur_, options("2024-03-01"));
        // The smallest window the program allows; the test screen is smaller.
        p.app->geometry(toolkit::Value("1100x800"));
        p.fenetre->navigation()._afficher_page("settings");
        auto s = p.interrupteur();
        ASSERT_TRUE(s);
        // The width comparison and the click both read the widget's geometry, which is there only
        // after the page has been laid out.
        ASSERT_TRUE(pump_until([&] { return s->qw()->isVisible() && s->qw()->width() > 0; }));
        tours();
        EXPECT_EQ(s->qw()->width(), p.fenetre->theme_switch.lock()->qw()->width()) << "the switch is whole";
        EXPECT_EQ(s->get(), 0);
        tours();
        EXPECT_FALSE(p.stats->consentement().dialogue().fenetre.lock()) << "answered before: no question";
        clic(s->qw());
        EXPECT_EQ(s->get(), 1);
        EXPECT_EQ(stats_sur_disque()["accord"], true);
        ASSERT_TRUE(serveur_.wait_for_requests(2));
        p.stats->statistiques().attendre_envois();
        EXPECT_EQ(evenements(), (std::vector<std::string>{"installation", "ouverture"}));
        capture(p.app->qw(), "reglages_statistiques");
    }
    {
        // The day differs from the one stored by the first run, so the opening is sent again, but
        // the installation is not: 2 events from the first day and 1 from this one make 3.
        Programme p(sans_enregistreur_, options("2024-03-02"));
        auto s = p.interrupteur();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->get(), 1) << "built from the stored answer";
        // Here the event comes from a start-up step that runs on this thread, so the loop has to
        // be pumped instead of blocking on the server.
        ASSERT_TRUE(pump_until([&] { return serveur_.requests().size() >= 3; })) << "the start-up step of the next day";
        p.stats->statistiques().attendre_envois();
        EXPECT_EQ(evenements(), (std::vector<std::string>{"installation", "ouverture", "ouverture"}));
        EXPECT_EQ(stats_sur_disque()["dernier_jour"], "2024-03-02");
    }
}

// The stored state already has the installation sent and the same last day as options() gives, so
// the start-up sends nothing. The one request expected is then the simulation's own.
TEST_F(Incidents, TheEndOfASimulationSendsItsEvent) {
    fs::create_directories(APP_DATA_DIR());
    std::ofstream(STATS_FILE()) << R"({"accord": true, "id": "0123456789abcdef0123456789abcdef",
                                      "installation_envoyee": true, "dernier_jour": "2024-03-01"})";
    fs::create_directories(dossier_ / "Bureau");
    fs::create_directories(dossier_ / "Rangement");
    // Three files, which is the number the event must carry in its "n" field.
    for (int i = 0; i < 3; ++i) std::ofstream(dossier_ / "Bureau" / ("photo_" + std::to_string(i) + ".jpg")) << i;
    Programme p(sans_enregistreur_, options());
    p.choisir_dossiers(dossier_ / "Bureau", dossier_ / "Rangement");
    p.o().btn_action_copy.lock()->invoke();
    p.o().btn_preview.lock()->invoke();
    EXPECT_TRUE(p.shell().operation_en_cours());
    p.attendre_operation();
    // The windows left open at the operation's end are closed here, before the program is taken
    // down.
    p.fermer_fenetres();
    ASSERT_TRUE(serveur_.wait_for_requests(1));
    p.stats->statistiques().attendre_envois();
    const auto evts = recus(serveur_, "/v1/event");
    ASSERT_EQ(evts.size(), 1u);
    EXPECT_EQ(evts[0]["e"], "simulation");
    EXPECT_EQ(evts[0]["n"], 3);
    EXPECT_EQ(evts[0]["id"], "0123456789abcdef0123456789abcdef");
}

// The child's part: a sort started through the window and paused, with an
// error in the log, until the parent kills it.
TEST(IncidentsEnfant, TriInterrompu) {
    if (!std::getenv(ROLE)) GTEST_SKIP() << "run by the test below in a child process";
    const fs::path source = std::getenv("QUENZA_TEST_SOURCE");
    const fs::path destination = std::getenv("QUENZA_TEST_DESTINATION");
    fs::create_directories(LOG_DIR());
    init_error_log(LOG_FILE());
    // The same kind of recorder as in the parent, but on the program's shared black box. It is
    // started before the program is built, so the session file covers the start-up too.
    auto recorder = enregistreur_boite_noire(services::BOITE_NOIRE());
    recorder->demarrer();
    services::OptionsStatistiques o;
    o.url = "";
    // Never deleted: the process ends by the parent's SIGKILL or by _Exit, and neither runs
    // destructors. An orderly end would defeat the purpose, since the parent needs the traces of
    // an interrupted session.
    auto* p = new Programme(recorder, o);
    p->choisir_dossiers(source, destination);
    p->o().btn_action_move.lock()->invoke();
    p->o().btn_lancer.lock()->invoke();
    // The pause holds the sort midway, so it cannot finish before the parent's signal arrives.
    p->o().btn_pause.lock()->invoke();
    // Waits for the session file to name the running operation, because that file is what the next
    // start will judge. The queue and the events are handled by hand, as no event loop runs here.
    for (int i = 0; i < 20000; ++i) {
        const auto j = parse_json(test::read_file(SESSION_FILE()));
        if (j && json_string(*j, "etape") == "opération en cours") break;
        p->shell().ui_queue()._traiter_file_ui();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The path has folders, an accent, an apostrophe and a space in it. The parent checks that the
    // report keeps nothing of it but the extension.
    log_error("Fichier non rangé : " + (source / "Clients" / "L'Oréal" / "Devis 2024.pdf").string());
    // Written last, once the session file and the log line are in place: the parent kills this
    // process as soon as it sees the file. The destination's parent is the folder the parent
    // process watches.
    std::ofstream(destination.parent_path() / "pret") << "1";
    for (int i = 0; i < 60000; ++i) {
        p->shell().ui_queue()._traiter_file_ui();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reached only if no signal came. This is an ordinary exit with a code, so WIFSIGNALED is
    // false in the parent and its test fails.
    std::_Exit(3);
}

TEST_F(Incidents, AfterAKillDuringASortTheNextStartOffersTheReport) {
    // The user name set here is also a folder in the source path, so the report could pick it up
    // from either place. The checks at the end look for it.
    test::ScopedEnv user("USER", "solene");
    test::ScopedEnv logname("LOGNAME", "solene");
    test::ScopedEnv home("HOME", "/home/solene");
    const fs::path source = dossier_ / "solene" / "Bureau";
    const fs::path destination = dossier_ / "Rangement";
    fs::create_directories(source);
    fs::create_directories(destination);
    for (int i = 0; i < 400; ++i) std::ofstream(source / ("photo_" + std::to_string(i) + ".jpg")) << "JPEG" << i;
    {
        // The child gets the same data folder as this process, so the session and log it leaves
        // behind are the ones the next start reads.
        test::ChildTest enfant("IncidentsEnfant.TriInterrompu",
                               {{ROLE, "1"},
                                {"LOCALAPPDATA", (dossier_ / "data").string()},
                                {"QUENZA_TEST_SOURCE", source.string()},
                                {"QUENZA_TEST_DESTINATION", destination.string()}});
        ASSERT_TRUE(enfant.started());
        ASSERT_TRUE(test::wait_for_file(dossier_ / "pret"));
        // SIGKILL cannot be caught, so the child has no chance to record a normal end.
        enfant.kill(SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(enfant.wait()));
    }
    // The user agreed to statistics: that alone must send no report.
    std::ofstream(STATS_FILE()) << R"({"accord": true, "id": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                      "installation_envoyee": true, "dernier_jour": "2024-03-01"})";

    services::ParametresRapports rp;
    rp.url = serveur_.url("/v1/rapport");
    rp.ca_pem = serveur_.ca_pem();
    // A black box of this test's own, on the program's files but with the reports pointed at the
    // loopback server. The recorder must be started before the program, which then finds the
    // previous session.
    services::BoiteNoire boite(services::BoiteNoire::Fichiers::du_programme(), {}, rp);
    auto recorder = enregistreur_boite_noire(boite);
    recorder->demarrer();
    {
        Programme p(recorder, options());
        // The shell's follow-up six seconds after start-up.
        ASSERT_TRUE(pump_until([] { return !alertes().empty(); }, std::chrono::seconds(20)));
        EXPECT_TRUE(boite.precedente_traitee);
        auto a = alertes().front();
        EXPECT_EQ(a->master_ptr(), p.app) << "over the main window";
        EXPECT_EQ(a->title(), "QUENZA s'est fermé de façon inattendue");
        ASSERT_TRUE(a->bouton_action());
        EXPECT_EQ(a->bouton_action()->cget("text").to_text(), "Envoyer le rapport");
        ASSERT_TRUE(pump_until([&] { return a->qw()->isVisible(); }));
        tours();
        capture(a->qw(), "alerte_incident");
        // Any sending under way is waited for first; only then does a count of zero show that
        // nothing was started.
        boite.attendre_envois();
        EXPECT_EQ(boite.envois_demarres(), 0u);
        EXPECT_TRUE(recus(serveur_, "/v1/rapport").empty()) << "nothing leaves before the user asks";

        clic(a->bouton_action()->qw());
        EXPECT_FALSE(a->winfo_exists());
        ASSERT_TRUE(pump_until([&] { return !recus(serveur_, "/v1/rapport").empty(); }));
        boite.attendre_envois();
        const auto rapports = recus(serveur_, "/v1/rapport");
        ASSERT_EQ(rapports.size(), 1u);
        const Json& r = rapports[0];
        EXPECT_EQ(r["type"], "plantage");
        // The report must not carry the statistics identifier, or the two could be matched.
        EXPECT_NE(r["id"], "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
        const std::string texte = r["texte"];
        // A result of 0 from rfind with position 0 means that the text begins with this line.
        EXPECT_EQ(texte.rfind("Type : plantage\n", 0), 0u) << texte;
        EXPECT_NE(texte.find("  étape : opération en cours · opération en cours : oui"), std::string::npos) << texte;
        EXPECT_NE(texte.find("  mode : move"), std::string::npos) << texte;
        // The whole path is replaced by a marker and the extension kept, so the error stays useful
        // without naming the file.
        EXPECT_NE(texte.find("| ERROR | Fichier non rangé : [chemin].pdf"), std::string::npos) << texte;
        // One word from each part of the paths: user, client folder, file name, source folder and
        // sorted files. The full text is printed on a failure to show where the word got in.
        for (const char* fuite : {"solene", "Oréal", "Devis", "Bureau", "photo_"}) {
            EXPECT_EQ(texte.find(fuite), std::string::npos) << fuite << " in:\n" << texte;
        }
        EXPECT_EQ(texte.find(dossier_.path().string()), std::string::npos);
        // The first alert was closed by the click, so the one found now is the message about the
        // upload.
        ASSERT_TRUE(pump_until([] { return !alertes().empty(); })) << "the user hears how the upload ended";
        EXPECT_EQ(alertes().front()->message_label()->cget("text").to_text(),
                  "Le rapport a été envoyé. Merci de votre aide !");
    }
    // The program's block has ended by now, so the session is marked as properly finished after
    // everything that could still write to it.
    recorder->fin_propre();
}

// Offline (here: an endpoint that does not take it), the button does not
// just close: the user is told the report could not be sent.
TEST_F(Incidents, AReportThatCannotBeSentSaysSo) {
    // Two ways to fail: the server answers but has no such route, or no connection can be made at
    // all. The user must get the same message in both.
    struct Cas {
        const char* nom;
        std::string url;
    } cas[] = {{"refused by the endpoint", serveur_.url("/v1/absent")},
               {"nobody listening", "https://127.0.0.1:1/v1/rapport"}};
    // Answered before: on a first start the statistics question comes
    // first, and the alert only once it is answered.
    fs::create_directories(APP_DATA_DIR());
    std::ofstream(STATS_FILE()) << R"({"accord": false})";
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        services::ParametresRapports rp;
        rp.url = c.url;
        rp.ca_pem = serveur_.ca_pem();
        services::BoiteNoire boite(services::BoiteNoire::Fichiers::du_programme(), {}, rp);
        // The previous session is written by hand, with an operation still marked as running. That
        // is what makes it count as interrupted, with no child process needed.
        boite.precedente = Json{{"version", std::string(APP_VERSION)}, {"etape", "opération en cours"}, {"operation", true}};
        // Judged here, not by the start-up follow-up.
        boite.precedente_traitee = true;
        Programme p(enregistreur_boite_noire(boite), options());
        // Changed after the start-up and before the judgement, so the alert takes its texts in
        // English.
        p.shell().lang = texts::EN;
        juger_session_precedente(boite, p.shell());
        // No pumping comes before this: the judgement opens the alert during the call. Exactly one
        // is expected, which relies on the previous case having closed its windows.
        ASSERT_EQ(alertes().size(), 1u);
        auto a = alertes().front();
        ASSERT_TRUE(a->bouton_action());
        EXPECT_EQ(a->bouton_action()->cget("text").to_text(), "Send the report");
        ASSERT_TRUE(pump_until([&] { return a->qw()->isVisible(); }));
        clic(a->bouton_action()->qw());
        EXPECT_FALSE(a->winfo_exists());
        // The result of the upload comes back through the event loop, so it is pumped until the
        // second alert appears.
        ASSERT_TRUE(pump_until([] { return !alertes().empty(); }));
        auto fin = alertes().front();
        EXPECT_EQ(fin->title(), "QUENZA closed unexpectedly");
        EXPECT_EQ(fin->message_label()->cget("text").to_text(),
                  "The report could not be sent. Please check your Internet connection; nothing was transmitted.");
        capture(fin->qw(), "rapport_non_envoye");
        // The sending is shut down while the program and the black box both still exist. Closing
        // the windows afterwards leaves no alert for the next case to count.
        boite.fermer_envois();
        p.fermer_fenetres();
    }
}

}  // namespace
}  // namespace quenza::app
