/*
 * Drives a real ApplicationShell through fake window, alert, tray, enterprise, plan and builder
 * services, and checks start-up, the recovery of an interrupted sort, closing and damaged data
 * files. The ShellTest fixture points LOCALAPPDATA at a temporary directory and build() makes the
 * shell; from then on the test plays the event loop itself, firing timers by their delay, calling
 * the close handler and pumping the UI queue by hand. Operations and recoveries run on real
 * threads, which a test must stop or release before it ends. The DamagedFilesAlert tests at the
 * end check the alert texts without a shell.
 */
#include "app/application_shell.h"
#include "operations/damaged_files.h"
#include "operations/recovery.h"
#include "operations/undo_launch.h"
#include "operations/undo_store.h"
#include "pages/history_data.h"
#include "platform/text_format.h"
#include "sorting/durable_write.h"
#include "sorting/hash_cache.h"
#include "sorting/settings.h"
#include "texts/text_table.h"
#include "texts/texts.h"

#include "support/temp_dir.h"
#include "toolkit/callbacks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Records the window commands; timers run only when the test fires them.
class FakeWindow final : public ShellWindow {
public:
    // A callback armed through after(). Its delay doubles as its name: tests pick timers out by
    // ms, since no clock runs here.
    struct Timer {
        int ms;
        std::function<void()> callback;
    };

    void withdraw() override {
        visible = false;
        ++withdraws;
    }
    void deiconify() override {
        visible = true;
        ++deiconifies;
    }
    void title(const std::string& text) override { title_text = text; }
    void background(const toolkit::Value& colour) override { bg = colour; }
    void geometry(int w, int h) override { size = {w, h}; }
    void resizable(bool, bool) override {}
    void minsize(int w, int h) override { min = {w, h}; }
    void zoom() override { zoomed = true; }
    void lift_and_focus() override { ++lifts; }
    void update_idletasks() override {}
    // Kept so that a test can call it as if the user had asked to close the window.
    void on_close_request(std::function<void()> handler) override { close_handler = std::move(handler); }
    void after(int ms, std::function<void()> callback) override { timers.push_back({ms, std::move(callback)}); }
    void destroy() override { destroyed = true; }

    // Delays of the timers still waiting, in arming order; a fired timer is gone from the list.
    std::vector<int> delays() const {
        std::vector<int> out;
        for (const Timer& t : timers) {
            out.push_back(t.ms);
        }
        return out;
    }
    // Runs, in arming order, the timers of one delay armed so far.
    void fire(int ms) {
        // The due timers leave the list before one of them runs, so a callback may call after()
        // without disturbing the loop. What it arms waits for a later fire(), even at the same
        // delay: with {0, 0, 900} armed, fire(0) runs two callbacks and leaves 900 plus whatever
        // they added.
        std::vector<Timer> due;
        std::vector<Timer> rest;
        for (Timer& t : timers) {
            (t.ms == ms ? due : rest).push_back(std::move(t));
        }
        timers = std::move(rest);
        for (Timer& t : due) {
            toolkit::call_guarded(t.callback);
        }
    }

    bool visible = true;
    int withdraws = 0;
    int deiconifies = 0;
    int lifts = 0;
    bool zoomed = false;
    bool destroyed = false;
    std::string title_text;
    toolkit::Value bg;
    std::pair<int, int> size{0, 0};
    std::pair<int, int> min{0, 0};
    std::function<void()> close_handler;
    std::vector<Timer> timers;
};

// The confirmation dialog double: records what was asked and lets the test
// press the action button or dismiss it.
class FakeAlerts final : public AlertServices {
public:
    // One alert that was asked for. `open` is what winfo_exists() answers: while it is true a
    // repeated close raises this alert, and a test sets it to false to dismiss it.
    struct Shown : AlertHandle {
        std::string titre, message, kind, action_text;
        std::function<void()> action;
        bool open = true;
        int lifts = 0;
        bool winfo_exists() const override { return open; }
        void lift_and_focus() override { ++lifts; }
    };
    std::shared_ptr<AlertHandle> alerte(const std::string& titre, const std::string& message, const std::string& kind,
                                        const std::string& action_text, std::function<void()> action) override {
        // The returned handle and the entry in `shown` are the same object, so a change the test
        // makes to `open` is seen through the handle.
        auto a = std::make_shared<Shown>();
        a->titre = titre;
        a->message = message;
        a->kind = kind;
        a->action_text = action_text;
        a->action = std::move(action);
        shown.push_back(a);
        return a;
    }
    // The action button: closes the dialog, then runs the action.
    void press_action(std::size_t i) {
        // Closed first, as the action may lead to a new question that must not find this alert
        // still open. The action may also grow `shown`; the Shown it belongs to stays in place
        // because the vector holds shared pointers. An index with no alert throws
        // std::out_of_range.
        shown.at(i)->open = false;
        shown.at(i)->action();
    }
    std::vector<std::shared_ptr<Shown>> shown;
};

// `hides` answers a close request by keeping the program in the background; `icon` says whether a
// tray icon is there. Both start false, so a plain close goes on to the shell's own checks.
class FakeTray final : public TrayServices {
public:
    bool _fermeture_vers_arriere_plan(ApplicationShell&) override { return hides; }
    bool icone_visible() const override { return icon; }
    bool hides = false;
    bool icon = false;
};

class FakeEnterprise final : public EnterpriseServices {
public:
    autosort::AutoTeamSettings _ent_charger_config(ApplicationShell&) override { return config; }
    // Marks the enterprise part ready without making an engine, so `moteurs` stays none unless a
    // test sets it.
    void _ent_initialiser(ApplicationShell& app) override { app._ent_pret = true; }
    std::optional<bool> mode_auto_actif() const override { return moteurs; }
    autosort::AutoTeamSettings config;
    // What the engines say once made; none: not made.
    std::optional<bool> moteurs;
};

