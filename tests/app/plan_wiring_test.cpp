// The sorting plan in the running program: a user writes a plan in the
// Enterprise page, tries a file name on it, saves it, and finds it again
// after a restart; the Organise page then tells that its sorts do not use it.

#include "app/enterprise_wiring.h"
#include "app/incidents_adapter.h"
#include "app/language_wiring.h"
#include "app/main_window.h"
#include "app/plan_wiring.h"
#include "app/quenza_app.h"
#include "app/themed_alerts.h"
#include "app/updates_adapter.h"
#include "app/wiring.h"
#include "autosort/auto_team_settings.h"
#include "operations/operation_state.h"
#include "platform/sort_date.h"
#include "notices/alert.h"
#include "sorting/date_reader.h"
#include "support/temp_dir.h"
#include "support/widgets.h"
#include "toolkit/button.h"
#include "toolkit/entry.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/scrollable.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using namespace quenza::test;

// One run of the program over a data folder that outlives it.
struct Program {
    // `themed`: the shell's alerts in the themed dialog, as the entry plugs them.
    // `statistiques`: the usage statistics and their start-up question
    // plugged in as the entry does (events go nowhere).
    explicit Program(const fs::path& data, bool themed = false, bool statistiques = false)
        : env("LOCALAPPDATA", data.string()) {
        // env is the first member, so LOCALAPPDATA already points into the test's folder before
        // this body runs and the wiring below is built.
        sorting::init_date_reader();
        // The brancher calls plug into this one object, and building MainWindow moves it away, so
        // a part that hooks into the window has to do so before that line.
        BuilderHooks hooks;
        langue = brancher_langue(hooks);
        b = brancher_application(hooks);
        e = brancher_entreprise(hooks);
        if (statistiques) {
            services::OptionsStatistiques o;
            o.url.clear();
            stats = std::make_shared<BranchementStatistiques>(std::move(o));
            stats->brancher(hooks);
            BranchementMisesAJour::Options m;
            services::ParametresMaj pm;
            pm.public_key_b64 = "";
            m.manager = std::make_shared<services::UpdateManager>(pm);
            m.maj.fichier_auto = data / "QUENZA" / "mises_a_jour.json";
            maj = std::make_shared<BranchementMisesAJour>(m);
            maj->brancher(hooks);
            maj->statistiques(stats);
        }
        fenetre = std::make_shared<MainWindow>(std::move(hooks));
        // The enterprise wiring is built before the window exists and receives it here; the plan
        // wiring, which takes both, comes after.
        e->fenetre = fenetre;
        plan = brancher_plan(*b, *e, fenetre);
        ShellServices services;
        services.builder = constructeur_branche(b, fenetre);
        services.history = b;
        services.enterprise = e;
        services.plan = plan;
        if (themed) services.alerts = std::make_shared<ThemedAlerts>();
        if (maj) services.updates = maj;
        app = QUENZAApp::create(services, false);
        // Attaching needs the shell, which exists only once the application has been created.
        if (maj) {
            maj->attacher(app->shell(), app, fenetre);
            stats->attacher(app->shell(), app, fenetre);
        }
        LanguageSwitchHost host = language_switch_host(app->shell(), *fenetre, app);
        // Has to come before the next line, which moves the host away.
        e->brancher_langue(host);
        attacher_langue(*langue, std::move(host));
        turn();
    }
    // The wirings are released while the window still exists, unless the test has closed it. In
    // that case the app object is still held here with _alive false, and destroy is not called a
    // second time. env, declared first, is destroyed last, so the folder stays in force through
    // the whole teardown.
    ~Program() {
        if (maj) maj->liberer();
        if (stats) stats->liberer();
        if (langue) langue->changement.reset();
        b->liberer();
        e->liberer();
        plan->liberer();
        if (app->_alive) app->destroy();
        turn();
    }
    std::shared_ptr<toolkit::W> page() const { return fenetre->pw.page_entreprise.lock(); }
    // Saves a picture beside the test binary. The window is shown and given five rounds of layout
    // and events before the grab, so that the new size is drawn. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    void screenshot(const std::string& name) {
        app->deiconify();
        app->geometry(toolkit::Value("1440x1000"));
        for (int k = 0; k < 5; ++k) {
            app->update_idletasks();
            QApplication::processEvents();
        }
        const QPixmap shot = app->qw()->grab();
        ASSERT_FALSE(shot.isNull());
        const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) / (name + ".png");
        EXPECT_TRUE(shot.save(QString::fromStdString(out.string())));
    }
    // Finds the tab by its English label, so the caller must have switched the program to EN
    // first. A failed ASSERT stops this helper only.
    void open_plan_tab() {
        fenetre->navigation()._afficher_page("entreprise");
        auto tab = button(page(), "Filing plan");
        ASSERT_TRUE(tab);
        tab->invoke();
        turn();
    }

    test::ScopedEnv env;
    std::shared_ptr<Branchement> b;
    std::shared_ptr<EntrepriseBranchement> e;
    std::shared_ptr<PlanBranchement> plan;
    std::shared_ptr<LangueBranchement> langue;
    std::shared_ptr<BranchementStatistiques> stats;
    std::shared_ptr<BranchementMisesAJour> maj;
    std::shared_ptr<MainWindow> fenetre;
    std::shared_ptr<QUENZAApp> app;
};

