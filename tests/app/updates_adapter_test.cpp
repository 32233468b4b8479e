/*
 * Runs the update actions inside the program's main window against a loopback HTTPS server, from
 * the settings button or the automatic check to the downloaded installer. offrir() publishes a
 * signed manifest and the file it describes; demarrer() builds the manager, window and application
 * and waits for start-up to end. Tests then press buttons and pump the event loop until a dialog,
 * card or file appears. Opening a browser, revealing a file and starting an installer are replaced
 * by lambdas that record their argument, the first and last answering from fixture flags. A
 * recorder or tray must be set before demarrer(), which hands them to the application.
 */
#include "app/updates_adapter.h"

#include "../services/update_keys.h"
#include "app/application_shell.h"
#include "app/quenza_app.h"
#include "notices/alert.h"
#include "notices/notification_card.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/label.h"

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPixmap>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <chrono>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using test::HttpsReply;
using test::HttpsServer;
using test::TempDir;

// Writes each byte as two lower-case digits, high half first: 0x4f becomes "4f". A SHA-256 digest
// of 32 bytes thus gives 64 characters.
std::string sha256_hex(std::string_view data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_sha256(), nullptr);
    static const char h[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += h[d[i] >> 4];
        out += h[d[i] & 15];
    }
    return out;
}

// The condition is tested before the clock, so one that already holds returns without turning the
// loop. Each turn also flushes the toolkit's pending layouts, as tests look at windows that have
// just been built.
bool pump_until(const std::function<bool()>& fait) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fait()) {
        if (std::chrono::steady_clock::now() > limite) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        toolkit::_flush_layouts();
    }
    return true;
}

std::vector<std::shared_ptr<notices::QUENZAAlert>> alertes() {
    std::vector<std::shared_ptr<notices::QUENZAAlert>> out;
    for (const auto& w : toolkit::TOPLEVELS()) {
        // The registry holds weak pointers: an expired one locks to null, and the cast of null is
        // null again. `_alive` leaves out alerts already closed but still owned somewhere, such as
        // by a test's local variable.
        if (auto a = std::dynamic_pointer_cast<notices::QUENZAAlert>(w.lock()); a && a->_alive) {
            out.push_back(a);
        }
    }
    return out;
}

std::string message_de(const std::shared_ptr<notices::QUENZAAlert>& a) {
    return a->message_label()->cget("text").to_text();
}

// Keeps pictures beside the test program for people to look at. Nothing is compared with them, and
// the result of the save does not affect the test.
void capture(QWidget* w, const char* nom) {
    const QString dossier = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dossier);
    w->grab().save(dossier + "/" + nom + ".png");
}

// Keeps what maj() receives and ignores the rest. The check on `force` sits in the method itself,
// so an unforced note fails the test whatever part of the program sent it.
class NotingRecorder final : public DiagnosticsRecorder {
public:
    void demarrer() override {}
    void fin_propre() override {}
    bool precedente_traitee() const override { return true; }
    void set_precedente_traitee(bool) override {}
    void _boite_noire_au_demarrage(ApplicationShell&) override {}
    void maj(bool force, const Json& valeurs) override {
        EXPECT_TRUE(force);
        notes.push_back(valeurs);
    }
    std::vector<Json> notes;
};

// A tray that would keep the program in the background.
class HidingTray final : public TrayServices {
public:
    bool _fermeture_vers_arriere_plan(ApplicationShell&) override {
        ++demandes;
        // True claims the close for the background, so a quit that asked the tray would leave the
        // program running; the count shows whether it asked.
        return true;
    }
    bool icone_visible() const override { return true; }
    void cacher_icone() override { ++cachee; }
    int demandes = 0;
    int cachee = 0;
};

// The whole program's window with the update actions plugged in, over a
// loopback update host.
class AppUpdates : public testing::Test {
protected:
    AppUpdates() : env_("LOCALAPPDATA", dir_.path().string()) {}
    // The update actions are released before the application they are attached to is destroyed. A
    // card is not a member of the fixture, so one still open is closed by hand, and deferred
    // deletions are run here rather than left to the next test's loop. The start-up flag is
    // global: left true, it would make the next demarrer() stop waiting at once.
    ~AppUpdates() override {
        if (maj_) maj_->liberer();
        if (app_ && app_->_alive) app_->destroy();
        if (notices::QuenzaNotification* c = notices::QuenzaNotification::actuelle()) c->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        toolkit::QUENZA_DEMARRE = false;
    }