// A plan edit that holds unsaved rules when told to, or cannot tell.
class FakePlan final : public PlanStorage {
public:
    sorting::SortingPlan _charger_plan_rangement(ApplicationShell&) override { return sorting::plan_rangement_vide(); }
    bool _sauvegarder_plan_rangement() override { return false; }
    std::shared_ptr<const sorting::SortingPlan> _plan_rangement_pour_operation() const override { return nullptr; }
    bool modifications_non_enregistrees() const override {
        // `fails` wins over `unsaved`: the throw stands for an edit whose state can't be read.
        if (fails) throw std::runtime_error("rows gone");
        return unsaved;
    }
    bool unsaved = false;
    bool fails = false;
};

// A builder whose settings entries hold a profile once "built".
class FakeBuilder final : public AbsentMainWindowBuilder {
public:
    FakeBuilder() : AbsentMainWindowBuilder([] { return texts::Language(); }) {}
    std::optional<LocalProfile> profile_entries() const override { return entries; }
    void afficher_nom_profil(const std::string& nom) override { shown_name = nom; }
    void desactiver_boutons() override { ++locks; }
    void activer_boutons() override { ++unlocks; }
    // None stands for a settings page that was never built; a close then has no profile to save.
    std::optional<LocalProfile> entries;
    std::string shown_name;
    int locks = 0;
    int unlocks = 0;
};

class ShellTest : public ::testing::Test {
protected:
    // The directory and the environment override are in place before a shell exists, since
    // construction already reads the profile from there. QUENZA_DEMARRE is a process-wide flag,
    // reset here and in the destructor so that no test sees another's start.
    ShellTest() : env_("LOCALAPPDATA", dir_.path().string()) {
        toolkit::QUENZA_DEMARRE = false;
        fs::create_directories(dir_ / "QUENZA");
    }
    ~ShellTest() override {
        // The simulation worker writes to worker_saw_stop_ through `this`, so it must be over
        // before the members go. It does not end by itself: a test that leaves one running calls
        // _arreter_operation() as its last step.
        if (shell_) {
            shell_->attendre_fin_operation();
        }
        toolkit::QUENZA_DEMARRE = false;
    }

    // Builds the shell with the doubles in place and leaves its timers unfired. A shell still in
    // shell_ would be destroyed only after the new one is constructed, so tests that build in a
    // loop reset shell_ first.
    ApplicationShell& build(bool arriere_plan = false) {
        ShellServices s;
        s.alerts = alerts_;
        s.tray = tray_;
        s.enterprise = enterprise_;
        s.builder = builder_;
        s.recorder = recorder_;
        s.plan = plan_;
        shell_ = std::make_unique<ApplicationShell>(window_, s, arriere_plan);
        shell_->construire();
        return *shell_;
    }