TEST(PlanWiring, AUserWritesAPlanTestsANameSavesItAndFindsItAgainAfterARestart) {
    test::TempDir data;
    fs::create_directories(data / "QUENZA");
    autosort::AutoTeamSettings s;
    // Written before the first Program, so that it starts on a workspace already set up for one
    // station.
    s.equipe.choix = "solo";
    ASSERT_TRUE(autosort::sauver_reglages(data / "QUENZA" / "entreprise.json", s));
    const fs::path fichier = data / "QUENZA" / "plan_rangement.json";
    const std::string annee = std::to_string(SortDate::now().year());
    {
        Program p(data.path());
        p.langue->changement->_changer_langue("EN");
        p.open_plan_tab();
        // Good only until the page is redrawn: after a language switch or a save the test asks for
        // the editor again instead of keeping this pointer.
        plan::EditeurPlanIntegre* ed = p.plan->editeur();
        ASSERT_TRUE(ed);
        // An empty plan still shows one blank row, which is why the first rule is typed without a
        // click on the add button.
        ASSERT_EQ(ed->lignes().size(), 1u);
        EXPECT_FALSE(p.plan->ligne()->_ligne_plan_visible) << "no rule yet: no plan line on the Organise page";

        type_into(ed->lignes()[0].dossier, "Invoices");
        type_into(ed->lignes()[0].mots, "invoice, inv");
        ed->lignes()[0].chk_annee->invoke();
        button(p.page(), "+ Add a rule")->invoke();
        type_into(ed->lignes()[1].dossier, "Clients/{client}/Quotes");
        type_into(ed->lignes()[1].mots, "quote");
        // Neither "invoice" nor "inv" occurs in this name, so the first rule passes it by. "quote"
        // matches "Quote" whatever the case, and {client} takes "Smith" from the name, which turns
        // Clients/{client}/Quotes into Clients, Smith, Quotes. The date in the name adds nothing,
        // as the second rule's year box is not ticked.
        type_into(ed->e_test(), "2026-10-15_Smith_Quote.pdf");
        EXPECT_EQ(ed->lbl_test()->cget("text").to_text(), "\u2192 Clients \u203A Smith \u203A Quotes");
        // This name matches the first rule, whose year box is ticked. It carries no date, so the
        // year folder expected under Invoices is the current one.
        type_into(ed->e_test(), "invoice-44.pdf");
        EXPECT_EQ(ed->lbl_test()->cget("text").to_text(), "\u2192 Invoices \u203A " + annee);
        p.screenshot("plan_editor_typed_EN");

        // A language switch redraws the page: what was typed stays.
        p.langue->changement->_changer_langue("FR");
        // Fetched again because the switch redrew the page; the rows, the ticked box and the name
        // on trial must all have been carried over from the old editor.
        ed = p.plan->editeur();
        ASSERT_EQ(ed->lignes().size(), 2u);
        EXPECT_EQ(ed->lignes()[1].dossier->get(), "Clients/{client}/Quotes");
        EXPECT_TRUE(ed->lignes()[0].annee->get());
        EXPECT_EQ(ed->e_test()->get(), "invoice-44.pdf");
        EXPECT_TRUE(button(p.page(), "Enregistrer le plan"));
        EXPECT_FALSE(fs::exists(fichier)) << "nothing stored before Save";
        p.langue->changement->_changer_langue("EN");

        button(p.page(), "Save the plan")->invoke();
        ASSERT_TRUE(fs::exists(fichier));
        // The redraw after a save does not have to be finished when invoke returns, so the summary
        // is polled. The label is tested first because it can be absent in the meantime.
        ASSERT_TRUE(wait_for([&] {
            return p.plan->carte()->lbl_plan_rangement_resume() &&
                   p.plan->carte()->lbl_plan_rangement_resume()->cget("text").to_text() ==
                       "2 rule(s) · files without a rule: usual QUENZA sorting";
        })) << "the page is drawn again from the saved plan";
        EXPECT_TRUE(p.app->shell().plan_rangement.actif);
        // The engine holds the normalised form of the plan, so the shell's copy is normalised
        // before the two are compared.
        EXPECT_EQ(p.e->moteur_auto()->plan(), sorting::plan_normaliser(p.app->shell().plan_rangement))
            << "the automatic engine files with the saved plan";
        EXPECT_TRUE(p.plan->carte()->var_plan_rangement()->get());
        EXPECT_TRUE(p.plan->ligne()->_ligne_plan_visible) << "the Organise page now says its sorts ignore the plan";
        type_into(p.plan->editeur()->e_test(), "invoice-44.pdf");
        p.screenshot("plan_editor_saved_EN");

        // The Organise page's line leads back to the Enterprise page.
        p.fenetre->navigation()._afficher_page("organize");
        p.plan->ligne()->btn_plan_organiser()->invoke();
        EXPECT_EQ(p.app->shell().current_page, "entreprise");
    }
    // The first Program is gone by now, so what is read here comes from the disk alone.
    const auto lu = plan::charger_plan_rangement(fichier);
    ASSERT_EQ(lu.issue, plan::IssueChargement::Lu);
    ASSERT_EQ(lu.plan.regles.size(), 2u);
    EXPECT_EQ(lu.plan.regles[0].dossier, "Invoices");
    EXPECT_EQ(lu.plan.regles[0].mots, "invoice, inv");
    EXPECT_TRUE(lu.plan.regles[0].annee);

    {
        Program p(data.path());
        // The shell keeps the plan as it was loaded, while the engine on the next line holds it
        // normalised. Both must be filled at start, before the user opens the plan tab.
        EXPECT_EQ(p.app->shell().plan_rangement, lu.plan) << "read at start";
        EXPECT_EQ(p.e->moteur_auto()->plan(), sorting::plan_normaliser(lu.plan)) << "and told to the automatic engine";
        p.langue->changement->_changer_langue("EN");
        p.open_plan_tab();
        plan::EditeurPlanIntegre* ed = p.plan->editeur();
        ASSERT_EQ(ed->lignes().size(), 2u);
        EXPECT_EQ(ed->lignes()[0].dossier->get(), "Invoices");
        EXPECT_EQ(ed->lignes()[1].dossier->get(), "Clients/{client}/Quotes");
        EXPECT_TRUE(p.plan->ligne()->_ligne_plan_visible);
        auto operation = p.plan->_plan_rangement_pour_operation();
        ASSERT_TRUE(operation);
        // The plan handed to an operation has its words ready for matching: the typed text
        // "invoice, inv" is split at the comma and the space dropped, giving "invoice" and "inv".
        EXPECT_EQ(operation->regles[0]._mots_norm, (std::vector<std::string>{"invoice", "inv"}));
        p.screenshot("plan_editor_after_restart_EN");
    }
}

