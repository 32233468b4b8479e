// The tray icon of automatic sorting on a fake tray: when it shows, what
// its menu holds and does, and when closing the window hides it.

#include "notices/tray.h"

#include "platform/error_log.h"
#include "support/temp_dir.h"
#include "texts/enterprise_texts.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quenza;
using namespace quenza::notices;

namespace {

// Keeps what it is told so the tests can read it back. Its visibility follows show() and hide()
// alone and knows nothing of the platform, which makes it possible to have a shown icon on a
// system that has lost its tray.
class FakeIcone final : public IconeTray {
public:
    QMenu* menu = nullptr;
    QString tooltip;
    bool visible = false;
    // The callback received by creer(). Calling it with a reason stands for the user clicking the
    // icon.
    std::function<void(QSystemTrayIcon::ActivationReason)> active;

    void setContextMenu(QMenu* m) override { menu = m; }
    void setToolTip(const QString& t) override { tooltip = t; }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    bool isVisible() const override { return visible; }
};

class FakePlateforme final : public PlateformeTray {
public:
    bool disponible = true;
    bool echec = false;
    int creations = 0;
    FakeIcone* derniere = nullptr;
    QObject* parent = nullptr;

    bool isSystemTrayAvailable() const override { return disponible; }
    std::unique_ptr<IconeTray> creer(const QIcon&, QObject* p,
                                     std::function<void(QSystemTrayIcon::ActivationReason)> active) override {
        // Thrown before the count goes up, so creations counts the icons made and not the
        // attempts.
        if (echec) throw std::runtime_error("no tray icon today");
        ++creations;
        parent = p;
        auto i = std::make_unique<FakeIcone>();
        i->active = std::move(active);
        derniere = i.get();
        return i;
    }
};

// The program around the tray: two engines' switches, the window, a log of
// what the tray asked.
struct Programme {
    bool actif_ent = false;
    std::optional<bool> actif_perso;  // nullopt: no personal engine
    bool tourne_ent = false;
    std::optional<bool> tourne_perso;
    bool fenetre_visible = true;
    bool cacher_echoue = false;
    std::string lang = "FR";
    std::vector<std::string> journal;
    std::vector<std::pair<std::string, std::string>> notifications;
    // Has to be set before a switch callback runs, because those callbacks update the icon through
    // it.
    TrayQuenza* tray = nullptr;

    // The callbacks hold a pointer to this Programme, so it must neither move nor die before the
    // tray that uses them. The tests declare it ahead of the tray for that reason, as locals and
    // members are destroyed in reverse order.
    HoteTray hote() {
        HoteTray h;
        h.actif_entreprise = [this] { return actif_ent; };
        h.actif_perso = [this] { return actif_perso; };
        // As the engines do: the switch saved, then the icon updated.
        h.basculer_entreprise = [this](bool v) {
            journal.push_back(std::string("entreprise ") + (v ? "on" : "off"));
            actif_ent = v;
            // Calls back into the tray from inside one of its own menu entries, so the update has
            // to cope with running while that entry's signal is still being sent.
            tray->_auto_maj_tray();
        };
        h.basculer_perso = [this](bool v) {
            journal.push_back(std::string("perso ") + (v ? "on" : "off"));
            actif_perso = v;
            tray->_auto_maj_tray();
        };
        h.tourne_entreprise = [this] { return tourne_ent; };
        h.tourne_perso = [this] { return tourne_perso; };
        // Without the explicit return type the lambda would return a copy of the Json instead of a
        // reference. The language is looked up at each call, so changing lang takes effect at the
        // next menu update.
        h.textes = [this]() -> const Json& { return texts::_ent_textes(texts::Language(lang)); };
        h.ouvrir = [this] {
            journal.push_back("ouvrir");
            fenetre_visible = true;
        };
        h.quitter = [this] { journal.push_back("quitter"); };
        h.cacher_fenetre = [this] {
            // Reports failure and leaves the window visible, which the tray must not take for a
            // window gone to the background.
            if (cacher_echoue) return false;
            fenetre_visible = false;
            return true;
        };
        h.notifier = [this](const std::string& t, const std::string& x) { notifications.emplace_back(t, x); };
        return h;
    }
};

struct TrayTest : ::testing::Test {
    FakePlateforme plateforme;
    Programme prog;
    std::unique_ptr<TrayQuenza> tray;