    // Builds and starts the program. Without a key the manager gets an empty one, and the settings
    // button then opens the updates page instead of checking.
    void demarrer(bool avec_cle) {
        services::ParametresMaj p;
        // `{major}` is filled in with the major number below, 1, which gives the path
        // /1/latest.json that offrir() serves.
        p.manifest_url = server_.url("/{major}/latest.json");
        p.public_key_b64 = avec_cle ? keys_.public_b64() : "";
        p.major = 1;
        p.ca_pem = server_.ca_pem();
        BranchementMisesAJour::Options o;
        o.manager = std::make_shared<services::UpdateManager>(p);
        // Must stay below the 1.2.0 that offrir() publishes, or there would be no update to find.
        o.maj.version = "1.1.3";
        o.maj.fichier_auto = dir_ / "mises_a_jour.json";
        o.maj.dossier_installateur = [d = telechargements_] { return d; };
        o.ouvrir_url = [this](const std::string& url) {
            ouvertes_.push_back(url);
            // The flag is read through `this` at the time of the call, so it follows what the test
            // has set by then.
            return navigateur_;
        };
        o.ouvrir_dossier = [this](const fs::path& p) { reveles_.push_back(p); };
        o.demarrer_installateur = [this](const fs::path& p) {
            demarres_.push_back(p);
            return installateur_demarre_;
        };
        fs::create_directories(telechargements_);
        maj_ = std::make_shared<BranchementMisesAJour>(o);

        BuilderHooks hooks;
        hooks.ouvrir_url = o.ouvrir_url;
        // The order is fixed: the hooks are filled before the window takes them by move, the
        // window exists before the services name it as builder, and attacher() comes last because
        // it needs the shell that create() makes.
        maj_->brancher(hooks);
        fenetre_ = std::make_shared<MainWindow>(std::move(hooks));
        ShellServices s;
        s.builder = fenetre_;
        s.updates = maj_;
        s.recorder = recorder_;
        s.tray = tray_;
        app_ = QUENZAApp::create(s, false);
        maj_->attacher(app_->shell(), app_, fenetre_);
        // create() returns before start-up is complete; the rest happens in the event loop, which
        // raises this flag.
        ASSERT_TRUE(pump_until([&] { return toolkit::QUENZA_DEMARRE; }));
        fenetre_->navigation()._afficher_page("settings");
    }

    // Size and digest are computed from the very bytes served, 20,000 of them, so the download
    // passes verification. The payload is signed after its fields are replaced, since a signature
    // covers the final content. The server already exists, so this may run before demarrer().
    void offrir() {
        Json p = test::manifest_payload("1.2.0");
        p["download_url"] = server_.url("/QUENZA-Setup-1.2.0.exe");
        p["sha256"] = sha256_hex(installateur_);
        p["size"] = installateur_.size();
        server_.route("/1/latest.json", HttpsReply::text(200, keys_.signed_manifest(p).dump(2)));
        server_.route("/QUENZA-Setup-1.2.0.exe", HttpsReply::text(200, installateur_, "application/octet-stream"));
    }

    // The window keeps only a weak pointer to the button, so this is null while no such button
    // exists. demarrer() ends on the settings page for that reason.
    std::shared_ptr<toolkit::KitButton> bouton() const { return fenetre_->settings_download_updates_button.lock(); }

    // Declaration order counts: env_ and telechargements_ are computed from dir_. Destruction runs
    // backwards, so the application goes before the server and the temporary folder goes last.
    TempDir dir_;
    test::ScopedEnv env_;
    HttpsServer server_;
    test::TestKeyPair keys_;
    const std::string installateur_ = std::string(20000, 'Z');
    const fs::path telechargements_ = dir_ / "Téléchargements";
    std::vector<std::string> ouvertes_;
    std::vector<fs::path> reveles_;
    std::vector<fs::path> demarres_;
    // False by default, so a finished download ends with a message offering the folder. When true,
    // the program quits to let the installer work.
    bool installateur_demarre_ = false;
    bool navigateur_ = true;
    // Null unless a test sets them, and read once in demarrer(): setting them later has no effect
    // on the application.
    std::shared_ptr<NotingRecorder> recorder_;
    std::shared_ptr<HidingTray> tray_;
    std::shared_ptr<BranchementMisesAJour> maj_;
    std::shared_ptr<MainWindow> fenetre_;
    std::shared_ptr<QUENZAApp> app_;
};