TEST(PlanWiring, AnUnreadablePlanFileIsSetAsideAndTheUserToldOnceTheWindowIsUp) {
    test::TempDir data;
    fs::create_directories(data / "QUENZA");
    const fs::path fichier = data / "QUENZA" / "plan_rangement.json";
    // The JSON stops just after the rules array opens, so it cannot be parsed. The program must
    // then start with an empty plan.
    data.write("QUENZA/plan_rangement.json", "{\"regles\": [");
    Program p(data.path());
    EXPECT_TRUE(p.app->shell().plan_rangement.regles.empty());
    EXPECT_FALSE(fs::exists(fichier)) << "set aside at once";
    QMessageBox* alerte = nullptr;
    // Without the themed alerts the message comes as a QMessageBox, which is looked for among the
    // top-level windows. It may open some time after the constructor returns, hence the wait. The
    // language is not switched here, so the expected title is the French one.
    ASSERT_TRUE(wait_for([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<QMessageBox*>(w); m && m->isVisible()) alerte = m;
        }
        return alerte != nullptr;
    }));
    EXPECT_EQ(alerte->windowTitle().toStdString(), "Plan de rangement");
    // The damaged file is kept under a new name, and the message must tell the user that name.
    // Only its fixed beginning is compared, since what follows the dash is not fixed by the test.
    EXPECT_NE(alerte->text().toStdString().find("plan_rangement.json.endommage-"), std::string::npos)
        << alerte->text().toStdString();
    alerte->close();
    turn();
    // Only once: nothing more comes.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<QMessageBox*>(w)) {
            EXPECT_FALSE(m->isVisible());
        }
    }
}