    // A simulation worker that runs until asked to stop.
    void start_operation() {
        // The worker polls controle_point() about once a millisecond until it returns false, then
        // keeps the stop state for the test to read. build() must have run, as shell_ is used
        // unchecked. A failed ASSERT here only leaves this helper, not the test that called it.
        shell_->operation_state()._lancer_simulation_thread(
            std::make_shared<const sorting::OperationConfig>(), [this](std::shared_ptr<operations::OperationRun> run) {
            while (run->controle_point()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            worker_saw_stop_ = run->stop_demande();
        });
        ASSERT_TRUE(shell_->operation_en_cours());
    }

    // The order of the members matters. env_ takes its value from dir_, and destruction runs
    // backwards: the shell goes before the doubles and the window it was built on, and the
    // directory goes last.
    TempDir dir_;
    test::ScopedEnv env_;
    FakeWindow window_;
    std::shared_ptr<FakeAlerts> alerts_ = std::make_shared<FakeAlerts>();
    std::shared_ptr<FakeTray> tray_ = std::make_shared<FakeTray>();
    std::shared_ptr<FakeEnterprise> enterprise_ = std::make_shared<FakeEnterprise>();
    std::shared_ptr<FakeBuilder> builder_ = std::make_shared<FakeBuilder>();
    std::shared_ptr<FakePlan> plan_ = std::make_shared<FakePlan>();
    std::shared_ptr<AbsentDiagnosticsRecorder> recorder_ = std::make_shared<AbsentDiagnosticsRecorder>();
    std::unique_ptr<ApplicationShell> shell_;
    std::atomic<bool> worker_saw_stop_{false};
};

TEST_F(ShellTest, ConstructionLeavesAHiddenWindowWithItsTimersArmed) {
    ApplicationShell& app = build();
    EXPECT_FALSE(window_.visible);
    // Zero shows that the window did not appear briefly during construction, which `visible` alone
    // would miss.
    EXPECT_EQ(window_.deiconifies, 0);
    EXPECT_EQ(window_.title_text, "QUENZA");
    EXPECT_EQ(window_.bg, (toolkit::List{"#F8FAFC", "#0B1220"}));
    EXPECT_EQ(window_.size, std::make_pair(1440, 680));
    EXPECT_EQ(window_.min, std::make_pair(1100, 620));
    EXPECT_TRUE(window_.close_handler);
    EXPECT_EQ(app.lang, texts::FR);
    EXPECT_EQ(app.theme_mode, "dark");
    EXPECT_EQ(app.current_page, "home");
    EXPECT_FALSE(app.operation_en_cours());
    EXPECT_TRUE(app._ent_pret);
    EXPECT_TRUE(app.ui_queue().pump_armed());
    // Maximise, start-up completion at the first idle moment, then the
    // three follow-ups; no recovery warning without a journal.
    EXPECT_EQ(window_.delays(), (std::vector<int>{0, 0, 900, 6000, 20000}));
    EXPECT_TRUE(recorder_->precedente_traitee());
}

TEST_F(ShellTest, TheIncidentFollowUpIsArmedOncePerProcess) {
    // Set before build(), as construction decides which follow-ups to arm. The 6000 ms timer of
    // the previous test is then the one absent.
    recorder_->set_precedente_traitee(true);
    build();
    EXPECT_EQ(window_.delays(), (std::vector<int>{0, 0, 900, 20000}));
}

// The live sort configuration is the Organise page's (its own test); the
// shell keeps the default categories the panels reset to.
TEST_F(ShellTest, TheDefaultCategoriesStartFromTheirOwnCopyOfTheDefaults) {
    ApplicationShell& app = build();
    EXPECT_EQ(app._categories_defaut, sorting::SortConfig::defaults().categories);
    // Changes the shell's own map; if it were shared, the change would show in the defaults and in
    // the second shell below.
    app._categories_defaut["Images & Photos"].trier_mois = false;
    EXPECT_EQ(sorting::SortConfig::defaults().categories.find("Images & Photos")->trier_mois, std::optional<bool>(true));
    // Built on the same window with empty services, so construction has to work without a single
    // double.
    ApplicationShell second(window_, {}, false);
    second.construire();
    EXPECT_EQ(second._categories_defaut.find("Images & Photos")->trier_mois, std::optional<bool>(true));
    // Before any page: the start-up month naming.
    EXPECT_EQ(app.format_mois(), "chiffre_nom");
    // Once set, this hook replaces the start-up value "chiffre_nom".
    app.format_mois_organiser = [] { return std::string("nom"); };
    EXPECT_EQ(app.format_mois(), "nom");
}

TEST_F(ShellTest, StartUpCompletionShowsTheWindowMaximisedThenMarksTheStart) {
    build();
    // Runs both 0 ms timers, the maximise and the completion. The flag is set by a further timer
    // of 50 ms armed along the way, which is why it is still false before fire(50).
    window_.fire(0);
    EXPECT_TRUE(window_.zoomed);
    EXPECT_TRUE(window_.visible);
    EXPECT_FALSE(toolkit::QUENZA_DEMARRE);
    window_.fire(50);
    EXPECT_TRUE(toolkit::QUENZA_DEMARRE);
}

TEST_F(ShellTest, ABackgroundStartHidesTheWindowOnlyWithATrayIcon) {
    // Hiding needs three things at once: a background start, automatic mode on and a tray icon.
    // Each of the rows expected to show lacks exactly one of them.
    struct Row {
        const char* name;
        bool arriere_plan;
        bool auto_on;
        bool tray_icon;
        bool shown;
    } rows[] = {
        {"plain start", false, true, true, true},
        {"background, automatic mode, tray", true, true, true, false},
        {"background, automatic mode, no tray", true, true, false, true},
        {"background, no automatic mode", true, false, true, true},
    };
    for (const Row& r : rows) {
        // A fresh window drops the timers and counters left by the previous row.
        window_ = FakeWindow{};
        toolkit::QUENZA_DEMARRE = false;
        tray_->icon = r.tray_icon;
        enterprise_->config = {};
        // auto_perso alone counts as automatic mode here; the next test sets auto_ instead.
        // `moteurs` stays none, so this record decides.
        enterprise_->config.auto_perso.actif = r.auto_on;
        build(r.arriere_plan);
        window_.fire(0);
        EXPECT_EQ(window_.visible, r.shown) << r.name;
        window_.fire(50);
        EXPECT_TRUE(toolkit::QUENZA_DEMARRE) << r.name;
        // The shell goes before window_ is replaced at the top of the next row and before build()
        // makes another.
        shell_.reset();
    }
}

// Once the engines are made, what they hold decides, not the record read
// at the start (an engine switched on or off since).
TEST_F(ShellTest, ABackgroundStartFollowsTheEnginesOnceTheyAreMade) {
    // In the first two rows the engines contradict the record and win; in the last two there are
    // none and the record decides. Each row is a background start with a tray icon, so only
    // automatic mode can make the difference.
    struct Row {
        const char* name;
        bool record_on;
        std::optional<bool> engines_on;
        bool shown;
    } rows[] = {
        {"engines on, record off", false, true, false},
        {"engines off, record on", true, false, true},
        {"no engines, record on", true, std::nullopt, false},
        {"no engines, record off", false, std::nullopt, true},
    };
    for (const Row& r : rows) {
        window_ = FakeWindow{};
        toolkit::QUENZA_DEMARRE = false;
        tray_->icon = true;
        enterprise_->config = {};
        enterprise_->config.auto_.actif = r.record_on;
        enterprise_->moteurs = r.engines_on;
        build(true);
        window_.fire(0);
        EXPECT_EQ(window_.visible, r.shown) << r.name;
        shell_.reset();
    }
    enterprise_->moteurs.reset();
}

// Holds every recovery at its start until released.
class HeldRecovery {
public:
    HeldRecovery() {
        // The hook runs on the thread doing the recovery, reports that it got there, then blocks.
        // released_ is never set back, so recoveries after release() pass straight through. It
        // captures `this`, so it must be removed before the object goes.
        operations::_set_attente_recuperation([this] {
            std::unique_lock<std::mutex> lock(m_);
            held_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return released_; });
        });
    }
    // Release comes first, as a thread still blocked would be waiting on a condition variable
    // about to be destroyed. As a local of the test, this object goes when the test body ends,
    // even after a failed ASSERT, and so before the fixture waits for its workers.
    ~HeldRecovery() {
        release();
        operations::_set_attente_recuperation({});
    }
    // False after 20 seconds, instead of hanging, when no recovery starts. held_ stays true, so a
    // call made after the recovery got there returns at once.
    bool wait_held() {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool held_ = false;
    bool released_ = false;
};

// An undo window that only records what it is asked to show.
class SilentUndoWindow final : public operations::AnnulationUi {
public:
    // Keeps only the title: the test needs no more than whether an alert was asked for.
    void alerte(const std::string& titre, const std::string&, const std::string&, const std::string&,
                std::function<void()>) override {
        alerts.push_back(titre);
    }
    void desactiver_stop() override {}
    void effacer_eta() override {}
    void verifier_etat_undo() override {}
    void rafraichir_apres_annulation() override {}
    std::vector<std::string> alerts;
};

