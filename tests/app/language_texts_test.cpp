// The running program in each language: after a switch, the organise
// page's step titles, the history page's error lines and the profile
// failure read the new language; the shell's alerts are the themed dialog.

#include "app/language_pages.h"
#include "app/language_wiring.h"
#include "app/main_window.h"
#include "pages/organise_page.h"
#include "app/quenza_app.h"
#include "app/themed_alerts.h"
#include "app/wiring.h"
#include "operations/damaged_files.h"
#include "operations/undo_store.h"
#include "pages/history_page.h"
#include "platform/text_format.h"
#include "notices/alert.h"
#include "sorting/date_reader.h"
#include "sorting/settings.h"
#include "support/temp_dir.h"
#include "texts/page_texts.h"
#include "texts/text_table.h"
#include "texts/texts.h"
#include "toolkit/label.h"
#include "toolkit/toplevel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using pages::AlerteRecuperation;
using pages::FinitionDemarrage;
using pages::OrganisePage;

void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

std::vector<std::shared_ptr<notices::QUENZAAlert>> alerts() {
    std::vector<std::shared_ptr<notices::QUENZAAlert>> out;
    for (auto& w : toolkit::TOPLEVELS()) {
        if (auto a = std::dynamic_pointer_cast<notices::QUENZAAlert>(w.lock()); a && a->_alive) out.push_back(a);
    }
    return out;
}

void close_alerts() {
    for (auto& a : alerts()) a->destroy();
    turn();
}

void collect_texts(const std::shared_ptr<toolkit::W>& w, std::vector<std::string>& out) {
    if (!w || !w->_alive) return;
    if (std::dynamic_pointer_cast<toolkit::KitLabel>(w)) out.push_back(w->cget("text").to_text());
    for (const auto& c : w->winfo_children()) collect_texts(c, out);
}