// Declared ahead for the next test; the body stands further down with the other helpers on
// closing.
std::vector<std::shared_ptr<notices::QUENZAAlert>> open_alerts();

// A first start asks about usage statistics shortly after the window is up;
// the damaged plan's alert, raised before that, waits until the question is
// answered instead of opening over it and hiding it.
TEST(PlanWiring, AnAlertOfTheStartOpensOnlyOnceTheStatisticsQuestionIsAnswered) {
    test::TempDir data;
    fs::create_directories(data / "QUENZA");
    data.write("QUENZA/plan_rangement.json", "{\"regles\": [");
    // Themed alerts are needed because open_alerts finds only QUENZAAlert windows, and the
    // statistics are plugged in so that their question appears on this fresh folder.
    Program p(data.path(), true, true);
    auto& consent = p.stats->consentement();
    ASSERT_TRUE(wait_for([&] {
        auto d = consent.dialogue().fenetre.lock();
        return d && d->qw() && d->qw()->isVisible();
    })) << "a first start asks";
    // open_alerts also returns alerts that exist but are not shown, so a waiting one is counted
    // here.
    auto alerts = open_alerts();
    ASSERT_EQ(alerts.size(), 1u) << "the plan's alert was raised before the question";
    auto alert = alerts[0];
    EXPECT_EQ(alert->title(), "Plan de rangement");
    EXPECT_TRUE(alert->en_attente());
    EXPECT_FALSE(alert->qw()->isVisible()) << "nothing covers the question";
    // However long the user takes to read it.
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        turn();
    }
    EXPECT_FALSE(alert->qw()->isVisible());
    // Answers no. The alert waits for an answer, not for consent, so a refusal must release it
    // too.
    consent.dialogue().non.lock()->invoke();
    ASSERT_TRUE(wait_for([&] { return alert->qw()->isVisible(); })) << "the alert follows the answer";
    EXPECT_FALSE(alert->en_attente());
    EXPECT_NE(alert->message_label()->cget("text").to_text().find("plan_rangement.json.endommage-"),
              std::string::npos);
}

// ---- the plan editors at the sizes the window allows