    void SetUp() override {
        // The tray and the program need each other, so this goes in three steps: a tray with an
        // empty host, then the program's pointer to it, then the real host.
        tray = std::make_unique<TrayQuenza>(HoteTray{}, plateforme);
        prog.tray = tray.get();
        tray->set_hote(prog.hote());
    }

    // The cast is valid because this tray gets its icons from FakePlateforme, which makes no other
    // kind. A null icon stays null.
    FakeIcone* icone() { return static_cast<FakeIcone*>(tray->icone()); }

    std::vector<std::string> entrees() {
        std::vector<std::string> out;
        for (QAction* a : tray->menu()->actions()) out.push_back(a->isSeparator() ? "---" : a->text().toStdString());
        return out;
    }

    // Triggers the first entry with this text and returns at once, since the action may have
    // replaced the menu being searched. A text that is not found fails the test but, as FAIL()
    // leaves only the current function, the caller goes on.
    void choisir(const std::string& texte) {
        for (QAction* a : tray->menu()->actions()) {
            if (a->text().toStdString() == texte) {
                a->trigger();
                return;
            }
        }
        FAIL() << "no menu entry " << texte;
    }
};

}  // namespace

TEST_F(TrayTest, BothEnginesOffMeanNoIconAndAClosingWindowCloses) {
    tray->_auto_maj_tray();
    EXPECT_EQ(plateforme.creations, 0);
    EXPECT_FALSE(tray->icone_visible());
    // An engine reported as running is not enough. With no icon shown, hiding the window would
    // leave the user no tray entry to bring it back.
    prog.tourne_ent = true;
    EXPECT_FALSE(tray->_fermeture_vers_arriere_plan(false));
    EXPECT_TRUE(prog.fenetre_visible);
}

TEST_F(TrayTest, TheMenuOpensPausesAndQuits) {
    prog.actif_ent = true;
    tray->_auto_maj_tray();
    ASSERT_EQ(plateforme.creations, 1);
    EXPECT_TRUE(icone()->visible);
    EXPECT_EQ(icone()->tooltip, "QUENZA");
    EXPECT_EQ(icone()->menu, tray->menu());
    EXPECT_EQ(entrees(), (std::vector<std::string>{"Ouvrir QUENZA", "Mettre en pause", "---", "Quitter QUENZA"}));

    // Marked hidden first, so that the entry's effect on the window can be seen.
    prog.fenetre_visible = false;
    choisir("Ouvrir QUENZA");
    EXPECT_TRUE(prog.fenetre_visible);
    choisir("Quitter QUENZA");
    EXPECT_EQ(prog.journal, (std::vector<std::string>{"ouvrir", "quitter"}));
    EXPECT_TRUE(icone()->visible) << "the icon goes only with a close that really goes ahead";

    // Pause switches the engine off; with no engine left on the icon goes.
    choisir("Mettre en pause");
    EXPECT_EQ(prog.journal.back(), "entreprise off");
    EXPECT_FALSE(icone()->visible);
    EXPECT_EQ(plateforme.creations, 1) << "the icon is made once and only hidden";
}