void write(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// The program as it runs, the shell's alerts plugged in as the entry does.
struct Program {
    test::TempDir data;
    test::ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    std::shared_ptr<LangueBranchement> langue;
    std::shared_ptr<Branchement> b;
    std::shared_ptr<QUENZAApp> app;
    std::shared_ptr<MainWindow> fenetre;

    Program() {
        sorting::init_date_reader();
        fs::create_directories(data / "QUENZA");
        texts::clear_missing_texts();
    }
    ~Program() {
        close_alerts();
        if (langue) langue->changement.reset();
        if (b) b->liberer();
        if (app) app->destroy();
        turn();
    }

    void start() {
        BuilderHooks hooks;
        langue = brancher_langue(hooks);
        b = brancher_application(hooks);
        fenetre = std::make_shared<MainWindow>(std::move(hooks));
        ShellServices services;
        services.builder = constructeur_branche(b, fenetre);
        services.history = b;
        services.alerts = std::make_shared<ThemedAlerts>();
        app = QUENZAApp::create(services, false);
        turn();
        attacher_langue(*langue, language_switch_host(app->shell(), *fenetre, app));
        attacher_pages_langue(*langue, *b, app->shell(), *fenetre);
    }

    void switch_to(texts::Language lang) {
        langue->changement->_changer_langue(lang.str());
        turn();
        ASSERT_EQ(app->shell().lang, lang);
    }

    // Runs the pump until `done` or a generous bound: the history is read on
    // a thread of its own, which a loaded machine may run late.
    template <class F>
    bool pump_until(F done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 20000) {
            app->shell().ui_queue()._traiter_file_ui();
            turn();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // Reloads the history page; true once one of its labels reads `expected`.
    bool history_shows(const std::string& expected) {
        pages::HistoryPage& h = *b->historique();
        h._afficher_historique();
        return pump_until([&] {
            std::vector<std::string> shown;
            collect_texts(app, shown);
            return std::find(shown.begin(), shown.end(), expected) != shown.end();
        });
    }
};

TEST(LanguageTexts, StepTitlesHistoryLinesAndProfileFailureFollowEverySwitch) {
    Program p;
    p.start();
    for (const texts::Language lang : {texts::EN, texts::ES, texts::IT, texts::PT, texts::FR}) {
        SCOPED_TRACE(lang.str());
        p.switch_to(lang);

        // Step titles: numbered 1 to 4, the same text the page was built with.
        const OrganisePage& o = *p.b->organise();
        const std::shared_ptr<toolkit::KitLabel> steps[] = {o.label_step1.label, o.label_step2.label,
                                                           o.label_step3.label, o.label_step4.label};
        for (int n = 1; n <= 4; ++n) {
            const std::string shown = steps[n - 1]->cget("text").to_text();
            EXPECT_EQ(shown, texts::titre_etape(lang, n));
            EXPECT_EQ(shown.rfind(std::to_string(n) + ". ", 0), 0u) << shown;
        }

        // History: one summary whose count cannot be read, beside a good one.
        write(HISTORIQUE_FILE(), R"([{"_quenza_summary": true, "operation_id": "a", "count": 2, "status": "committed"},
                                     {"_quenza_summary": true, "operation_id": "b", "count": [2]}])");
        EXPECT_TRUE(p.history_shows(
            format_text(texts::texte(lang, "history_records_skipped"), {{"n", 1}})));
        // A history file that is no list at all: set aside as it is, said on
        // the page and in one alert.
        operations::forget_damaged_data_files();
        write(HISTORIQUE_FILE(), "pas du JSON");
        (void)operations::_charger_historique_resume();
        fs::path aside;
        for (const auto& e : fs::directory_iterator(HISTORIQUE_FILE().parent_path())) {
            if (e.path().filename().string().rfind("undo_history.json.endommage-", 0) == 0) aside = e.path();
        }
        ASSERT_FALSE(aside.empty());
        EXPECT_TRUE(p.history_shows(format_text(texts::texte(lang, "history_set_aside"), {{"fichier", aside.string()}})));
        EXPECT_TRUE(p.pump_until([] { return alerts().size() == 1; }));
        if (const auto told = alerts(); told.size() == 1) {
            EXPECT_EQ(told[0]->title(), texts::texte(lang, "data_damaged_title"));
            EXPECT_EQ(told[0]->message_label()->cget("text").to_text(),
                      format_text(texts::texte(lang, "data_damaged_history"), {{"fichier", aside.string()}}));
        }
        close_alerts();
        EXPECT_EQ(test::read_file(aside), "pas du JSON");
        fs::remove(aside);
        // Left in place, it is unreadable: a folder where the file goes.
        fs::create_directories(HISTORIQUE_FILE() / "keep");
        EXPECT_TRUE(p.history_shows(texts::texte(lang, "history_read_error")));
        EXPECT_TRUE(p.pump_until([] { return alerts().size() == 1; }));
        if (const auto told = alerts(); told.size() == 1) {
            EXPECT_EQ(told[0]->message_label()->cget("text").to_text(),
                      format_text(texts::texte(lang, "data_damaged_history_kept"),
                                  {{"fichier", HISTORIQUE_FILE().string()}}));
        }
        close_alerts();
        fs::remove_all(HISTORIQUE_FILE());
        operations::forget_damaged_data_files();

        // The profile cannot be written: a folder stands where the file goes.
        fs::create_directories(PROFILE_FILE());
        p.app->shell()._enregistrer_profil();
        turn();
        const auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->title(), texts::texte(lang, "profile_save_failed_title"));
        EXPECT_EQ(shown[0]->message_label()->cget("text").to_text(), texts::texte(lang, "profile_save_failed"));
        EXPECT_EQ(shown[0]->bouton_ok()->cget("text").to_text(), texts::texte(lang, "btn_ok"));
        close_alerts();
        fs::remove(PROFILE_FILE());
    }
    EXPECT_EQ(texts::missing_texts(), (std::set<std::pair<std::string, std::string>>{}));

    // The organise page in Italian, for a look at the numbered step titles.
    p.switch_to(texts::IT);
    p.fenetre->navigation()._afficher_page("organize");
    p.app->update_idletasks();
    turn();
    const QPixmap shot = p.app->qw()->grab();
    EXPECT_FALSE(shot.isNull());
    shot.save(QString::fromStdString(
        (fs::path(QCoreApplication::applicationDirPath().toStdString()) / "organise_page_it.png").string()));
}

