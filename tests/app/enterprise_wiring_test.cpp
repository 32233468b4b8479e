// The Enterprise page in the running program: the sidebar entry opens it,
// a first choice takes it from the mode question to its tabs, and a
// language switch rebuilds it.

#include "app/enterprise_wiring.h"
#include "app/language_wiring.h"
#include "app/main_window.h"
#include "app/plan_wiring.h"
#include "app/quenza_app.h"
#include "app/team_wiring.h"
#include "app/wiring.h"
#include "enterprise/enterprise_workspace.h"
#include "autosort/auto_team_settings.h"
#include "sorting/date_reader.h"
#include "texts/enterprise_texts.h"
#include "support/temp_dir.h"
#include "support/widgets.h"
#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/scrollable.h"
#include "toolkit/toplevel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <gtest/gtest.h>

#include <functional>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using namespace quenza::test;

// The whole program in one object, started in two steps. The constructor just prepares the data
// folder, so that a test can write a settings file there before start() reads it.
struct RunningProgram {
    // Declared before env, which needs its path: members are built in this order and destroyed in
    // the reverse one.
    test::TempDir data;
    test::ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    std::shared_ptr<Branchement> b;
    std::shared_ptr<EntrepriseBranchement> e;
    std::shared_ptr<PlanBranchement> plan;
    std::shared_ptr<EquipeBranchement> equipe;
    std::shared_ptr<LangueBranchement> langue;
    std::shared_ptr<MainWindow> fenetre;
    std::shared_ptr<QUENZAApp> app;

    RunningProgram() {
        sorting::init_date_reader();
        fs::create_directories(data / "QUENZA");
    }
    // The language switch goes first, since its host was built from the shell, the window and the
    // application released below. The null checks cover a test that ends before start() was
    // called.
    ~RunningProgram() {
        if (langue) langue->changement.reset();
        if (b) b->liberer();
        if (equipe) equipe->liberer();
        if (e) e->liberer();
        if (plan) plan->liberer();
        if (app) app->destroy();
        turn();
    }
    void start() {
        // The three calls that follow add to these hooks, so they must come before the hooks are
        // moved into the window.
        BuilderHooks hooks;
        langue = brancher_langue(hooks);
        b = brancher_application(hooks);
        e = brancher_entreprise(hooks);
        fenetre = std::make_shared<MainWindow>(std::move(hooks));
        // The Enterprise wiring exists before the window does and is given it afterwards.
        e->fenetre = fenetre;
        // Plan needs the two earlier wirings, and team needs plan as well, which fixes the order
        // of these two lines.
        plan = brancher_plan(*b, *e, fenetre);
        equipe = brancher_equipe(*b, *e, *plan);
        ShellServices services;
        services.builder = constructeur_branche(b, fenetre);
        services.history = b;
        services.enterprise = e;
        services.plan = plan;
        app = QUENZAApp::create(services, false);
        // The host needs the shell, so it is made once the application exists. The Enterprise page
        // adds its part to it before it is moved into the switch; afterwards it would be too late.
        LanguageSwitchHost host = language_switch_host(app->shell(), *fenetre, app);
        e->brancher_langue(host);
        attacher_langue(*langue, std::move(host));
        turn();
    }
    // Looked up afresh at each call, because a language switch rebuilds the page and a pointer
    // kept from before would be to the old one. Null when there is no page.
    std::shared_ptr<toolkit::W> page() const { return fenetre->pw.page_entreprise.lock(); }
    // Saves the window as a PNG beside the test program. The five rounds let the size take effect
    // first. A failed ASSERT leaves this method alone; the calling test goes on.
    void screenshot(const std::string& name) {
        app->deiconify();
        app->geometry(toolkit::Value("1440x900"));
        for (int k = 0; k < 5; ++k) {
            app->update_idletasks();
            QApplication::processEvents();
        }
        const QPixmap shot = app->qw()->grab();
        ASSERT_FALSE(shot.isNull());
        const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) / (name + ".png");
        EXPECT_TRUE(shot.save(QString::fromStdString(out.string())));
    }
};

