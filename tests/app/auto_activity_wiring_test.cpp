// Automatic sorting's activity and tray in the running program: the
// Enterprise page's activity sub-tab lists what the engine filed and its
// "undo today" puts the files back; the tray icon (on a fake tray) opens
// the window, pauses the engine and quits, and the window hides on close
// only while the icon is really there.

#include "app/enterprise_wiring.h"
#include "app/language_wiring.h"
#include "app/main_window.h"
#include "app/quenza_app.h"
#include "app/tray_adapter.h"
#include "app/wiring.h"
#include "pages/organise_page.h"
#include "enterprise/auto_activity.h"
#include "enterprise/auto_days.h"
#include "autosort/auto_team_settings.h"
#include "notices/notification_card.h"
#include "sorting/date_reader.h"
#include "platform/text_format.h"
#include "support/temp_dir.h"
#include "support/widgets.h"
#include "texts/enterprise_texts.h"
#include "toolkit/filedialog.h"
#include "toolkit/textbox.h"
#include "toolkit/toggle.h"
#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/toplevel.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <gtest/gtest.h>

#include <thread>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using namespace quenza::test;

// Renders the widget into a PNG under "screenshots" beside the test binary. mkpath creates the
// folder when it is missing and does nothing when it exists. The result of save is not read, so
// pictures have no say in whether a test passes.
void capture(const std::shared_ptr<toolkit::W>& root, const char* nom) {
    const QString dossier = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dossier);
    root->qw()->grab().save(dossier + "/" + nom + ".png");
}

// Message boxes the program shows (its alerts), closed once read.
std::vector<QMessageBox*> boites() {
    // The visibility filter matters: a box that was closed can stay among the top-level widgets
    // until Qt deletes it, and the tests compare the size of this list with exact counts.
    std::vector<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) out.push_back(b);
    }
    return out;
}

// Stands in for the system tray icon and records what the program asks of it. The menu is kept as
// a plain pointer, not owned, so that entry() can trigger its actions as a click would. The
// tooltip is dropped.
class FakeIcone final : public notices::IconeTray {
public:
    QMenu* menu = nullptr;
    bool visible = false;
    void setContextMenu(QMenu* m) override { menu = m; }
    void setToolTip(const QString&) override {}
    void show() override { visible = true; }
    void hide() override { visible = false; }
    bool isVisible() const override { return visible; }
};

// Stands in for the desktop's tray. A test may switch disponible before start() or while the
// program runs. The activation callback given to creer is dropped, so the tests act on the icon
// through its menu alone.
class FakePlateforme final : public notices::PlateformeTray {
public:
    bool disponible = true;
    FakeIcone* icone = nullptr;
    bool isSystemTrayAvailable() const override { return disponible; }
    std::unique_ptr<notices::IconeTray> creer(const QIcon&, QObject*,
                                               std::function<void(QSystemTrayIcon::ActivationReason)>) override {
        auto i = std::make_unique<FakeIcone>();
        // The plain pointer is taken before the return gives ownership away. It stays usable for
        // as long as the program keeps the icon, and remains null if no icon was ever asked for.
        icone = i.get();
        return i;
    }
};

// Runs the program's wiring over a temporary folder that LOCALAPPDATA points to. The constructor
// only prepares folders: a test calls start() itself, after setting plateforme_.disponible if the
// tray must be absent from the beginning.
class AutoProgram : public testing::Test {
protected:
    AutoProgram() : env_("LOCALAPPDATA", data_.path().string()) {
        sorting::init_date_reader();
        fs::create_directories(data_ / "QUENZA");
        fs::create_directories(w_);
        fs::create_directories(d_);
    }
    // The null checks cover a start() that stopped at a failed assertion, and _alive covers tests
    // in which the program has already closed itself. The language callback and the wirings are
    // let go before the application is destroyed.
    ~AutoProgram() override {
        if (langue_) langue_->changement.reset();
        if (b_) b_->liberer();
        if (e_) e_->liberer();
        if (app_ && app_->_alive) app_->destroy();
        for (QMessageBox* b : boites()) b->close();
        if (notices::QuenzaNotification* c = notices::QuenzaNotification::actuelle()) c->close();
        // Objects given to deleteLater normally wait for the event loop to delete them. Sending
        // the deferred deletions here removes them now, so that their widgets do not turn up in
        // the next test's list of top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        turn();
        // This flag is global and start() waits for it. Left true, it would make the next test's
        // wait succeed at once, before its own program is up.
        toolkit::QUENZA_DEMARRE = false;
    }