// A switch made while the History page is shown re-texts its rows, its
// Undo button and its summary at once, with no need to leave the page.
TEST(LanguageTexts, ASwitchWhileTheHistoryIsShownReTextsItAtOnce) {
    Program p;
    p.start();
    write(HISTORIQUE_FILE(), R"([{"_quenza_summary": true, "operation_id": "a", "count": 2, "status": "committed"},
                                 {"_quenza_summary": true, "operation_id": "b", "count": 3, "status": "undone"}])");
    p.fenetre->navigation()._afficher_page("history");
    ASSERT_EQ(p.app->shell().current_page, "history");
    auto row_reads = [&](texts::Language lang, const std::string& key) {
        std::vector<std::string> shown;
        collect_texts(p.app, shown);
        return std::any_of(shown.begin(), shown.end(),
                           [&](const std::string& t) { return t.ends_with("•  " + texts::texte(lang, key)); });
    };
    ASSERT_TRUE(p.pump_until([&] { return row_reads(texts::FR, "history_done"); }));
    for (const texts::Language lang : {texts::ES, texts::IT, texts::EN, texts::PT, texts::FR}) {
        SCOPED_TRACE(lang.str());
        p.switch_to(lang);
        std::string summary = texts::texte(lang, "history_summary");
        for (auto [key, n] : {std::pair{"{total}", 2}, std::pair{"{committed}", 1}, std::pair{"{partial}", 0},
                              std::pair{"{stopped}", 0}, std::pair{"{pending}", 0}}) {
            summary = texts::remplacer(summary, key, std::to_string(n));
        }
        EXPECT_TRUE(p.pump_until([&] {
            return row_reads(lang, "history_done") && row_reads(lang, "history_cancelled") &&
                   p.fenetre->history_summary_label.lock()->cget("text").to_text() == summary;
        }));
        EXPECT_FALSE(row_reads(texts::ES, "history_done") && lang != texts::ES);
        pages::HistoryPage& h = *p.b->historique();
        ASSERT_TRUE(h.bouton_annuler());
        EXPECT_EQ(h.bouton_annuler()->cget("text").to_text(), texts::texte(lang, "btn_undo"));
    }
}

TEST(LanguageTexts, TheStartUpRecoveryWarningIsTheThemedAlert) {
    Program p;
    // An interrupted operation left its journal, with nothing to put back.
    write(UNDO_JOURNAL_FILE(), "");
    p.start();
    ASSERT_TRUE(p.pump_until([] { return !alerts().empty(); }));
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), texts::ui_texte(texts::FR, "msg_undo_title"));
    EXPECT_EQ(shown[0]->message_label()->cget("text").to_text(),
              texts::texte(texts::FR, "recovery_nothing_to_put_back"));
    // Over the main window, like the pages' own alerts.
    EXPECT_EQ(shown[0]->master_ptr(), std::static_pointer_cast<toolkit::W>(p.app));
}

// The visible plain message boxes.
int plain_boxes() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++n;
    }
    return n;
}

// Closing the window while a sort runs asks once, in the themed alert over
// the main window; a second close brings the same alert back, and its
// action closes the program, the sort asked to stop.
TEST(LanguageTexts, ClosingDuringASortAsksOnceInTheThemedAlertWhoseActionCloses) {
    Program p;
    p.start();
    ASSERT_TRUE(p.pump_until([&] { return p.app->shell().recuperation_terminee(); }));
    p.app->deiconify();
    turn();
    std::atomic<bool> stop_seen{false};
    ASSERT_TRUE(p.app->shell().operation_state()._lancer_tri_thread(
        std::make_shared<const sorting::OperationConfig>(), [&](std::shared_ptr<operations::OperationRun> run) {
            run->stop_event().wait_for(std::chrono::seconds(60));
            stop_seen = run->stop_event().is_set();
        }));
    ASSERT_TRUE(p.app->shell().operation_en_cours());

    const toolkit::Callback close_box = p.app->_protocols.at("WM_DELETE_WINDOW");
    close_box();
    ASSERT_TRUE(p.pump_until([] { return !alerts().empty() && alerts()[0]->qw()->isVisible(); }));
    close_box();
    turn();
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u) << "one question, however many closes";
    EXPECT_EQ(plain_boxes(), 0);
    EXPECT_EQ(shown[0]->title(), texts::ui_texte(texts::FR, "close_running_title"));
    EXPECT_EQ(shown[0]->master_ptr(), std::static_pointer_cast<toolkit::W>(p.app));
    EXPECT_TRUE(p.app->_alive) << "nothing closes before the answer";
    auto action = shown[0]->bouton_action();
    ASSERT_TRUE(action);
    EXPECT_EQ(action->cget("text").to_text(), texts::ui_texte(texts::FR, "close_running_force"));
    action->invoke();
    turn();
    EXPECT_TRUE(p.app->shell().fermeture_en_cours());
    EXPECT_FALSE(p.app->_alive);
    ASSERT_TRUE(p.app->shell().operation_state().arreter_et_joindre(std::chrono::seconds(30)));
    EXPECT_TRUE(stop_seen);
}

TEST(LanguageTexts, ThemedAlertsFallBackToTheMessageBoxWithoutAWindow) {
    ThemedAlerts alerts_without_window([] { return std::shared_ptr<toolkit::W>(); });
    auto handle = alerts_without_window.alerte("T", "M", "info");
    ASSERT_TRUE(handle);
    EXPECT_TRUE(alerts().empty());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == "T") w->close();
    }
    turn();
}

}  // namespace
}  // namespace quenza::app