// What of `w` the frames around it leave visible across, in its own
// coordinates.
std::pair<int, int> visible_across(QWidget* w) {
    // Walks up to the window, adding each position to off, so that off is where w starts inside
    // the current ancestor. That ancestor then covers -off.x() to its width minus off.x() in w's
    // coordinates, and the range is narrowed to it. A 100 px control at x = -10 in an 80 px frame
    // gives left 10 and right min(100, 90) = 90. A control wholly outside ends with right below
    // left, which the caller has to allow for.
    int left = 0;
    int right = w->width();
    QPoint off(0, 0);
    for (QWidget* a = w; a->parentWidget() && !a->isWindow(); a = a->parentWidget()) {
        off += a->pos();
        QWidget* parent = a->parentWidget();
        left = std::max(left, -off.x());
        right = std::min(right, parent->width() - off.x());
    }
    return {left, right};
}

// Every control shown under `root` that the frames around it cut on the
// left or the right, or that is squeezed to nothing.
std::vector<std::string> controls_cut(const std::shared_ptr<toolkit::W>& root) {
    std::vector<std::string> out;
    QWidget* window = root->qw()->window();
    for (const auto& d : descendants(root)) {
        QWidget* q = d->qw();
        // isVisibleTo asks whether the control would show if the window did, so what sits on a
        // hidden tab is left out without the window itself having to be on screen.
        if (!d->_alive || !q || !q->isVisibleTo(window)) continue;
        const bool control = std::dynamic_pointer_cast<toolkit::KitButton>(d) ||
                             std::dynamic_pointer_cast<toolkit::KitEntry>(d) ||
                             std::dynamic_pointer_cast<toolkit::Toggle>(d) ||
                             std::dynamic_pointer_cast<toolkit::KitOptionMenu>(d) ||
                             (std::dynamic_pointer_cast<toolkit::KitLabel>(d) && !d->cget("text").to_text().empty());
        if (!control) continue;
        std::string name = d->cget("text").to_text();
        // Controls without a text, such as an empty entry, are reported under their Qt class name
        // so that the failure still says what was cut.
        if (name.empty()) name = q->metaObject()->className();
        const auto [left, right] = visible_across(q);
        // Labels may be narrower than the width they ask for, so they are held only to the 4 px
        // minimum. Other controls get one pixel of tolerance: a button that asks for 120 px passes
        // at 119 and is reported at 118.
        const bool sized = !std::dynamic_pointer_cast<toolkit::KitLabel>(d);
        if (q->width() < 4 || (sized && q->width() + 1 < d->_req().w)) {
            out.push_back("\"" + name + "\" squeezed to " + std::to_string(q->width()) + " of " +
                          std::to_string(d->_req().w) + " px");
        } else if (left > 0 || right < q->width()) {
            // The clamp turns the reversed range of a control lying wholly outside its frames into
            // 0 px shown.
            out.push_back("\"" + name + "\" shows " + std::to_string(std::max(0, right - left)) + " of " +
                          std::to_string(q->width()) + " px");
        }
    }
    return out;
}

// Handling events can ask for more layout, and a layout can post more events, so several rounds
// are run before positions are measured.
void settle(const std::shared_ptr<toolkit::W>& w) {
    for (int k = 0; k < 6; ++k) {
        w->update_idletasks();
        QApplication::processEvents();
        toolkit::_flush_layouts();
    }
}

void save_shot(QWidget* w, const std::string& name) {
    const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) / (name + ".png");
    EXPECT_TRUE(w->grab().save(QString::fromStdString(out.string())));
}