    // Saves the settings, wires the program around the fake tray and waits until it is up. A
    // failed ASSERT in here returns from this helper alone and the calling test goes on, which is
    // why later code and the destructor may meet null members.
    void start(bool actif = true, bool arriere_plan = false) {
        autosort::AutoTeamSettings s;
        s.equipe.choix = "solo";
        s.auto_.actif = actif;
        s.auto_.dossiers = {w_.string()};
        s.auto_.destination = d_.string();
        // Written before the wiring, because the program takes its settings from this file: w_ is
        // the enterprise engine's watched folder and d_ its destination from the first moment.
        ASSERT_TRUE(autosort::sauver_reglages(data_ / "QUENZA" / "entreprise.json", s));

        BuilderHooks hooks;
        // The three wirings receive the same hooks, which are then moved into MainWindow. A wiring
        // added later has to come before that move.
        langue_ = brancher_langue(hooks);
        b_ = brancher_application(hooks);
        e_ = brancher_entreprise(hooks);
        // The fake tray must be in place before QUENZAApp::create, since the tests look at the
        // icon as soon as start() returns.
        e_->utiliser_tray(std::make_shared<BranchementTray>(plateforme_));
        fenetre_ = std::make_shared<MainWindow>(std::move(hooks));
        // The window is handed over afterwards because it can only be built once the hooks are
        // filled, which needs e_ first.
        e_->fenetre = fenetre_;
        ShellServices services;
        services.builder = constructeur_branche(b_, fenetre_);
        services.history = b_;
        services.enterprise = e_;
        services.tray = e_->tray();
        app_ = QUENZAApp::create(services, arriere_plan);
        ASSERT_TRUE(wait_for([&] { return toolkit::QUENZA_DEMARRE; }));
        ASSERT_TRUE(e_->moteur_auto());
    }

    // Files dropped into the watched folder, their wait taken as over.
    void file(const std::vector<std::string>& names) {
        autosort::AutoEngine& m = *e_->moteur_auto();
        m._auto_traiter();  // the first pass photographs the empty folder
        for (const auto& n : names) data_.write("W/" + n, "content of " + n);
        // The second pass meets the new files and notes them in _auto_vus with the time they were
        // first seen. It does not file them yet, as their wait has just begun.
        m._auto_traiter();
        for (const auto& n : names) {
            ASSERT_TRUE(m._auto_vus.count((w_ / n).string())) << n;
            // Moving the first sighting back 31 seconds makes the third pass treat the wait as
            // over, without the test sleeping. The key is the full path as a string, the same form
            // the engine uses.
            m._auto_vus[(w_ / n).string()].premier -= std::chrono::seconds(31);
        }
        m._auto_traiter();
        // The filing is still under way when the pass returns, so the journal is read only once
        // the flag has dropped. The exact count that follows means this helper expects an empty
        // journal at the start.
        ASSERT_TRUE(wait_for([&] { return !m._auto_travail_en_cours; }));
        ASSERT_EQ(m._auto_activite.size(), names.size());
    }

    // Locked afresh at each call, since the window holds the page weakly. A pointer kept by a test
    // could outlive a rebuilt page.
    std::shared_ptr<toolkit::W> page() { return fenetre_->pw.page_entreprise.lock(); }

    // The list arrives after the tab is shown. Reading the texts before the loading line has gone
    // would miss the filed files.
    void open_activity() {
        fenetre_->navigation()._afficher_page("entreprise");
        widget<toolkit::KitButton>(page(), "Activité")->invoke();
        ASSERT_TRUE(wait_for([&] { return !has(shown_texts(page()), "Chargement de l\u2019activité…"); }));
        turn();
    }

    // Brings the window up at a size fit for a picture. Several rounds of idle tasks and events
    // let the new size reach the nested widgets before anything is captured.
    void show_big() {
        app_->deiconify();
        app_->geometry(toolkit::Value("1440x1100"));
        for (int k = 0; k < 5; ++k) {
            app_->update_idletasks();
            turn();
        }
    }

    // Finds a tray menu action by its exact French text. Returns nullptr when no icon was created,
    // when it has no menu or when no action bears that text.
    QAction* entry(const QString& text) {
        if (!plateforme_.icone || !plateforme_.icone->menu) return nullptr;
        for (QAction* a : plateforme_.icone->menu->actions()) {
            if (a->text() == text) return a;
        }
        return nullptr;
    }