// A move cut off after its rename, its "committed" line lost: the source is
// gone, the sorted file is at its destination with the recorded content.
struct CutOffMove {
    fs::path source, destination;
};
// Lays down the disk state and the journal line of such a move. LOCALAPPDATA must already point at
// the temporary directory, as the fixture arranges, because the journal is written below it. The
// source folder is created, the source file never is.
CutOffMove write_cut_off_move(const TempDir& dir) {
    CutOffMove m{dir.path() / "src" / "a.jpg", dir.path() / "dest" / "2024" / "a.jpg"};
    fs::create_directories(m.source.parent_path());
    fs::create_directories(m.destination.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before they are hashed below. There are 19 of them, the `size` recorded in the entry.
    std::ofstream(m.destination) << "jpeg bytes of a.jpg";
    std::error_code ec;
    const std::optional<std::string> hash = sorting::_calculer_hash_fichier(m.destination, {}, ec);
    EXPECT_TRUE(hash);
    // mtime_ns is 1, unlike the time of the file just written, and the recovery is still expected
    // to prove the move complete: the hash and the size have to be enough.
    const Json e = {{"id", "1"},
                    {"type", "deplacement"},
                    {"operation_id", "op1"},
                    {"operation_input_count", 1},
                    {"operation_source_root", m.source.parent_path().string()},
                    {"operation_destination_root", (dir.path() / "dest").string()},
                    {"source", m.source.string()},
                    {"destination", m.destination.string()},
                    {"hash", hash.value_or("")},
                    {"size", 19},
                    {"mtime_ns", 1},
                    {"timestamp", "2024-01-01T00:00:00"}};
    // A "pending" line with no "committed" line after it is what makes the move look cut off.
    EXPECT_TRUE(operations::_append_undo_journal(e, "pending"));
    return m;
}

// Plays the UI thread while a worker runs: drains the queue, then sleeps a millisecond, at most
// 20000 times, so it gives up after 20 seconds or more. When ready() already holds, the queue is
// not touched. The last ready() call takes in the work of the final pass.
bool pump_until(ApplicationShell& app, const std::function<bool()>& ready) {
    for (int i = 0; i < 20000 && !ready(); ++i) {
        app.ui_queue()._traiter_file_ui();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ready();
}

TEST_F(ShellTest, TheWindowShowsBeforeTheRecoveryOfAnInterruptedSortEndsAndNothingElseStartsMeanwhile) {
    const CutOffMove m = write_cut_off_move(dir_);
    const fs::path journal = dir_ / "QUENZA" / "undo_journal.jsonl";
    // Installed before the window timers fire, since fire(0) starts the recovery. The thread then
    // stops at the hook and the state in between can be checked for as long as the test needs.
    HeldRecovery hold;
    ApplicationShell& app = build();
    int after_recovery = 0;
    // Registered while the recovery is still to come, so the step is held back: the count stays 0
    // until the recovery ends.
    app.apres_recuperation([&] { ++after_recovery; });
    // Nothing read before the window: construction leaves the journal.
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_FALSE(app.recuperation_terminee());

    window_.fire(0);
    ASSERT_TRUE(hold.wait_held());
    EXPECT_TRUE(window_.visible);
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_EQ(after_recovery, 0);
    // The recovery holds the place of the running operation: a sort, a
    // simulation or an undo asked for now starts nothing.
    EXPECT_TRUE(app.operation_en_cours());
    EXPECT_EQ(builder_->locks, 1);
    bool worker_ran = false;
    // Refused: the call returns false and the worker body, checked again at the end through
    // worker_ran, never runs.
    EXPECT_FALSE(app.operation_state()._lancer_tri_thread(std::make_shared<const sorting::OperationConfig>(),
                                                           [&](std::shared_ptr<operations::OperationRun>) { worker_ran = true; }));
    SilentUndoWindow undo_window;
    // Works on the same operation state as the recovery, so it finds the place taken. It is
    // expected to show no alert and to leave the sorted file where it is.
    operations::AnnulationDernierTri undo(app.operation_state(), *builder_, undo_window);
    undo._annuler_dernier_tri();
    EXPECT_TRUE(undo_window.alerts.empty());
    EXPECT_TRUE(app.operation_en_cours());
    EXPECT_TRUE(fs::exists(m.destination));
    // Closing asks first, as during any operation.
    window_.close_handler();
    EXPECT_FALSE(window_.destroyed);
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0]->titre, texts::ui_texte(texts::FR, "close_running_title"));

    hold.release();
    // The end of the recovery is taken in by pumping the UI queue, which nothing else does in this
    // test.
    ASSERT_TRUE(pump_until(app, [&] { return app.recuperation_terminee(); }));
    EXPECT_FALSE(worker_ran);
    EXPECT_EQ(after_recovery, 1);
    EXPECT_FALSE(app.operation_en_cours());
    // Matches the single lock counted while the recovery was held, so the buttons are usable
    // again.
    EXPECT_EQ(builder_->unlocks, 1);
    // The same settlement as on the UI thread: the move is proved complete,
    // the journal is gone, the sort is recorded as pending.
    EXPECT_TRUE(app.recuperation_demarrage().journal_existait);
    EXPECT_FALSE(fs::exists(journal));
    // The two statuses speak of different things: the move itself is "committed", proved by the
    // file at its destination, while the summary of the sort is "pending".
    const std::vector<Json> details = operations::_charger_details_undo();
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].value("status", ""), "committed");
    EXPECT_EQ(details[0].value("destination", ""), m.destination.string());
    const std::vector<Json> history = operations::_charger_historique_resume();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].value("status", ""), "pending");
    // Later steps run at once; the recovery ran once.
    app.apres_recuperation([&] { ++after_recovery; });
    EXPECT_EQ(after_recovery, 2);
    EXPECT_EQ(app.operation_state().workers_vivants(), 0u);
}