// From the smallest window up, every control of both plan editors and of
// the activity tab stays whole on its card: the rows' boxes and their
// delete button, the column headers, the buttons under the rows.
TEST(PlanWiring, ThePlanEditorsKeepEveryControlOnItsCardAtEverySizeTheWindowAllows) {
    test::TempDir data;
    fs::create_directories(data / "QUENZA");
    autosort::AutoTeamSettings s;
    s.equipe.choix = "solo";
    ASSERT_TRUE(autosort::sauver_reglages(data / "QUENZA" / "entreprise.json", s));
    Program p(data.path());
    p.app->deiconify();
    for (const char* size : {"1100x620", "1280x720", "1366x768"}) {
        // Adds the size to each failure message below, since the same checks run once for every
        // size.
        SCOPED_TRACE(size);
        const std::string tag = std::string(size);
        p.app->geometry(toolkit::Value(size));
        p.fenetre->navigation()._afficher_page("entreprise");
        // The program stays in its starting language here, so the tabs are looked up by their
        // French labels.
        auto plan_tab = button(p.page(), "Plan de rangement");
        ASSERT_TRUE(plan_tab);
        plan_tab->invoke();
        turn();
        settle(p.app);
        // Compared with an empty list rather than counted, so that a failure prints the name and
        // the pixels of each control that was cut.
        EXPECT_EQ(controls_cut(p.page()), std::vector<std::string>{}) << "the plan tab";
        save_shot(p.app->qw(), "plan_tab_" + tag);

        auto activity_tab = button(p.page(), "Activit\u00e9");
        ASSERT_TRUE(activity_tab);
        activity_tab->invoke();
        turn();
        settle(p.app);
        EXPECT_EQ(controls_cut(p.page()), std::vector<std::string>{}) << "the activity tab";
        save_shot(p.app->qw(), "activity_tab_" + tag);

        p.plan->ouvrir_editeur_plan(false);
        turn();
        auto win = p.plan->fenetre_plan()->win();
        ASSERT_TRUE(win);
        settle(win);
        EXPECT_EQ(controls_cut(win), std::vector<std::string>{}) << "the plan window";
        save_shot(win->qw(), "plan_window_" + tag);
        // The window itself made as small as it goes.
        win->geometry(toolkit::Value("940x580"));
        settle(win);
        EXPECT_EQ(controls_cut(win), std::vector<std::string>{}) << "the plan window at its smallest";
        // Closed before the next size, so that each round measures a newly opened editor window.
        win->destroy();
        turn();
    }
}

// ---- closing the program while a plan edit holds unsaved rules

// A data folder whose workspace is set up for one station.
void one_station(const test::TempDir& data) {
    // The folder has to exist before the settings are saved into it. A failed ASSERT below returns
    // from this helper only, not from the test that called it.
    fs::create_directories(data / "QUENZA");
    autosort::AutoTeamSettings s;
    s.equipe.choix = "solo";
    ASSERT_TRUE(autosort::sauver_reglages(data / "QUENZA" / "entreprise.json", s));
}

std::vector<std::shared_ptr<notices::QUENZAAlert>> open_alerts() {
    std::vector<std::shared_ptr<notices::QUENZAAlert>> out;
    for (auto& w : toolkit::TOPLEVELS()) {
        // TOPLEVELS holds weak references, and a lock that gives null simply fails the cast. The
        // _alive check is needed because a test can still hold a closed alert through Asked, which
        // keeps the object in existence after its window is gone.
        if (auto a = std::dynamic_pointer_cast<notices::QUENZAAlert>(w.lock()); a && a->_alive) out.push_back(a);
    }
    return out;
}

// The main window's close box, as the window manager sends it.
void close_box(Program& p) {
    // The event is allocated on the heap because postEvent takes ownership of it. It is delivered
    // by the event loop, so turn has to run before the result can be checked.
    QCoreApplication::postEvent(p.app->qw(), new QCloseEvent());
    turn();
}

const char* const UNSAVED_TITLE = "Unsaved changes";
const char* const UNSAVED_TEXT =
    "Your changes to the filing plan are not saved. Save the plan before closing QUENZA, or they will be lost.";

// The one alert open, with its title, message and action button as shown.
struct Asked {
    std::shared_ptr<notices::QUENZAAlert> alert;
    std::vector<std::string> texts;
    std::string action;
};
// Uses EXPECT because a function that returns a value cannot contain a fatal ASSERT. With no alert
// open it returns an empty Asked, so callers check alert before using it. action stays empty when
// the alert has no action button.
Asked asked() {
    auto all = open_alerts();
    EXPECT_EQ(all.size(), 1u);
    if (all.empty()) return {};
    Asked a{all.back(), labels(all.back()), ""};
    if (auto b = a.alert->bouton_action()) a.action = b->cget("text").to_text();
    return a;
}