TEST(EnterpriseWiring, TheSidebarEntryOpensAWorkingPageFromTheModeQuestionToItsTabs) {
    RunningProgram p;
    p.start();
    ASSERT_TRUE(p.page()) << "the page is known to the navigation";
    EXPECT_TRUE(p.app->shell()._ent_pret);

    // The cast has no check at run time: it relies on the sidebar entry being a KitButton.
    std::static_pointer_cast<toolkit::KitButton>(p.fenetre->pw.nav_entreprise.lock())->invoke();
    EXPECT_EQ(p.app->shell().current_page, "entreprise");
    // The page's layout manager tells whether it is on screen: unset means not placed.
    ASSERT_TRUE(p.page()->_gm);
    EXPECT_EQ(*p.page()->_gm, "grid") << "the page is shown";
    auto v = shown_texts(p.page());
    EXPECT_TRUE(has(v, "\u25C6  Entreprise"));
    EXPECT_TRUE(has(v, "Comment allez-vous utiliser QUENZA Entreprise ?"));
    p.screenshot("enterprise_choice_FR");

    // One computer: saved at once, the strip and tabs 10 ms later.
    button(p.page(), "Choisir")->invoke();
    // Checked in memory and then on disk, as the choice has to survive the next start.
    EXPECT_EQ(p.app->shell().ent_config.equipe.choix, "solo");
    EXPECT_EQ(autosort::charger_reglages(p.data / "QUENZA" / "entreprise.json").config.equipe.choix, "solo");
    ASSERT_TRUE(wait_for([&] { return has(shown_texts(p.page()), "Vue d’ensemble"); }));
    v = shown_texts(p.page());
    EXPECT_TRUE(has(v, "\u2713  \U0001F4BB  Un seul ordinateur"));
    EXPECT_TRUE(has(v, "Votre plan de rangement"));
    EXPECT_TRUE(has(v, "Plan de rangement"));
    EXPECT_FALSE(has(v, "Comment allez-vous utiliser QUENZA Entreprise ?"));
    p.screenshot("enterprise_overview_FR");

    // A language switch rebuilds it in the new language.
    p.langue->changement->_changer_langue("EN");
    // The texts are gathered again from the rebuilt page; the absence of the French title shows
    // that no part of the old one was left in.
    v = shown_texts(p.page());
    EXPECT_TRUE(has(v, "\u25C6  Business"));
    EXPECT_TRUE(has(v, "Overview"));
    EXPECT_TRUE(has(v, "Your filing plan"));
    EXPECT_FALSE(has(v, "Votre plan de rangement"));
    p.screenshot("enterprise_overview_EN");

    // The header's help button opens its topic in a window of its own.
    ASSERT_TRUE(wait_for([&] { return button(p.page(), "?  Help") != nullptr; }));
    button(p.page(), "?  Help")->invoke();
    std::shared_ptr<toolkit::KitToplevel> popup;
    // Keeps the last live window of the list; the title check below confirms that it is the help
    // window.
    for (auto& w : toolkit::TOPLEVELS()) {
        if (auto t = std::dynamic_pointer_cast<toolkit::KitToplevel>(w.lock()); t && t->_alive) popup = t;
    }
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->title(), "Help \u2014 Where do I start?");
    for (int k = 0; k < 5; ++k) {
        popup->update_idletasks();
        QApplication::processEvents();
    }
    const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "enterprise_help_EN.png";
    EXPECT_TRUE(popup->qw()->grab().save(QString::fromStdString(out.string())));
    popup->destroy();
}

// Both engines speak the language the user switches to, from the next
// message on, and the one the program started in before any switch.
TEST(EnterpriseWiring, ALanguageSwitchIsToldToBothEngines) {
    RunningProgram p;
    p.start();
    ASSERT_TRUE(p.e->moteur_auto());
    ASSERT_TRUE(p.e->moteur_perso());
    // Compares one label of both engines with the shared text table, so an engine left in the
    // former language is caught.
    auto parlent = [&](texts::Language lang) {
        const std::string attendu = texts::ent_texte(lang, "auto_title");
        return p.e->moteur_auto()->libelle("auto_title") == attendu &&
               p.e->moteur_perso()->libelle("auto_title") == attendu;
    };
    // Before any switch, the engines must already follow the language the shell started in.
    EXPECT_TRUE(parlent(p.app->shell().lang));
    // French, the language of the start, comes last: every step is then a real change, and the way
    // back is tested too.
    for (const texts::Language lang : {texts::EN, texts::ES, texts::IT, texts::PT, texts::FR}) {
        p.langue->changement->_changer_langue(lang.str());
        EXPECT_TRUE(parlent(lang)) << lang.str();
    }
}