TEST_F(ShellTest, TheRecoveryStartsOnlyOnceTheWindowIsShownAndAlsoInABackgroundStart) {
    fs::create_directories(dir_ / "QUENZA");
    // An empty journal is enough: its presence alone makes journal_existait true, and the recovery
    // removes it.
    dir_.write("QUENZA/undo_journal.jsonl", "");
    tray_->icon = true;
    enterprise_->config.auto_perso.actif = true;
    ApplicationShell& app = build(true);
    EXPECT_TRUE(fs::exists(dir_ / "QUENZA" / "undo_journal.jsonl"));
    window_.fire(0);
    // The background start keeps the window hidden, yet the same fire(0) gets the recovery going.
    EXPECT_FALSE(window_.visible);
    ASSERT_TRUE(pump_until(app, [&] { return app.recuperation_terminee(); }));
    EXPECT_FALSE(fs::exists(dir_ / "QUENZA" / "undo_journal.jsonl"));
    EXPECT_TRUE(app.recuperation_demarrage().journal_existait);
    // The warning is the builder's (its text depends on what is left to
    // undo); the shell shows none of its own.
    EXPECT_TRUE(alerts_->shown.empty());
}

TEST_F(ShellTest, WithoutAThreadTheRecoveryStillSettlesTheJournalBeforeAnythingStarts) {
    fs::create_directories(dir_ / "QUENZA");
    dir_.write("QUENZA/undo_journal.jsonl", "");
    ApplicationShell& app = build();
    // A default-constructed std::thread is not joinable, which stands here for a thread that could
    // not be started. The recovery then runs inside fire(0) itself, so the checks below follow
    // without pumping the queue.
    app.operation_state().set_thread_starter([](std::function<void()>) { return std::thread(); });
    bool after = false;
    app.apres_recuperation([&] { after = true; });
    window_.fire(0);
    EXPECT_TRUE(app.recuperation_terminee());
    EXPECT_TRUE(after);
    EXPECT_FALSE(fs::exists(dir_ / "QUENZA" / "undo_journal.jsonl"));
    EXPECT_FALSE(app.operation_en_cours());
}

TEST_F(ShellTest, TheRecoveryWarningBringsTheWindowUpAndShowsTheGivenText) {
    ApplicationShell& app = build();
    EXPECT_FALSE(app.recuperation_demarrage().journal_existait);
    // Called directly, with no journal on disk: the text is shown as given, whether or not a
    // recovery took place. The window, hidden since build(), must come up with it.
    app._afficher_alerte_recovery_demarrage("Operation interrupted", "Nothing to put back.");
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0]->titre, "Operation interrupted");
    EXPECT_EQ(alerts_->shown[0]->kind, "warning");
    // No action button: this alert only informs.
    EXPECT_TRUE(alerts_->shown[0]->action_text.empty());
    EXPECT_TRUE(window_.visible);
}

TEST_F(ShellTest, ClosingWithNoOperationSavesTheProfileAndDestroysTheWindow) {
    ApplicationShell& app = build();
    // The blanks around the values are there to be trimmed: " Anne " is written as "Anne", and the
    // address loses its trailing space.
    builder_->entries = LocalProfile{" Anne ", "Durand", "anne@exemple.fr "};
    window_.close_handler();
    EXPECT_TRUE(window_.destroyed);
    EXPECT_FALSE(window_.visible);
    EXPECT_TRUE(app.fermeture_en_cours());
    // The queue must not be pumped again once the window is destroyed.
    EXPECT_FALSE(app.ui_queue().pump_armed());
    EXPECT_TRUE(alerts_->shown.empty());
    EXPECT_EQ(test::read_file(dir_ / "QUENZA" / "profile.json"),
              "{\n  \"first_name\": \"Anne\",\n  \"last_name\": \"Durand\",\n  \"email\": \"anne@exemple.fr\"\n}");
    // Start-up completion after the close does nothing.
    window_.fire(0);
    // The fake window keeps its timers after destroy(), so the completion really was called here
    // and had to notice the close by itself.
    EXPECT_FALSE(window_.visible);
}

TEST_F(ShellTest, ClosingBeforeTheSettingsPageExistsSavesNothing) {
    build();
    // With no entries to read, a save could only replace a stored profile with blanks.
    window_.close_handler();
    EXPECT_TRUE(window_.destroyed);
    EXPECT_FALSE(fs::exists(dir_ / "QUENZA" / "profile.json"));
}

TEST_F(ShellTest, AFailedProfileSaveNeverBlocksTheClose) {
    build();
    builder_->entries = LocalProfile{"Anne", "", ""};
    // Blocks the save: a directory with something in it takes the name made of profile.json, the
    // process id and .tmp, so no file can be written there.
    fs::create_directories(dir_ / "QUENZA" / ("profile.json." + std::to_string(::getpid()) + ".tmp") / "x");
    window_.close_handler();
    EXPECT_TRUE(window_.destroyed);
}

TEST_F(ShellTest, HidingToTheTrayStopsNothingAndSavesNothing) {
    ApplicationShell& app = build();
    builder_->entries = LocalProfile{"Anne", "", ""};
    start_operation();
    // The tray's answer comes before the other checks, so neither the running operation nor the
    // profile entries play a part in this close.
    tray_->hides = true;
    window_.close_handler();
    EXPECT_FALSE(window_.destroyed);
    EXPECT_TRUE(alerts_->shown.empty());
    EXPECT_FALSE(app.fermeture_en_cours());
    EXPECT_TRUE(app.operation_en_cours());
    EXPECT_FALSE(fs::exists(dir_ / "QUENZA" / "profile.json"));
    app.operation_state()._arreter_operation();
}

TEST_F(ShellTest, DuringAnOperationOneConfirmationAndQuitAnywayStopsTheWorker) {
    ApplicationShell& app = build();
    start_operation();
    window_.close_handler();
    window_.close_handler();
    EXPECT_FALSE(window_.destroyed);
    ASSERT_EQ(alerts_->shown.size(), 1u) << "the second click raises the open dialog";
    EXPECT_EQ(alerts_->shown[0]->lifts, 1);
    EXPECT_EQ(alerts_->shown[0]->titre, "Opération en cours");
    EXPECT_EQ(alerts_->shown[0]->action_text, "Quitter quand même");

    // A paused worker must be released to meet the stop.
    app.operation_state()._basculer_pause_operation();
    ASSERT_TRUE(app.operation_state().en_pause());
    alerts_->press_action(0);
    EXPECT_TRUE(window_.destroyed);
    // Bounded, so that a worker left in its pause shows as a failure instead of hanging the test.
    // worker_saw_stop_ is read only after this, as the worker sets it on its way out.
    EXPECT_TRUE(app.attendre_fin_operation(std::chrono::seconds(30)));
    EXPECT_TRUE(worker_saw_stop_);
    EXPECT_EQ(app.operation_state().workers_vivants(), 0u);
}