TEST(PlanWiring, ClosingWithATypedRuleAsksAndDismissingKeepsTheProgramAndTheRule) {
    test::TempDir data;
    one_station(data);
    const fs::path fichier = data / "QUENZA" / "plan_rangement.json";
    // Themed, because asked sees only QUENZAAlert windows.
    Program p(data.path(), true);
    p.langue->changement->_changer_langue("EN");
    p.open_plan_tab();
    plan::EditeurPlanIntegre* ed = p.plan->editeur();
    ASSERT_TRUE(ed);
    type_into(ed->lignes()[0].dossier, "Invoices");
    type_into(ed->lignes()[0].mots, "invoice");

    close_box(p);
    // Fatal, as the steps below work on the live window.
    ASSERT_TRUE(p.app->_alive);
    // Asking must not count as closing: with the flag already set, dismissing the question would
    // leave a program that believes it is on its way out.
    EXPECT_FALSE(p.app->shell().fermeture_en_cours());
    Asked q = asked();
    ASSERT_TRUE(q.alert);
    EXPECT_TRUE(has(q.texts, UNSAVED_TITLE));
    EXPECT_TRUE(has(q.texts, UNSAVED_TEXT));
    EXPECT_EQ(q.action, "Quit anyway");
    for (int k = 0; k < 3; ++k) turn();
    const QPixmap shot = q.alert->qw()->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QCoreApplication::applicationDirPath() + "/plan_unsaved_close_EN.png"));

    // OK: back to the program, the rule as typed.
    q.alert->bouton_ok()->invoke();
    turn();
    EXPECT_TRUE(open_alerts().empty());
    ASSERT_TRUE(p.app->_alive);
    EXPECT_FALSE(p.app->shell().fermeture_en_cours());
    ed = p.plan->editeur();
    ASSERT_EQ(ed->lignes().size(), 1u);
    EXPECT_EQ(ed->lignes()[0].dossier->get(), "Invoices");
    EXPECT_EQ(ed->lignes()[0].mots->get(), "invoice");
    // The rule must still count as unsaved after the dismissal, since that is what makes the
    // second close ask again.
    EXPECT_TRUE(ed->modifications_non_enregistrees());

    // Asked again; Quit anyway ends the program, storing nothing unasked.
    close_box(p);
    q = asked();
    ASSERT_TRUE(q.alert && q.alert->bouton_action());
    q.alert->bouton_action()->invoke();
    turn();
    // Program still holds the app object after its window is destroyed, so the shell can be asked
    // about its state here.
    EXPECT_TRUE(p.app->shell().fermeture_en_cours());
    EXPECT_FALSE(p.app->_alive);
    EXPECT_FALSE(fs::exists(fichier));
}

TEST(PlanWiring, ASavedPlanClosesWithoutAQuestion) {
    test::TempDir data;
    one_station(data);
    Program p(data.path(), true);
    p.langue->changement->_changer_langue("EN");
    p.open_plan_tab();
    type_into(p.plan->editeur()->lignes()[0].dossier, "Invoices");
    type_into(p.plan->editeur()->lignes()[0].mots, "invoice");
    button(p.page(), "Save the plan")->invoke();
    ASSERT_TRUE(wait_for([&] {
        auto resume = p.plan->carte()->lbl_plan_rangement_resume();
        // rfind from position 0 tests for a prefix, so the rest of the summary line can change
        // without breaking this test.
        return resume && resume->cget("text").to_text().rfind("1 rule(s)", 0) == 0;
    })) << "the page is drawn again from the saved plan";
    // Saving must clear the unsaved state; otherwise the close below would raise the question
    // instead of ending the program.
    EXPECT_FALSE(p.plan->modifications_non_enregistrees());

    close_box(p);
    EXPECT_TRUE(open_alerts().empty());
    EXPECT_FALSE(p.app->_alive);
    const auto lu = plan::charger_plan_rangement(data / "QUENZA" / "plan_rangement.json");
    ASSERT_EQ(lu.plan.regles.size(), 1u);
    EXPECT_EQ(lu.plan.regles[0].dossier, "Invoices");
}