    test::TempDir data_;
    test::ScopedEnv env_;
    fs::path w_ = data_ / "W";
    fs::path d_ = data_ / "D";
    FakePlateforme plateforme_;
    std::shared_ptr<LangueBranchement> langue_;
    std::shared_ptr<Branchement> b_;
    std::shared_ptr<EntrepriseBranchement> e_;
    std::shared_ptr<MainWindow> fenetre_;
    std::shared_ptr<QUENZAApp> app_;
};

TEST_F(AutoProgram, TheActivityTabListsWhatWasFiledAndUndoTodayPutsItBack) {
    start();
    file({"note.txt", "photo.jpg"});
    const autosort::AutoEngine& m = *e_->moteur_auto();
    std::vector<std::string> lignes;
    // The expected lines are built from the engine's own journal, name and displayed folder, so
    // the test does not fix in advance which folder the sorting plan chooses.
    for (const auto& e : m._auto_activite) lignes.push_back(*e.nom + "  \u2192  " + enterprise::dossier_affiche(e));

    open_activity();
    auto vus = shown_texts(page());
    for (const auto& l : lignes) EXPECT_TRUE(has(vus, l)) << l;
    EXPECT_TRUE(has(vus, "Derniers fichiers rangés"));
    show_big();
    capture(app_, "activity_filed");

    // The number in the button's text is part of the match: two files were filed today, so it must
    // read (2). Once they are undone the same button reads (0).
    auto undo = widget<toolkit::KitButton>(page(), "\u21B6  Annuler aujourd\u2019hui (2)");
    ASSERT_TRUE(undo);
    undo->invoke();
    // The question, then its confirmation.
    std::shared_ptr<toolkit::KitButton> ok;
    // The question opens as another toplevel without blocking invoke(), so it is looked for in the
    // registry. Expired and dead entries are skipped, and so is the application itself, which is
    // registered there too.
    ASSERT_TRUE(wait_for([&] {
        for (const auto& t : toolkit::TOPLEVELS()) {
            if (auto top = t.lock(); top && top->_alive && top != app_) {
                if ((ok = widget<toolkit::KitButton>(top, "Valider"))) return true;
            }
        }
        return false;
    }));
    ok->invoke();
    // Both conditions are needed: the undo has to be finished and its result box on screen before
    // the files and the box are checked.
    ASSERT_TRUE(wait_for([&] { return !m._auto_annulation_en_cours && !boites().empty(); }));

    EXPECT_EQ(test::read_file(w_ / "note.txt"), "content of note.txt");
    EXPECT_EQ(test::read_file(w_ / "photo.jpg"), "content of photo.jpg");
    // Undone entries stay in the journal and are marked as blocked, which is what keeps the later
    // passes from filing the same files again.
    EXPECT_TRUE(std::all_of(m._auto_activite.begin(), m._auto_activite.end(),
                            [](const auto& e) { return e.est_bloque(); }));
    ASSERT_EQ(boites().size(), 1u);
    EXPECT_EQ(boites()[0]->windowTitle(), "Annulation terminée");
    EXPECT_TRUE(boites()[0]->text().startsWith("2 fichier(s) remis"));
    boites()[0]->close();

    // The page shows them undone, each ready to be sorted again.
    ASSERT_TRUE(wait_for([&] {
        return has(shown_texts(page()), "\u21BB  Ranger à nouveau les fichiers annulés (2)");
    }));
    vus = shown_texts(page());
    // std::count compares whole strings. The group button, whose text continues with the number of
    // files, is therefore not counted, and two undone files give exactly 2.
    EXPECT_EQ(std::count(vus.begin(), vus.end(), "\u21BB  Ranger à nouveau"), 2);
    EXPECT_TRUE(has(vus, "\u21B6  Annuler aujourd\u2019hui (0)"));
    show_big();
    capture(app_, "activity_undone");

    // They stay put at the following passes.
    autosort::AutoEngine& moteur = *e_->moteur_auto();
    for (const auto& n : {"note.txt", "photo.jpg"}) {
        // The count test comes first because operator[] on the map would otherwise add an entry
        // the engine never made.
        if (moteur._auto_vus.count((w_ / n).string())) moteur._auto_vus[(w_ / n).string()].premier -= std::chrono::seconds(31);
    }
    moteur._auto_traiter();
    moteur._auto_traiter();
    EXPECT_FALSE(moteur._auto_travail_en_cours);
    EXPECT_TRUE(fs::exists(w_ / "note.txt"));
}