TEST_F(AppUpdates, WithoutAKeyTheSettingsButtonOpensTheUpdatesPage) {
    demarrer(false);
    ASSERT_TRUE(bouton());
    bouton()->invoke();
    EXPECT_EQ(ouvertes_, std::vector<std::string>{std::string(QUENZA_UPDATE_DOWNLOAD_URL)});
    EXPECT_EQ(bouton()->cget("state").to_text(), "normal");
    ASSERT_EQ(alertes().size(), 1u) << "the user is told the page opened";
    EXPECT_EQ(message_de(alertes().front()), "La page des mises à jour s'est ouverte dans votre navigateur :\n" +
                                                 std::string(QUENZA_UPDATE_DOWNLOAD_URL));
    // Without a key no manifest is even requested.
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(AppUpdates, WithoutAKeyAndNoBrowserTheButtonGivesTheAddress) {
    navigateur_ = false;
    demarrer(false);
    // Changed after start-up, yet the alert is in English: its text is chosen at the click.
    app_->shell().lang = texts::EN;
    bouton()->invoke();
    ASSERT_EQ(alertes().size(), 1u) << "something happens although no browser opened";
    auto a = alertes().front();
    EXPECT_EQ(a->title(), "Updates");
    EXPECT_EQ(message_de(a), "No browser could open the updates page. Please open this address yourself:\n" +
                                 std::string(QUENZA_UPDATE_DOWNLOAD_URL));
    capture(a->qw(), "update_page_no_browser");
}

TEST_F(AppUpdates, CancelInTheDownloadWindowStopsItAtOnceAndLeavesNoPartialFile) {
    offrir();
    // Takes the place of the route that offrir() has just set, so it must come after it. The slow
    // reply keeps the download under way long enough to be cancelled.
    server_.route("/QUENZA-Setup-1.2.0.exe", HttpsReply::slow_drip(std::chrono::milliseconds(20)));
    demarrer(true);
    bouton()->invoke();
    ASSERT_TRUE(pump_until([&] { return !alertes().empty(); }));
    alertes().front()->bouton_action()->invoke();
    const fs::path part = telechargements_ / "QUENZA-Setup-1.2.0.exe.part";
    // Waits for the partial file as well as the window. Without that, its absence at the end could
    // mean that it had never been created.
    ASSERT_TRUE(pump_until([&] {
        auto f = maj_->fenetre_telechargement();
        return f && f->qw() && f->qw()->isVisible() && fs::exists(part);
    }));
    auto fenetre = maj_->fenetre_telechargement();
    EXPECT_EQ(fenetre->title(), "Mises à jour");
    std::shared_ptr<toolkit::KitButton> annuler;
    // Looks only at the window's direct children and keeps the last button found; the label
    // checked below confirms that it is the cancel button.
    for (const auto& w : fenetre->winfo_children()) {
        if (auto b = std::dynamic_pointer_cast<toolkit::KitButton>(w)) annuler = b;
    }
    ASSERT_TRUE(annuler);
    EXPECT_EQ(annuler->cget("text").to_text(), "Annuler");
    capture(fenetre->qw(), "update_download_window");

    annuler->invoke();
    EXPECT_FALSE(fenetre->_alive) << "the window goes at once";
    EXPECT_FALSE(maj_->fenetre_telechargement());
    // The window closes inside invoke(), but the download ends on its own time. The button
    // becoming normal again marks that end, and only then are the files checked.
    ASSERT_TRUE(pump_until([&] { return bouton()->cget("state").to_text() == "normal"; }));
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(telechargements_ / "QUENZA-Setup-1.2.0.exe"));
    EXPECT_TRUE(alertes().empty()) << "a cancelled download needs no message";
}

TEST_F(AppUpdates, UpdateFoundWhileMinimisedShowsWhenTheWindowIsRestoredAnyWay) {
    offrir();
    demarrer(true);
    app_->qw()->showMinimized();
    ASSERT_TRUE(pump_until([&] { return app_->qw()->isMinimized(); }));
    maj_->_maj_verification_auto(app_->shell());
    // A minimised window counts as out of sight: the find is announced by the card, and the dialog
    // is held back until the window returns.
    ASSERT_TRUE(pump_until([&] { return notices::QuenzaNotification::actuelle() != nullptr; }));
    EXPECT_TRUE(alertes().empty());

    // Back from the task bar: neither the tray nor the card.
    app_->qw()->showNormal();
    ASSERT_TRUE(pump_until([&] { return !alertes().empty(); }));
    EXPECT_EQ(alertes().front()->bouton_action()->cget("text").to_text(), "Installer maintenant");
}