TEST_F(ShellTest, ADismissedConfirmationLetsTheOperationGoOn) {
    ApplicationShell& app = build();
    start_operation();
    window_.close_handler();
    ASSERT_EQ(alerts_->shown.size(), 1u);
    alerts_->shown[0]->open = false;  // OK or Escape
    EXPECT_TRUE(app.operation_en_cours());
    EXPECT_FALSE(window_.destroyed);
    // The earlier alert now answers that it no longer exists, so a new one is made instead of
    // raising the old one.
    window_.close_handler();
    EXPECT_EQ(alerts_->shown.size(), 2u) << "a later close opens a new dialog";
    app.operation_state()._arreter_operation();
}

TEST_F(ShellTest, QuitAnywayAfterTheOperationEndedStillCloses) {
    ApplicationShell& app = build();
    start_operation();
    window_.close_handler();
    ASSERT_EQ(alerts_->shown.size(), 1u);
    app.operation_state()._arreter_operation();
    ASSERT_TRUE(app.attendre_fin_operation(std::chrono::seconds(30)));
    // The wait covers the thread; this puts the operation state back at rest. The dialog still
    // open is now about an operation that is over, and its button must quit all the same.
    app.operation_state()._retour_repos();
    alerts_->press_action(0);
    EXPECT_TRUE(window_.destroyed);
}

TEST_F(ShellTest, UnsavedPlanRulesAreAskedAboutOnceAndOnlyQuitAnywayCloses) {
    ApplicationShell& app = build();
    // No operation runs in this test, so the plan is the only reason to ask.
    plan_->unsaved = true;
    window_.close_handler();
    window_.close_handler();
    EXPECT_FALSE(window_.destroyed);
    ASSERT_EQ(alerts_->shown.size(), 1u) << "the second click raises the open dialog";
    EXPECT_EQ(alerts_->shown[0]->lifts, 1);
    EXPECT_EQ(alerts_->shown[0]->titre, "Modifications non enregistrées");
    EXPECT_EQ(alerts_->shown[0]->message, texts::texte(texts::FR, "close_plan_unsaved"));
    EXPECT_EQ(alerts_->shown[0]->action_text, "Quitter quand même");

    alerts_->shown[0]->open = false;  // OK or Escape
    EXPECT_FALSE(window_.destroyed);
    EXPECT_FALSE(app.fermeture_en_cours());
    window_.close_handler();
    ASSERT_EQ(alerts_->shown.size(), 2u) << "a later close asks again";
    // Index 1 is the second question. Dismissing the first one left the window as it was, and only
    // this button closes it.
    alerts_->press_action(1);
    EXPECT_TRUE(window_.destroyed);
}

TEST_F(ShellTest, AnEditThatCannotBeReadIsAskedAboutToo) {
    build();
    // modifications_non_enregistrees() now throws. The close handler has to treat that as unsaved
    // work: the exception must not get out, and the window must not close.
    plan_->fails = true;
    window_.close_handler();
    EXPECT_FALSE(window_.destroyed);
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0]->titre, "Modifications non enregistrées");
}

TEST_F(ShellTest, HidingToTheTrayKeepsThePlanEditWithoutAQuestion) {
    ApplicationShell& app = build();
    plan_->unsaved = true;
    // A hidden program still holds the edit in memory, so there is nothing to lose and nothing to
    // ask.
    tray_->hides = true;
    window_.close_handler();
    EXPECT_TRUE(alerts_->shown.empty());
    EXPECT_FALSE(window_.destroyed);
    EXPECT_FALSE(app.fermeture_en_cours());
}

TEST_F(ShellTest, AnOperationStartedWhileThePlanQuestionIsOpenIsStillAskedAbout) {
    ApplicationShell& app = build();
    plan_->unsaved = true;
    window_.close_handler();
    ASSERT_EQ(alerts_->shown.size(), 1u);
    // An automatic sort starts meanwhile: quitting without the plan must
    // not cut it off unasked.
    start_operation();
    // The button of the plan question leads back through the check for a running operation instead
    // of destroying the window at once, and a second question, shown[1], follows.
    alerts_->press_action(0);
    EXPECT_FALSE(window_.destroyed);
    ASSERT_EQ(alerts_->shown.size(), 2u);
    EXPECT_EQ(alerts_->shown[1]->titre, "Opération en cours");
    EXPECT_TRUE(app.operation_en_cours());

    // Dismissed: the plan question is asked again at the next close.
    alerts_->shown[1]->open = false;
    // Ends the operation and puts its state at rest, so that the unsaved plan is again the only
    // thing to ask about at the next close.
    app.operation_state()._arreter_operation();
    ASSERT_TRUE(app.attendre_fin_operation(std::chrono::seconds(30)));
    app.operation_state()._retour_repos();
    window_.close_handler();
    ASSERT_EQ(alerts_->shown.size(), 3u);
    EXPECT_EQ(alerts_->shown[2]->titre, "Modifications non enregistrées");
    // The same button as in shown[0], this time with nothing running, so it closes.
    alerts_->press_action(2);
    EXPECT_TRUE(window_.destroyed);
}

TEST_F(ShellTest, TheSaveButtonTellsAFailedSave) {
    ApplicationShell& app = build();
    builder_->entries = LocalProfile{"Anne", "Durand", ""};
    // A save that works shows no alert and puts the name on display, first and last name on two
    // lines.
    app._enregistrer_profil();
    EXPECT_TRUE(alerts_->shown.empty());
    EXPECT_EQ(builder_->shown_name, "Anne\nDurand");

    // The disk refuses the bytes.
    sorting::ScopedDurableWriteFault fault([](sorting::DurableWriteStep step, const fs::path&) {
        // Only the Write step fails; the other steps get an empty error code, which means no
        // error. The fault stays in force until `fault` goes at the end of the test.
        return step == sorting::DurableWriteStep::Write ? std::make_error_code(std::errc::no_space_on_device)
                                                        : std::error_code{};
    });
    builder_->entries = LocalProfile{"Léa", "", ""};
    app._enregistrer_profil();
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0]->kind, "error");
    // The name on display follows the entries even though the file could not be written. With no
    // last name there is no line break after "Léa".
    EXPECT_EQ(builder_->shown_name, "Léa");
}