// The sidebar's Automatic page: a user watches a folder of their own,
// chooses where its files go and turns it on; the tray icon comes with it;
// a file dropped in is filed by the personal engine alone, and its day
// shows on the page with the list of that day's files.
TEST_F(AutoProgram, TheAutomaticPageWatchesAPersonalFolderAndShowsItsDays) {
    const fs::path w2 = data_ / "Mes documents";
    const fs::path d2 = data_ / "Rangé";
    fs::create_directories(w2);
    fs::create_directories(d2);
    // The enterprise engine starts switched off but keeps w_ as its folder. The refusal below
    // depends on that, and the tray icon is absent until the personal engine is turned on.
    start(false);
    const Json txt = texts::_ent_textes(texts::FR);
    auto t = [&](const char* k) { return txt.at(k).get<std::string>(); };
    auto page = [&] { return fenetre_->pw.page_auto.lock(); };
    auto choisir = [](const fs::path& d) {
        // Replaces the folder dialog with an immediate answer. The path is captured by value
        // because the chooser is kept after this lambda has returned.
        toolkit::set_directory_chooser(
            [d](QWidget*, const QString&, const QString&) { return QString::fromStdString(d.string()); });
    };

    auto nav = std::dynamic_pointer_cast<toolkit::KitButton>(fenetre_->pw.nav_auto.lock());
    ASSERT_TRUE(nav);
    nav->invoke();
    turn();
    ASSERT_TRUE(page());
    EXPECT_TRUE(widget<toolkit::KitLabel>(page(), "\u27F3  Rangement automatique")) << "the page is blank";

    // The enterprise engine's folder is refused, the user's own accepted.
    choisir(w_);
    widget<toolkit::KitButton>(page(), "+  " + t("auto_add_btn"))->invoke();
    turn();
    EXPECT_TRUE(widget<toolkit::KitLabel>(page(), t("auto_err_other_engine")));
    choisir(w2);
    widget<toolkit::KitButton>(page(), "+  " + t("auto_add_btn"))->invoke();
    turn();
    choisir(d2);
    widget<toolkit::KitButton>(page(), t("auto_choose"))->invoke();
    turn();
    // The chooser is global, so it is cleared once the folders are picked and does not carry over
    // into other tests.
    toolkit::set_directory_chooser(std::nullopt);
    EXPECT_FALSE(plateforme_.icone && plateforme_.icone->visible);
    widget<toolkit::KitCheckBox>(page(), t("auto_enable"))->invoke();
    turn();
    const autosort::AutoSortSettings& perso = app_->shell().ent_config.auto_perso;
    EXPECT_TRUE(perso.actif);
    EXPECT_EQ(perso.dossiers, (std::vector<std::string>{w2.string()}));
    EXPECT_EQ(perso.destination, d2.string());
    // The enterprise folders are unchanged, so what was set on this page went to auto_perso alone.
    // The next check reads the file back to compare what was saved with what is in memory.
    EXPECT_EQ(app_->shell().ent_config.auto_.dossiers, (std::vector<std::string>{w_.string()}));
    EXPECT_EQ(autosort::charger_reglages(data_ / "QUENZA" / "entreprise.json").config.auto_perso, perso);
    ASSERT_TRUE(plateforme_.icone);
    EXPECT_TRUE(plateforme_.icone->visible) << "the tray follows the personal switch";

    autosort::AutoEngine& m = *e_->moteur_perso();
    // As in file(), a pass over the still empty folder comes before the drop, so that the document
    // counts as new.
    m._auto_traiter();
    data_.write("Mes documents/facture.pdf", "%PDF facture");
    m._auto_traiter();
    ASSERT_TRUE(m._auto_vus.count((w2 / "facture.pdf").string()));
    m._auto_vus[(w2 / "facture.pdf").string()].premier -= std::chrono::seconds(400);
    m._auto_traiter();
    ASSERT_TRUE(wait_for([&] { return !m._auto_travail_en_cours; }));
    ASSERT_EQ(m._auto_activite.size(), 1u);
    const fs::path filed = *m._auto_activite[0].dst;
    EXPECT_TRUE(fs::exists(filed));
    EXPECT_FALSE(fs::exists(w2 / "facture.pdf"));
    // rfind with position 0 can only match at the very beginning, so this checks that the filed
    // path starts with the chosen destination.
    EXPECT_EQ(filed.string().rfind(d2.string(), 0), 0u) << filed;
    EXPECT_TRUE(e_->moteur_auto()->_auto_activite.empty());
    EXPECT_TRUE(fs::exists(data_ / "QUENZA" / "activite_auto_particulier.json"));
    EXPECT_FALSE(fs::exists(data_ / "QUENZA" / "activite_auto.json"));

    // The batch rebuilt the page shown; its day card comes once grouped.
    const std::string jour = enterprise::date_de_jour(m._auto_activite[0].t_texte().substr(0, 10));
    const std::string ligne =
        "\U0001F4C5  " + format_text(t("act_day_line"), {{"date", jour}, {"n", 1}, {"u", 0}});
    ASSERT_TRUE(wait_for([&] { return widget<toolkit::KitLabel>(page(), ligne) != nullptr; }));
    show_big();
    // Tall enough to show the activity card below the settings.
    app_->geometry(toolkit::Value("1440x2100"));
    for (int k = 0; k < 5; ++k) {
        app_->update_idletasks();
        turn();
    }
    capture(app_, "automatic_page_day");

    widget<toolkit::KitButton>(page(), t("act_view"))->invoke();
    turn();
    std::shared_ptr<toolkit::KitToplevel> fen;
    // Takes the last live KitToplevel of the registry, which is the details window just opened by
    // the button.
    for (auto& w : toolkit::TOPLEVELS()) {
        if (auto top = std::dynamic_pointer_cast<toolkit::KitToplevel>(w.lock()); top && top->_alive) fen = top;
    }
    ASSERT_TRUE(fen);
    std::shared_ptr<toolkit::W> boite;
    std::vector<std::shared_ptr<toolkit::W>> tout;
    collect(fen, tout);
    for (const auto& d : tout) {
        if (std::dynamic_pointer_cast<toolkit::KitTextbox>(d)) boite = d;
    }
    ASSERT_TRUE(boite);
    // The window must show what texte_details_jour gives for the engine's journal, so a change in
    // wording does not break the test as long as both agree.
    EXPECT_EQ(std::static_pointer_cast<toolkit::KitTextbox>(boite)->get(),
              enterprise::texte_details_jour(txt, m._auto_activite));
    fen->deiconify();
    for (int k = 0; k < 3; ++k) turn();
    capture(fen, "automatic_page_day_details");
    fen->destroy();

    // Switched off on the page: no engine left on, the icon goes.
    widget<toolkit::KitCheckBox>(page(), t("auto_enable"))->invoke();
    turn();
    EXPECT_FALSE(app_->shell().ent_config.auto_perso.actif);
    EXPECT_FALSE(plateforme_.icone->visible);
}