TEST_F(TrayTest, PauseActsOnTheEnterpriseEngineFirstThenThePersonalOne) {
    prog.actif_ent = true;
    // With both engines on, a pause stops one at a time: the first choice turns off the enterprise
    // engine and the icon stays for the personal one, and the second turns that off and hides the
    // icon.
    prog.actif_perso = true;
    tray->_auto_maj_tray();
    choisir("Mettre en pause");
    EXPECT_EQ(prog.journal, (std::vector<std::string>{"entreprise off"}));
    EXPECT_TRUE(icone()->visible);
    // The menu was rebuilt inside its own entry's signal: the old one is
    // released afterwards, not under the signal.
    choisir("Mettre en pause");
    EXPECT_EQ(prog.journal, (std::vector<std::string>{"entreprise off", "perso off"}));
    EXPECT_FALSE(icone()->visible);

    // A program whose enterprise engine was off from the start: its pause must go straight to the
    // personal engine, without a second "off" for the other.
    Programme seul;
    seul.actif_perso = true;
    FakePlateforme p2;
    TrayQuenza t2({}, p2);
    seul.tray = &t2;
    t2.set_hote(seul.hote());
    t2._auto_maj_tray();
    for (QAction* a : t2.menu()->actions()) {
        // The loop may go on after the trigger because it walks a copy of the list, and the old
        // menu that owns these actions is deleted only later.
        if (a->text() == "Mettre en pause") a->trigger();
    }
    EXPECT_EQ(seul.journal, (std::vector<std::string>{"perso off"}));
}

TEST_F(TrayTest, EachUpdateBuildsANewMenuInTheLanguageAndReleasesThePrevious) {
    prog.actif_ent = true;
    tray->_auto_maj_tray();
    // A QPointer turns null when its object is deleted, which lets the test tell a menu still
    // waiting for deletion from one already released.
    QPointer<QMenu> ancien = tray->menu();
    prog.lang = "EN";
    tray->_auto_maj_tray();
    EXPECT_EQ(entrees(), (std::vector<std::string>{"Open QUENZA", "Pause", "---", "Quit QUENZA"}));
    EXPECT_NE(tray->menu(), ancien.data());
    EXPECT_EQ(icone()->menu, tray->menu());
    ASSERT_TRUE(ancien) << "not deleted under a signal it may be sending";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ancien) << "released once control is back in the event loop";
}

TEST_F(TrayTest, OnlyADoubleClickOpensTheWindow) {
    prog.actif_ent = true;
    tray->_auto_maj_tray();
    // Among these is Trigger, the plain single click, so one click on the icon must not bring the
    // window up.
    for (auto r : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick}) {
        icone()->active(r);
    }
    EXPECT_TRUE(prog.journal.empty());
    icone()->active(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(prog.journal, (std::vector<std::string>{"ouvrir"}));
}