TEST_F(ShellTest, AShowFromALaterStartBringsTheWindowForward) {
    build();
    window_.withdraw();
    shell_->_tray_ouvrir();
    EXPECT_TRUE(window_.visible);
    // Raised as well as shown: a window that is visible behind others could go unnoticed.
    EXPECT_EQ(window_.lifts, 1);
}

// Damaged data files: told once, in one alert over the window once it is
// up, and never written over.
class ShellDamagedFiles : public ShellTest {
protected:
    // The list of damaged files outlives a single shell, so it is emptied before and after each
    // test.
    ShellDamagedFiles() { operations::forget_damaged_data_files(); }
    ~ShellDamagedFiles() override { operations::forget_damaged_data_files(); }

    // Finds the renamed copy of a file by its prefix, as what follows ".endommage-" varies. rfind
    // with position 0 is a starts-with check. An empty path means that nothing was set aside; with
    // several copies, the one returned depends on the order of the directory listing.
    fs::path aside_of(const std::string& name) {
        for (const auto& e : fs::directory_iterator(dir_ / "QUENZA")) {
            if (e.path().filename().string().rfind(name + ".endommage-", 0) == 0) return e.path();
        }
        return {};
    }
};

TEST_F(ShellDamagedFiles, ADamagedProfileIsToldOnceTheWindowIsUpAndKeptThroughTheNextSave) {
    // Cut off after the first field, so it can't be parsed. build() already reads it, moves it
    // aside and leaves the profile empty.
    dir_.write("QUENZA/profile.json", "{\"first_name\": \"Anne\",");
    ApplicationShell& app = build();
    EXPECT_EQ(app.profile, LocalProfile{});
    const fs::path aside = aside_of("profile.json");
    ASSERT_FALSE(aside.empty());
    window_.fire(0);
    EXPECT_TRUE(alerts_->shown.empty()) << "not before the window is up";
    window_.fire(ApplicationShell::ALERTE_FICHIERS_MS);
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0]->titre, texts::texte(texts::FR, "data_damaged_title"));
    EXPECT_EQ(alerts_->shown[0]->message,
              format_text(texts::texte(texts::FR, "data_damaged_profile"), {{"fichier", aside.string()}}));
    EXPECT_EQ(alerts_->shown[0]->kind, "warning");
    app._avertir_fichiers_endommages();
    EXPECT_EQ(alerts_->shown.size(), 1u) << "told once";

    // The close writes a new profile.json. The copy set aside must keep its bytes, and the new
    // file must hold what was entered since.
    builder_->entries = LocalProfile{"Léa", "", ""};
    window_.close_handler();
    EXPECT_EQ(test::read_file(aside), "{\"first_name\": \"Anne\",");
    LocalProfile reread;
    _charger_profil_local(dir_ / "QUENZA" / "profile.json", reread);
    EXPECT_EQ(reread.first_name, "Léa");
}

TEST_F(ShellDamagedFiles, AProfileThatCannotBeSetAsideIsNeverWrittenOver) {
    // Makes profile.json a directory with a file in it, which can't be read as a profile.
    dir_.write("QUENZA/profile.json/keep.txt", "kept");
    ApplicationShell& app = build();
    window_.fire(0);
    window_.fire(ApplicationShell::ALERTE_FICHIERS_MS);
    ASSERT_EQ(alerts_->shown.size(), 1u);
    // The wording for a file left in place names the original path, as there is no copy to point
    // to.
    EXPECT_EQ(alerts_->shown[0]->message,
              format_text(texts::texte(texts::FR, "data_damaged_profile_kept"),
                          {{"fichier", (dir_ / "QUENZA" / "profile.json").string()}}));
    builder_->entries = LocalProfile{"Léa", "", ""};
    // The refusal shows in the return value, and the content below stays as it was.
    EXPECT_FALSE(app._sauvegarder_profil_local());
    EXPECT_EQ(test::read_file(dir_ / "QUENZA" / "profile.json" / "keep.txt"), "kept");
}

TEST_F(ShellDamagedFiles, OneFoundLaterByAWorkerIsToldThroughTheQueue) {
    ApplicationShell& app = build();
    window_.fire(0);
    // Uses up the start-up alert with nothing to tell, so what appears later can only have come
    // through the queue.
    window_.fire(ApplicationShell::ALERTE_FICHIERS_MS);
    EXPECT_TRUE(alerts_->shown.empty());
    dir_.write("QUENZA/undo_history.json", "[{\"operation_id\": ");
    // Reads the truncated history away from the UI thread. The join comes before the checks, so
    // that the file has been set aside by the time it is looked for.
    std::thread worker([] { (void)operations::_charger_historique_resume(); });
    worker.join();
    const fs::path aside = aside_of("undo_history.json");
    ASSERT_FALSE(aside.empty());
    EXPECT_TRUE(alerts_->shown.empty()) << "no widget from the worker";
    app.ui_queue()._traiter_file_ui();
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0]->message,
              format_text(texts::texte(texts::FR, "data_damaged_history"), {{"fichier", aside.string()}}));
}

TEST_F(ShellDamagedFiles, ABackgroundStartTellsThemWhenTheWindowIsFirstOpened) {
    // Valid JSON, but an array instead of an object with the profile's fields, which counts as
    // damaged too.
    dir_.write("QUENZA/profile.json", "[]");
    enterprise_->config.auto_.actif = true;
    tray_->icon = true;
    build(/*arriere_plan=*/true);
    window_.fire(0);
    // Firing the alert delay shows nothing while the window is hidden. The notice is kept for
    // _tray_ouvrir(), which shows it at once, without another timer.
    window_.fire(ApplicationShell::ALERTE_FICHIERS_MS);
    EXPECT_TRUE(alerts_->shown.empty());
    shell_->_tray_ouvrir();
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0]->message, format_text(texts::texte(texts::FR, "data_damaged_profile"),
                                                      {{"fichier", aside_of("profile.json").string()}}));
}