// The editor window is modal, so the close comes from the tray's Quit.
TEST(PlanWiring, QuittingWithRulesTypedInTheEditorWindowAsksAndKeepsTheWindow) {
    test::TempDir data;
    one_station(data);
    Program p(data.path(), true);
    p.langue->changement->_changer_langue("EN");
    p.plan->ouvrir_editeur_plan(false);
    turn();
    plan::EditeurPlanFenetre* fen = p.plan->fenetre_plan();
    ASSERT_TRUE(fen && fen->ouverte());
    type_into(fen->lignes()[0].dossier, "Quotes");
    type_into(fen->lignes()[0].mots, "quote");

    // Set once for both attempts below: the second call to _fermer_application is made without
    // setting it again.
    p.app->shell()._quitter_vraiment = true;
    p.app->shell()._fermer_application(false);
    turn();
    Asked q = asked();
    ASSERT_TRUE(q.alert);
    EXPECT_TRUE(has(q.texts, UNSAVED_TITLE));
    q.alert->bouton_ok()->invoke();
    turn();
    ASSERT_TRUE(p.app->_alive);
    // fen is deliberately not fetched again: the same window must have survived the question, with
    // its typed rule in place.
    ASSERT_TRUE(fen->ouverte());
    EXPECT_EQ(fen->lignes()[0].dossier->get(), "Quotes");

    p.app->shell()._fermer_application(false);
    turn();
    q = asked();
    ASSERT_TRUE(q.alert && q.alert->bouton_action());
    q.alert->bouton_action()->invoke();
    turn();
    EXPECT_FALSE(p.app->_alive);
}

TEST(PlanWiring, WithAnOperationRunningItsQuestionComesFirstAndItsQuitAnywayCloses) {
    test::TempDir data;
    one_station(data);
    Program p(data.path(), true);
    p.langue->changement->_changer_langue("EN");
    p.open_plan_tab();
    type_into(p.plan->editeur()->lignes()[0].dossier, "Invoices");
    ApplicationShell& shell = p.app->shell();
    // Starts a run that does no work and loops until controle_point returns false, which happens
    // when the operation is told to stop. The operation therefore lasts exactly as long as the
    // test needs. The 1 ms sleep keeps the loop from taking a whole core.
    auto start = [&] {
        shell.operation_state()._lancer_simulation_thread(
            std::make_shared<const sorting::OperationConfig>(), [](std::shared_ptr<operations::OperationRun> run) {
                while (run->controle_point()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        ASSERT_TRUE(shell.operation_en_cours());
    };
    const std::string running_title = "Operation in progress";

    // From here on both reasons to ask hold at once, a running operation and an unsaved rule.
    // asked expects exactly one alert, so the two questions must not be stacked.
    start();
    close_box(p);
    Asked q = asked();
    ASSERT_TRUE(q.alert);
    EXPECT_TRUE(has(q.texts, running_title));
    EXPECT_FALSE(has(q.texts, UNSAVED_TITLE));
    q.alert->bouton_ok()->invoke();
    turn();

    // The operation over, the plan's question is the one left.
    shell.operation_state()._arreter_operation();
    ASSERT_TRUE(shell.attendre_fin_operation(std::chrono::seconds(30)));
    shell.operation_state()._retour_repos();
    close_box(p);
    q = asked();
    ASSERT_TRUE(q.alert);
    EXPECT_TRUE(has(q.texts, UNSAVED_TITLE));
    q.alert->bouton_ok()->invoke();
    turn();

    // The operation's Quit anyway stops it and closes, with no second question.
    start();
    close_box(p);
    q = asked();
    ASSERT_TRUE(q.alert && q.alert->bouton_action());
    EXPECT_TRUE(has(q.texts, running_title));
    q.alert->bouton_action()->invoke();
    turn();
    EXPECT_TRUE(open_alerts().empty());
    EXPECT_FALSE(p.app->_alive);
    // shell refers into the app object that p still holds, so it can be used after the window is
    // destroyed. The wait shows that quitting really stopped the worker, whose loop would not end
    // by itself.
    EXPECT_TRUE(shell.attendre_fin_operation(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace quenza::app