TEST_F(TrayTest, ClosingHidesTheWindowOnlyWhenAnEngineRunsAndTheIconIsReallyThere) {
    // Each row after the first takes away one condition: an engine that runs, a tray still there,
    // a close that is not a quit, a window that agrees to hide. Losing any of them keeps the
    // window on screen and gives no notice.
    struct Row {
        const char* name;
        bool actif, tourne, disponible_apres;
        bool quitter;
        bool cacher_echoue;
        bool cache;
    } rows[] = {
        {"an engine running, its icon shown", true, true, true, false, false, true},
        {"switched on without folders or destination", true, false, true, false, false, false},
        {"the tray went away since (a panel restart)", true, true, false, false, false, false},
        {"quit asked", true, true, true, true, false, false},
        {"the window cannot be hidden", true, true, true, false, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh tray and program for each row, because the notice given in the first row would
        // otherwise still be counted in the later ones.
        FakePlateforme p;
        Programme g;
        TrayQuenza t({}, p);
        g.tray = &t;
        t.set_hote(g.hote());
        g.actif_ent = r.actif;
        g.tourne_ent = r.tourne;
        g.cacher_echoue = r.cacher_echoue;
        t._auto_maj_tray();
        // Changed only after the update, so the icon was made and shown while a tray existed. The
        // tray's absence has to be noticed at the moment of closing.
        p.disponible = r.disponible_apres;
        EXPECT_EQ(t._fermeture_vers_arriere_plan(r.quitter), r.cache);
        EXPECT_EQ(g.fenetre_visible, !r.cache);
        EXPECT_EQ(g.notifications.size(), r.cache ? 1u : 0u);
    }
}

TEST_F(TrayTest, NoSystemTrayMeansNoIconAndTheWindowNeverHides) {
    // Unlike the row above where the tray disappears later, it is missing from the start here, so
    // no icon is even requested.
    plateforme.disponible = false;
    prog.actif_ent = true;
    prog.tourne_ent = true;
    tray->_auto_maj_tray();
    EXPECT_EQ(plateforme.creations, 0);
    EXPECT_FALSE(tray->_fermeture_vers_arriere_plan(false));
    EXPECT_TRUE(prog.fenetre_visible);
}

TEST_F(TrayTest, AShownIconWithoutATrayIsNotVisible) {
    // Qt on a desktop without a tray still reports a shown icon visible.
    prog.actif_ent = true;
    prog.tourne_ent = true;
    tray->_auto_maj_tray();
    plateforme.disponible = false;
    EXPECT_TRUE(icone()->isVisible());
    // The icon's own answer is not enough: the platform must also report a tray at the time of the
    // call.
    EXPECT_FALSE(tray->icone_visible());
}

TEST_F(TrayTest, TheBackgroundNoticeIsGivenOncePerRun) {
    prog.actif_ent = true;
    prog.tourne_ent = true;
    tray->_auto_maj_tray();
    ASSERT_TRUE(tray->_fermeture_vers_arriere_plan(false));
    ASSERT_EQ(prog.notifications.size(), 1u);
    EXPECT_EQ(prog.notifications[0].first, "QUENZA");
    EXPECT_EQ(prog.notifications[0].second,
              "QUENZA continue de ranger vos fichiers en arrière-plan. Clic droit sur l\u2019icône pour le quitter.");
    // Stands for the user reopening the window, so that a second close can hide it again. It does
    // hide, but the number of notices stays at one.
    prog.fenetre_visible = true;
    ASSERT_TRUE(tray->_fermeture_vers_arriere_plan(false));
    EXPECT_FALSE(prog.fenetre_visible);
    EXPECT_EQ(prog.notifications.size(), 1u);
    // The personal engine alone keeps the program in the background too.
    prog.tourne_ent = false;
    // actif_perso is left unset: the icon is already up for the enterprise switch, and hiding
    // accepts either engine as the running one.
    prog.tourne_perso = true;
    EXPECT_TRUE(tray->_fermeture_vers_arriere_plan(false));
}

TEST_F(TrayTest, AnIconThatCannotBeMadeIsLoggedAndTriedAgainLater) {
    test::TempDir dir;
    init_error_log(dir / "erreurs.log");
    prog.actif_ent = true;
    prog.tourne_ent = true;
    plateforme.echec = true;
    // The exception thrown by the platform must stop inside the update. The tray is left without
    // an icon, so the close that follows is not turned into hiding.
    tray->_auto_maj_tray();
    EXPECT_EQ(tray->icone(), nullptr);
    EXPECT_FALSE(tray->_fermeture_vers_arriere_plan(false));
    plateforme.echec = false;
    // Nothing remembers the failure, so a plain update once the platform works again makes the
    // icon.
    tray->_auto_maj_tray();
    EXPECT_NE(tray->icone(), nullptr);
    // Closed before the file is read, so that the message is on disk, and before the temporary
    // folder goes away.
    close_error_log();
    EXPECT_NE(test::read_file(dir / "erreurs.log").find("no tray icon today"), std::string::npos);
}

TEST(TraySystem, UnderTheOffscreenPlatformThereIsNoTrayAndTheWindowStays) {
    Programme prog;
    // No platform is passed, so the tray uses its default one instead of a fake.
    TrayQuenza tray(HoteTray{});
    prog.tray = &tray;
    tray.set_hote(prog.hote());
    prog.actif_ent = true;
    prog.tourne_ent = true;
    tray._auto_maj_tray();
    // States what this test depends on: run where Qt does offer a tray, it stops here instead of
    // failing on the checks below.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_EQ(tray.icone(), nullptr);
    EXPECT_FALSE(tray.icone_visible());
    EXPECT_FALSE(tray._fermeture_vers_arriere_plan(false));
    EXPECT_TRUE(prog.fenetre_visible);
}