TEST_F(AutoProgram, TheTrayOpensPausesAndClosingHidesTheWindowOnlyWithTheIcon) {
    start();
    ASSERT_TRUE(plateforme_.icone);
    EXPECT_TRUE(plateforme_.icone->visible);
    EXPECT_TRUE(e_->tray()->icone_visible());

    // Closing hides the window, with one card saying so.
    show_big();
    // The same close request has two outcomes. With the icon showing, the window is hidden and the
    // program stays alive; at the end of this test, with the engine paused, it ends the program.
    app_->shell()._fermer_application(false);
    turn();
    EXPECT_TRUE(app_->_alive);
    EXPECT_FALSE(app_->qw()->isVisible());
    ASSERT_NE(notices::QuenzaNotification::actuelle(), nullptr);
    notices::QuenzaNotification::actuelle()->close();
    entry("Ouvrir QUENZA")->trigger();
    turn();
    EXPECT_TRUE(app_->qw()->isVisible());

    // The tray goes away (a panel restart): the window no longer hides.
    plateforme_.disponible = false;
    // The answer follows the platform's availability at the time of the call, not just the fact
    // that an icon was shown earlier.
    EXPECT_FALSE(e_->tray()->icone_visible());
    plateforme_.disponible = true;

    // Pause switches the engine off and saves it; the icon goes.
    entry("Mettre en pause")->trigger();
    turn();
    EXPECT_FALSE(app_->shell().ent_config.auto_.actif);
    // Read back from the file, since a pause held only in memory would be lost at the next start.
    EXPECT_FALSE(autosort::charger_reglages(data_ / "QUENZA" / "entreprise.json").config.auto_.actif);
    EXPECT_FALSE(plateforme_.icone->visible);
    app_->shell()._fermer_application(false);
    turn();
    EXPECT_FALSE(app_->_alive) << "no engine left: the close ends the program";
}