TEST_F(AppUpdates, WithAKeyTheButtonChecksDownloadsVerifiesAndReports) {
    offrir();
    demarrer(true);
    bouton()->invoke();
    // Label and state change inside invoke(), before the event loop turns, so a second click
    // cannot slip in between.
    EXPECT_EQ(bouton()->cget("text").to_text(), "Vérification…");
    EXPECT_EQ(bouton()->cget("state").to_text(), "disabled");
    bouton()->invoke();  // ignored while the check runs
    ASSERT_TRUE(pump_until([&] { return !alertes().empty(); }));
    // One request for two clicks: the second started no check of its own.
    EXPECT_EQ(server_.requests().size(), 1u);
    auto dispo = alertes().front();
    EXPECT_EQ(dispo->title(), "Mises à jour");
    // Searching backwards from position 0 tests for a prefix; more text may follow the blank line.
    EXPECT_EQ(message_de(dispo).rfind("La version 1.2.0 est disponible (vous utilisez la 1.1.3).\n\n", 0), 0u)
        << message_de(dispo);
    ASSERT_TRUE(dispo->bouton_action());
    EXPECT_EQ(dispo->bouton_action()->cget("text").to_text(), "Installer maintenant");
    EXPECT_EQ(bouton()->cget("state").to_text(), "normal");
    capture(dispo->qw(), "update_available");

    dispo->bouton_action()->invoke();
    EXPECT_EQ(bouton()->cget("text").to_text(), "Téléchargement…");
    const fs::path fichier = telechargements_ / "QUENZA-Setup-1.2.0.exe";
    // Waits for the file under its final name as well as for a dialog, because the lines below
    // read both.
    ASSERT_TRUE(pump_until([&] { return !alertes().empty() && fs::exists(fichier); }));
    auto fin = alertes().front();
    EXPECT_EQ(message_de(fin), "La version 1.2.0 est téléchargée et vérifiée.\n\nFermez QUENZA, puis lancez "
                               "l'installateur :\n" + fichier.string());
    EXPECT_EQ(test::read_file(fichier), installateur_);
    EXPECT_FALSE(fs::exists(fichier.string() + ".part"));
    EXPECT_EQ(bouton()->cget("text").to_text(), "Télécharger les nouvelles mises à jour");
    capture(fin->qw(), "update_downloaded");
    ASSERT_TRUE(fin->bouton_action());
    EXPECT_EQ(fin->bouton_action()->cget("text").to_text(), "Ouvrir le dossier");
    fin->bouton_action()->invoke();
    EXPECT_EQ(reveles_, std::vector<fs::path>{fichier});
    EXPECT_TRUE(app_->winfo_exists()) << "the installer could not start here: the program stays open";
    EXPECT_FALSE(app_->shell()._quitter_vraiment);
}

TEST_F(AppUpdates, UpdateFoundWhileHiddenShowsTheCardWhoseClickBringsTheWindowAndTheDialog) {
    offrir();
    demarrer(true);
    app_->withdraw();
    maj_->_maj_verification_auto(app_->shell());
    ASSERT_TRUE(pump_until([&] { return notices::QuenzaNotification::actuelle() != nullptr; }));
    notices::QuenzaNotification* carte = notices::QuenzaNotification::actuelle();
    EXPECT_EQ(carte->titre(), QString::fromUtf8("Mise à jour de QUENZA"));
    EXPECT_EQ(carte->texte(), QString::fromUtf8("La version 1.2.0 est disponible. Cliquez ici pour l'installer."));
    EXPECT_TRUE(alertes().empty());
    // The automatic check records its day even though the user has not answered yet, and writes
    // nothing else to the file.
    EXPECT_EQ(*read_json_file(dir_ / "mises_a_jour.json"), (Json{{"dernier_controle", services::date_locale_du_jour()}}));
    capture(carte, "update_card");

    QMouseEvent e(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    // The press alone is enough, with no release. sendEvent() delivers it at once, so the card is
    // already gone on the next line, while the dialog still needs the loop.
    QCoreApplication::sendEvent(carte, &e);
    EXPECT_EQ(notices::QuenzaNotification::actuelle(), nullptr);
    ASSERT_TRUE(pump_until([&] { return !alertes().empty(); }));
    EXPECT_TRUE(app_->qw()->isVisible());
    EXPECT_EQ(alertes().front()->bouton_action()->cget("text").to_text(), "Installer maintenant");
}

TEST_F(AppUpdates, AStartedInstallerNotesTheUpdateHidesTheTrayAndReallyQuits) {
    recorder_ = std::make_shared<NotingRecorder>();
    tray_ = std::make_shared<HidingTray>();
    installateur_demarre_ = true;
    offrir();
    demarrer(true);
    bouton()->invoke();
    ASSERT_TRUE(pump_until([&] { return !alertes().empty(); }));
    alertes().front()->bouton_action()->invoke();
    // After the quit the shell can still be read below, because app_ keeps the object alive once
    // its window is destroyed.
    ASSERT_TRUE(pump_until([&] { return !app_->winfo_exists(); }));
    EXPECT_EQ(demarres_, std::vector<fs::path>{telechargements_ / "QUENZA-Setup-1.2.0.exe"});
    EXPECT_TRUE(app_->shell()._quitter_vraiment);
    // Exactly one note, giving the update as the step and no operation in progress.
    EXPECT_EQ(recorder_->notes, std::vector<Json>{(Json{{"etape", "mise_a_jour"}, {"operation", false}})});
    EXPECT_EQ(tray_->cachee, 1);
    EXPECT_EQ(tray_->demandes, 0) << "the close did not go to the background";
}

}  // namespace
}  // namespace quenza::app