TEST(DamagedFilesAlert, EachFileIsAParagraphInTheWordsOfItsKindInEveryLanguage) {
    // An empty last field means that nothing was moved aside: the text then uses a "_kept" wording
    // and names the original path, as for the mascot file and the left temporaries. The two others
    // name the copy.
    const std::vector<operations::DamagedDataFile> files = {
        {operations::DataFileKind::History, "/d/undo_history.json", "/d/undo_history.json.endommage-20250101-101010"},
        {operations::DataFileKind::Mascot, "/d/mascotte.json", {}},
        {operations::DataFileKind::UndoRecord, "/d/undo_details.json", "/d/undo_details.json.endommage-20250101-101011"},
        {operations::DataFileKind::LeftTemporaries, "/dest/Documents/2015/06_Juin", {}},
    };
    for (const texts::Language lang : {texts::FR, texts::EN, texts::ES, texts::IT, texts::PT}) {
        SCOPED_TRACE(lang.str());
        const AlerteFichiersEndommages a = texte_alerte_fichiers_endommages(lang, files);
        EXPECT_EQ(a.titre, texts::texte(lang, "data_damaged_title"));
        // Paragraphs follow the order of `files`, with a blank line between them and none at
        // either end.
        EXPECT_EQ(a.message,
                  format_text(texts::texte(lang, "data_damaged_history"),
                              {{"fichier", "/d/undo_history.json.endommage-20250101-101010"}}) +
                      "\n\n" +
                      format_text(texts::texte(lang, "data_damaged_mascot_kept"), {{"fichier", "/d/mascotte.json"}}) +
                      "\n\n" +
                      format_text(texts::texte(lang, "data_damaged_undo_record"),
                                  {{"fichier", "/d/undo_details.json.endommage-20250101-101011"}}) +
                      "\n\n" +
                      format_text(texts::texte(lang, "data_left_temporaries_kept"),
                                  {{"fichier", "/dest/Documents/2015/06_Juin"}}));
        EXPECT_EQ(a.message.find('{'), std::string::npos) << "every placeholder filled";
    }
    EXPECT_EQ(texts::missing_texts(), (std::set<std::pair<std::string, std::string>>{}));
}

// A record of the last sort of which nothing can be read offers no Undo, and
// its notice says what was kept and what the user can do instead; one that
// still describes a file to put back keeps speaking of Undo.
TEST(DamagedFilesAlert, AnUndoRecordOfWhichNothingReadsNeverPromisesUndo) {
    struct Row {
        const char* name;
        std::string content;
        bool undo_offered;
    };
    // A finished move, which can be undone. The rows below are built from it or hold no entry at
    // all.
    Json entry = {{"id", "e1"},           {"operation_id", "op1"}, {"source", "/s/a.jpg"},
                  {"destination", "/d/a.jpg"}, {"hash", "ab"},      {"size", 3},
                  {"status", "committed"}};
    // Takes off the closing bracket and the blanks before it, so that more text can follow the
    // first entry as if the array went on.
    std::string half = dump_json(Json::array({entry}));
    half.resize(half.rfind(']'));
    while (!half.empty() && (half.back() == '\n' || half.back() == ' ')) half.pop_back();
    const std::vector<Row> rows = {
        {"not JSON", "{", false},
        {"empty", "", false},
        {"only undone entries readable",
         [&] {
             // Cut in the same way as `half`, but with the entry marked undone: it can be read,
             // yet there is nothing left to put back, so no Undo is offered.
             Json undone = entry;
             undone["status"] = "undone";
             std::string t = dump_json(Json::array({undone}));
             t.resize(t.rfind(']'));
             while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
             // The second entry has a key with no value. That breaks the file as a whole while the
             // first entry can still be read.
             return t + ",\n  {\n    \"id\": \n  }\n]";
         }(),
         false},
        {"one entry still readable", half + ",\n  {\n    \"id\": \n  }\n]", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A data directory and an empty list for each row, so that the record of one row can't
        // answer for the next.
        TempDir data;
        test::ScopedEnv env("LOCALAPPDATA", data.path().string());
        operations::forget_damaged_data_files();
        fs::create_directories(quenza::UNDO_DETAILS_FILE().parent_path());
        // Binary keeps the bytes exactly as the row gives them, and the temporary stream closes
        // the file before it is read on the next line.
        std::ofstream(quenza::UNDO_DETAILS_FILE(), std::ios::binary) << r.content;
        // This call also does the reading that notices the damage, so it has to come before the
        // list is taken.
        EXPECT_EQ(pages::bouton_undo_actif_enregistre(false), r.undo_offered);
        const std::vector<operations::DamagedDataFile> told = operations::take_damaged_data_files();
        ASSERT_EQ(told.size(), 1u);
        // The flag carries the same verdict to the alert: true exactly where the button is off.
        EXPECT_EQ(told[0].nothing_to_undo, !r.undo_offered);
        ASSERT_FALSE(told[0].moved_aside.empty());
        for (const texts::Language lang : {texts::FR, texts::EN, texts::ES, texts::IT, texts::PT}) {
            const AlerteFichiersEndommages a = texte_alerte_fichiers_endommages(lang, told);
            // Only the last row still has an entry to put back, so only it gets the wording that
            // speaks of Undo.
            const char* key = r.undo_offered ? "data_damaged_undo_record" : "data_damaged_undo_record_unreadable";
            EXPECT_EQ(a.message, format_text(texts::texte(lang, key), {{"fichier", told[0].moved_aside.string()}}))
                << lang.str();
        }
        operations::forget_damaged_data_files();
    }
    EXPECT_EQ(texts::missing_texts(), (std::set<std::pair<std::string, std::string>>{}));
}

}  // namespace
}  // namespace quenza::app