// Quits twice from the tray: first while an operation runs, where the program must stay reachable,
// then once it is idle, where the close goes through.
TEST_F(AutoProgram, QuitFromTheTrayDuringAnOperationKeepsTheIconUntilTheCloseGoesAhead) {
    start();
    fs::create_directories(data_ / "src");
    fs::create_directories(data_ / "dst");
    ASSERT_TRUE(b_->organise());
    b_->organise()->set_dossier_source((data_ / "src").string());
    b_->organise()->set_dossier_destination((data_ / "dst").string());
    fenetre_->navigation()._afficher_page("organize");
    turn();
    ASSERT_TRUE(b_->organise());
    b_->organise()->_choisir_action("copy");
    // The folders and the action must be set before this check passes, and the configuration
    // captured below is taken from the same page.
    ASSERT_TRUE(b_->organise()->_valider_dossiers_operation());
    // The body stands for a long operation: it loops until controle_point() returns false, which
    // the stop request further down brings about. Until then operation_en_cours() stays true.
    app_->shell().operation_state()._lancer_simulation_thread(
        std::make_shared<const sorting::OperationConfig>(b_->organise()->_capturer_configuration_operation()),
        [](std::shared_ptr<operations::OperationRun> run) {
        while (run->controle_point()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(app_->shell().operation_en_cours());
    app_->withdraw();
    entry("Quitter QUENZA")->trigger();
    turn();
    // The wish to quit is recorded although the close is held up by the question, so the icon's
    // visibility cannot be deduced from this flag.
    EXPECT_TRUE(app_->shell()._quitter_vraiment);
    EXPECT_TRUE(app_->_alive);
    EXPECT_TRUE(plateforme_.icone->visible) << "the only way back to the hidden window";
    ASSERT_EQ(boites().size(), 1u) << "the running-operation question";
    boites()[0]->close();
    // The window is still one click away.
    entry("Ouvrir QUENZA")->trigger();
    turn();
    EXPECT_TRUE(app_->qw()->isVisible());

    // The operation over (as its end does), quit now ends the program.
    app_->shell().operation_state()._arreter_operation();
    // The order counts: ask for the stop, wait for the operation to end, then return the state to
    // idle. Only after that does a quit meet no running operation.
    ASSERT_TRUE(app_->shell().attendre_fin_operation(std::chrono::seconds(30)));
    app_->shell().operation_state()._retour_repos();
    ASSERT_FALSE(app_->shell().operation_en_cours());

    entry("Quitter QUENZA")->trigger();
    // Checked before turn(), so the icon is already gone when trigger() returns, whereas the
    // program's end is checked after the events have run.
    EXPECT_FALSE(plateforme_.icone->visible) << "hidden as the close went ahead";
    turn();
    EXPECT_FALSE(app_->_alive);
}

// The second argument asks for a background start. The window must then stay hidden until the
// tray's open action brings it back.
TEST_F(AutoProgram, ABackgroundStartStaysHiddenOnlyBehindATrayIcon) {
    start(true, true);
    turn();
    EXPECT_TRUE(plateforme_.icone && plateforme_.icone->visible);
    EXPECT_FALSE(app_->qw()->isVisible());
    entry("Ouvrir QUENZA")->trigger();
    turn();
    EXPECT_TRUE(app_->qw()->isVisible());
}

TEST_F(AutoProgram, ABackgroundStartWithoutATrayShowsTheWindow) {
    // Set before start(), because the choice between hidden and shown is made during the launch.
    plateforme_.disponible = false;
    start(true, true);
    turn();
    EXPECT_TRUE(app_->qw()->isVisible());
}

TEST_F(AutoProgram, WithoutASystemTrayTheWindowNeverHides) {
    plateforme_.disponible = false;
    start();
    // creer was never called, so the pointer kept its initial null. The engine is nevertheless
    // meant to run, and closing still ends the program because no icon could bring a hidden window
    // back.
    EXPECT_EQ(plateforme_.icone, nullptr);
    EXPECT_TRUE(e_->moteur_auto()->_auto_doit_tourner());
    app_->shell()._fermer_application(false);
    turn();
    EXPECT_FALSE(app_->_alive);
}

}  // namespace
}  // namespace quenza::app