TEST(EnterpriseWiring, ASettingsFileReadAtStartShowsItsMode) {
    RunningProgram p;
    autosort::AutoTeamSettings s;
    s.equipe.choix = "equipe";
    // Written before start(), which is when the settings are read.
    ASSERT_TRUE(autosort::sauver_reglages(p.data / "QUENZA" / "entreprise.json", s));
    p.start();
    EXPECT_EQ(p.app->shell().ent_config.equipe.choix, "equipe");
    p.fenetre->navigation()._afficher_page("entreprise");
    const auto v = shown_texts(p.page());
    EXPECT_TRUE(has(v, "\u2713  \U0001F5A5  Équipe · plusieurs ordinateurs"));
    EXPECT_TRUE(has(v, "Équipe")) << "the team tab is offered";
}

// In team use with no team folder yet, the next-step card stands above every
// tab but the Team tab. At a small screen's size, in every language, its
// button shows its whole label and its message is not cut: the message wraps
// in what the buttons leave it.
TEST(EnterpriseWiring, AtASmallScreensSizeTheNextStepCardShowsItsButtonsLabelWhole) {
    RunningProgram p;
    autosort::AutoTeamSettings s;
    s.equipe.choix = "equipe";
    ASSERT_TRUE(autosort::sauver_reglages(p.data / "QUENZA" / "entreprise.json", s));
    p.start();
    p.fenetre->navigation()._afficher_page("entreprise");
    // Shown for real, since the checks below compare actual widths, heights and positions.
    p.app->deiconify();
    for (const texts::Language lang : {texts::FR, texts::EN, texts::ES, texts::IT, texts::PT}) {
        p.langue->changement->_changer_langue(lang.str());
        // The expected texts come from the same table as the page, so a reworded translation needs
        // no change here.
        const std::string bouton = texts::ent_texte(lang, "team_next_btn");
        const std::string message = "\u25C6  " + texts::ent_texte(lang, "team_next");
        for (const int onglet : {enterprise::ONGLET_ENSEMBLE, enterprise::ONGLET_PLAN, enterprise::ONGLET_AUTO,
                                 enterprise::ONGLET_ACTIVITE}) {
            // Names the language and tab in a failure, one of twenty combinations.
            const std::string quand = lang.str() + " tab " + std::to_string(onglet);
            p.e->espace()->_ent_changer_onglet(onglet);
            // The size is set again after each tab change, and the rounds below let the text wrap
            // anew before anything is measured.
            p.app->geometry(toolkit::Value("1100x620"));
            for (int k = 0; k < 6; ++k) {
                p.app->update_idletasks();
                QApplication::processEvents();
            }
            auto b = button(p.page(), bouton);
            ASSERT_TRUE(b) << quand;
            EXPECT_TRUE(b->_shown().whole) << quand << ": \"" << b->_shown().joined().toStdString() << "\"";
            // The natural size is cut to a whole number of pixels before it is compared with the
            // widget's.
            EXPECT_GE(b->qw()->width(), static_cast<int>(b->_natural().first)) << quand;
            auto m = widget<toolkit::KitLabel>(p.page(), message);
            ASSERT_TRUE(m) << quand;
            // The message keeps the card's left part and ends before the button.
            EXPECT_LE(m->qw()->mapTo(p.app->qw(), QPoint(m->qw()->width(), 0)).x(),
                      b->qw()->mapTo(p.app->qw(), QPoint(0, 0)).x())
                << quand;
            EXPECT_GE(m->qw()->height(), static_cast<int>(m->_natural().second)) << quand << ": message cut";
            // From left to right: the message, the button, the card's help.
            auto aide = button(b->master.lock(), "?  " + texts::ENT_AIDE().at(lang.str()).at("_btn").get<std::string>());
            ASSERT_TRUE(aide) << quand;
            // geometry() is relative to the parent, and the help button was looked for under the
            // same one, so no mapping is needed.
            EXPECT_LE(b->qw()->geometry().right(), aide->qw()->geometry().left()) << quand;
            // One picture per language is enough; the other tabs are just measured.
            if (onglet == enterprise::ONGLET_ENSEMBLE) {
                const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) /
                                     ("enterprise_next_step_1100x620_" + lang.str() + ".png");
                EXPECT_TRUE(p.app->qw()->grab().save(QString::fromStdString(out.string())));
            }
        }
    }
}

}  // namespace
}  // namespace quenza::app
