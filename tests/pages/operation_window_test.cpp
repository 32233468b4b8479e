/*
 * Drives whole operations, simulated and real, through a window made of real widgets, and checks
 * what the user would see afterwards. A launch goes through scripted checks, then a worker thread
 * runs behind a gate while the test presses Pause or Stop. The worker reports back through the UI
 * queue, which the test thread must pump before the end of a run shows in the widgets. Expected
 * counts come from five small source files, two of them identical. History and reports are read
 * back from temporary folders, so the tests also cover what is left on disk.
 */
#include "pages/operation_window.h"
#include "pages/operation_launch.h"

#include "operations/event_flag.h"
#include "operations/journalled_transfer.h"
#include "operations/progress.h"
#include "operations/simulation_worker.h"
#include "operations/sort_worker.h"
#include "operations/ui_queue.h"
#include "operations/undo_store.h"
#include "sorting/date_reader.h"
#include "support/temp_dir.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/progressbar.h"

#include <QApplication>
#include <QPixmap>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quenza;
using namespace quenza::pages;
using namespace quenza::toolkit;
namespace ops = quenza::operations;
namespace fs = std::filesystem;

// The second pass picks up events that handlers of the first pass may have queued.
void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The application object as its windows see it.
class RootApp : public KitToplevel, public notices::ApplicationFenetres {
public:
    using KitToplevel::KitToplevel;
    look::Palette _palette() const override { return look::palette_de_repli(); }
    // The assertions compare exact French wording, so the language is fixed.
    texts::Language lang() const override { return texts::FR; }
    void _appliquer_icone_fenetre(W&) override {}
};

// The main window as the engine sees it: the action bar and a few guarded
// controls; the checks of a launch are scripted by the test.
class TestWindow : public FenetreOperation {
public:
    std::shared_ptr<W> fenetre_principale() const override { return root; }
    ActionsResultats actions_resultats() const override { return actions; }

    bool _valider_dossiers() {
        // Counted even when the answer is a refusal, so a test can tell a check that said no from
        // one that was not reached.
        ++validations_dossiers;
        return dossiers_ok;
    }
    bool _valider_filtres() { return filtres_ok; }
    bool _garde_tri_precedent() {
        ++gardes;
        return garde_ok;
    }
    void boite_noire_fin(const std::string& phase) override { phases.push_back(phase); }
    void telemetrie(const std::string& e, std::int64_t n) override { evenements.emplace_back(e, n); }
    void masc_signaler_probleme(const std::string& m, const std::optional<std::string>& f,
                                const std::vector<std::string>&) override {
        // Message and file are joined into one string, such as "disque plein | <path>"; without a
        // file the message stands alone.
        problemes.push_back(m + (f ? " | " + *f : ""));
    }
    void ouvrir_dossier_fichier(const fs::path& p) override { montres.push_back(p); }

    std::shared_ptr<RootApp> root;
    ActionsResultats actions;
    sorting::OperationConfig config;
    bool dossiers_ok = true, filtres_ok = true, garde_ok = true;
    int validations_dossiers = 0, gardes = 0;
    std::vector<std::string> phases, problemes;
    std::vector<std::pair<std::string, std::int64_t>> evenements;
    std::vector<fs::path> montres;
};

// Finds the open windows of one type. The registry holds weak pointers, so an entry may have
// expired; a window can also be destroyed while a test still holds a pointer to it, which is why
// winfo_exists() is asked as well.
template <class T>
std::vector<std::shared_ptr<T>> fenetres() {
    std::vector<std::shared_ptr<T>> out;
    for (auto& w : TOPLEVELS()) {
        if (auto a = std::dynamic_pointer_cast<T>(w.lock()); a && a->winfo_exists()) out.push_back(a);
    }
    return out;
}

// Dates a file at noon on 1 June, far enough from New Year that no time zone offset can move it
// into another year. The parts must form a valid date, since the result is dereferenced unchecked.
void set_mtime(const fs::path& p, int year) {
    const auto d = *SortDate::from_parts(year, 6, 1, 12, 0, 0);
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(
                               std::chrono::seconds(static_cast<std::int64_t>(d.timestamp())))));
}

// Builds a fresh window, operation state and file tree for each test. The test thread plays the UI
// thread: nothing a worker posts is handled until the test pumps the queue.
class OperationWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        sorting::init_date_reader();
        fs::create_directories(dst);
        // Five files with four distinct contents, which is where the 4 files and 1 duplicate
        // expected by the tests come from.
        put("a/photo.jpg", "JPEGDATA-A", 2019);
        put("b/photo_copie.jpg", "JPEGDATA-A", 2021);  // the newer copy is the duplicate
        put("docs/facture.pdf", "PDF-X", 2020);
        put("docs/notes.txt", "notes", 2020);
        put("musique/chanson.mp3", "ID3 chanson", 2018);

        win.root = W::make<RootApp>();
        win.root->geometry("900x600+0+0");
        bar = W::make<KitProgressBar>(win.root);
        pct = W::make<KitLabel>(win.root, Options{{"text", "0 %"}});
        status = W::make<KitLabel>(win.root, Options{{"text", ""}});
        // Pause and Stop are wired to the operation state, so tests press them with invoke()
        // instead of calling the state themselves.
        pause = W::make<KitButton>(win.root, Options{{"text", "|| Pause"}, {"state", "disabled"},
                                                     {"command", Callback([this] { state._basculer_pause_operation(); })}});
        stop = W::make<KitButton>(win.root, Options{{"text", "⏹ Stop"}, {"state", "disabled"},
                                                    {"command", Callback([this] { state._arreter_operation(); })}});
        lancer = W::make<KitButton>(win.root, Options{{"text", "Trier"}});
        gone = W::make<KitButton>(win.root, Options{{"text", "parti"}});
        frame = W::make<KitFrame>(win.root);
        after_gone = W::make<KitButton>(win.root, Options{{"text", "après"}});
        dest = W::make<KitButton>(win.root, Options{{"text", "Destination"}});
        dates_btn = W::make<KitButton>(win.root, Options{{"text", "Toutes les dates"}});
        // Destroyed here but still listed below, ahead of two live controls, so a loop that gave
        // up on a dead widget would leave after_gone in the wrong state.
        gone->destroy();

        auto& c = win.controles();
        // The flag marks the controls whose disabled text colour is set: lancer (true) is
        // recoloured and after_gone (false) is left as it was.
        c.controles = {{lancer, true}, {gone, true}, {frame, false}, {after_gone, false}};
        c.btn_dest = dest;
        c.source_choisie = [this] { return source_choisie; };
        c.btn_pause = pause;
        c.btn_stop = stop;
        c.boutons_categories_dates = {dates_btn};
        // The refresh that can throw sits between two that cannot, so the record shows whether the
        // one after it still ran.
        c.rafraichissements = {[this] { refresh_order.push_back("filtre"); },
                               [this] {
                                   refresh_order.push_back("dates");
                                   if (refresh_throws) throw std::runtime_error("panneau détruit");
                               },
                               [this] { refresh_order.push_back("undo"); }};
        win.barre() = BarreAction{bar, pct, status};

        win.config.lang = "FR";
        win.config.source = src.string();
        win.config.destination = dst.string();
        win.config.categories = sorting::SortConfig::defaults().categories;
        win.config.format_mois = "chiffre_nom";
        win.config.is_move = true;
        // Records the path instead of opening a viewer, and reports success to the caller.
        win.actions.ouvrir_fichier = [this](const fs::path& p) {
            ouverts.push_back(p);
            return Status::success();
        };
        win.actions.montrer_fichier = [](const fs::path&) {};
        win.actions.dossier_rapports = [this] { return data / "rapports"; };
        // A fixed clock makes the name of the exported report predictable.
        win.actions.maintenant = [] { return *SortDate::from_parts(2025, 1, 31, 14, 5, 9); };

        win.set_etat(&state);
        // The pause state is read when the handler runs, so an update is shown according to the
        // state at that moment.
        queue.set_progress_handler(
            [this](double r, const std::string& t) { ops::_mettre_a_jour_progression(win, state.en_pause(), r, t); });
    }

    void TearDown() override {
        // The gate opens first: a worker may still be waiting behind it, and the join below would
        // otherwise last until that wait timed out.
        gate.set();
        state.arreter_et_joindre();
        // Walks a copy of the registry, because destroying a window may change the registry during
        // the loop.
        for (auto& w : std::vector<std::weak_ptr<W>>(TOPLEVELS())) {
            if (auto s = w.lock(); s && s->winfo_exists()) s->destroy();
        }
        turn();
    }

    // The path is relative to the source folder; the year becomes the file's modification time.
    void put(const std::string& rel, const std::string& content, int year) { set_mtime(tmp.write("source/" + rel, content), year); }

    // The workers behind a gate, so the test presses Pause, Resume or Stop
    // while the run is known not to have reached its files yet.
    ops::OperationState::WorkerBody simulation() {
        return [this](std::shared_ptr<ops::OperationRun> run) {
            // The result of the wait is ignored: after 60 s the real worker goes ahead as if the
            // gate had opened.
            gate.wait_for(std::chrono::milliseconds(60000));
            ops::_worker_simulation(run, texts::Language(), win.fins());
        };
    }
    ops::OperationState::WorkerBody tri() {
        // The body captures the fixture, so it must not outlive it; TearDown joins the worker for
        // that reason.
        return [this](std::shared_ptr<ops::OperationRun> run) {
            gate.wait_for(std::chrono::milliseconds(60000));
            ops::_worker_tri(run, texts::Language(), win.fins());
        };
    }

    // A launch with the window's scripted checks and configuration, as the
    // organise page's buttons make one.
    bool demarrer(bool simulation, ops::OperationState::WorkerBody corps) {
        LancementOperation::Params p;
        p.etat = &state;
        p.garde_tri_precedent = [this](texts::Language) { return win._garde_tri_precedent(); };
        // The factory ignores its argument and returns the given body. The simulation flag and the
        // worker are therefore chosen separately, and the caller has to pass a matching pair, such
        // as true with simulation().
        p.corps = [corps](bool) { return corps; };
        DemandeOperation d;
        d.simulation = simulation;
        d.valider_dossiers = [this] { return win._valider_dossiers(); };
        d.valider_filtres = [this] { return win._valider_filtres(); };
        // Copies the configuration when the launch asks for it, so later edits to win.config do
        // not reach that copy.
        d.capturer = [this] { return std::make_shared<const sorting::OperationConfig>(win.config); };
        return LancementOperation(p).lancer(d);
    }

    // Pumps the UI queue until the operation has ended.
    void pump_until_idle() {
        // The end of an operation is itself posted to the queue, so sleeping alone would wait for
        // nothing. With at least 1 ms per round, 60000 rounds allow a minute or more before giving
        // up.
        for (int i = 0; i < 60000 && state.operation_en_cours(); ++i) {
            queue._traiter_file_ui();
            turn();
            if (state.operation_en_cours()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more pass, for whatever the last handlers posted while ending the operation.
        queue._traiter_file_ui();
        turn();
        // A fatal assertion in a helper returns only from the helper; the calling test carries on
        // with its own checks.
        ASSERT_FALSE(state.operation_en_cours());
    }

    // Reads any widget option as text: the label by default, or for instance "state".
    std::string txt(const std::shared_ptr<W>& w, const char* k = "text") { return w->cget(k).to_text(); }

    // Members are built in the order they are declared, and several depend on it: data comes from
    // data_dir, env from data, and src and dst from tmp.
    test::TempDir tmp;
    test::TempDir data_dir;
    fs::path data = data_dir.path();
    // Points LOCALAPPDATA at the temporary folder before the window and state are built. The tests
    // rely on a history that starts empty.
    test::ScopedEnv env{"LOCALAPPDATA", data.string()};
    fs::path src = tmp / "source";
    fs::path dst = tmp / "destination";
    TestWindow win;
    ops::UiQueue queue;
    // Built from win and the queue's poster, so it is declared after both and destroyed before
    // them.
    ops::OperationState state{win, queue.poster()};
    // Starts closed; a test that launches a second gated run has to clear it again first.
    ops::EventFlag gate{false};
    std::shared_ptr<KitProgressBar> bar;
    std::shared_ptr<KitLabel> pct, status;
    std::shared_ptr<KitButton> pause, stop, lancer, gone, after_gone, dest, dates_btn;
    std::shared_ptr<KitFrame> frame;
    bool source_choisie = false;
    bool refresh_throws = false;
    std::vector<std::string> refresh_order;
    std::vector<fs::path> ouverts;
};

// Three runs share one window and one state, so the test also shows that the end of each leaves
// everything ready for the next launch.
TEST_F(OperationWindowTest, SimulationThenSortThroughTheWindowsOwnHandlers) {
    // --- a simulation, paused and resumed on the way
    demarrer(true, simulation());
    EXPECT_EQ(txt(lancer, "state"), "disabled");
    EXPECT_EQ(lancer->cget("text_color_disabled"), (Value(List{"#667085", "#D1D9E6"})));
    EXPECT_EQ(txt(after_gone, "state"), "disabled");  // a destroyed control does not stop the loop
    EXPECT_EQ(txt(dest, "state"), "disabled");
    EXPECT_EQ(txt(dates_btn, "state"), "disabled");
    EXPECT_EQ(txt(pause, "state"), "normal");
    EXPECT_EQ(txt(stop, "state"), "normal");
    EXPECT_EQ(bar->cget("progress_color"), (Value(List{"#93C5FD", "#7DB5F8"})));
    // The worker is still behind the gate, so toggling the pause cannot race with the end of the
    // run.
    pause->invoke();
    EXPECT_EQ(txt(pause), "▶ Reprendre");
    EXPECT_TRUE(state.en_pause());
    pause->invoke();
    EXPECT_EQ(txt(pause), "|| Pause");
    EXPECT_FALSE(state.en_pause());
    gate.set();
    pump_until_idle();

    // Until the next operation, the line says what this one did: the five
    // files analysed, the duplicate among them.
    EXPECT_EQ(txt(status), "🔍 Simulation terminée — fichiers analysés : 5, dont 1 doublon(s)");
    EXPECT_EQ(txt(pct), "100 %");
    EXPECT_DOUBLE_EQ(bar->get(), 1.0);
    EXPECT_EQ(txt(lancer, "state"), "normal");
    EXPECT_EQ(txt(dest, "state"), "disabled");  // no source chosen
    EXPECT_EQ(txt(pause, "state"), "disabled");
    EXPECT_EQ(txt(pause), "|| Pause");
    // The order is that of registration in SetUp, with each refresh run once.
    EXPECT_EQ(refresh_order, (std::vector<std::string>{"filtre", "dates", "undo"}));
    EXPECT_EQ(win.phases, (std::vector<std::string>{"terminé"}));
    ASSERT_EQ(win.evenements.size(), 1u);
    // The figures count differently: telemetry and the summary give 4 files with the duplicate
    // apart, while the status text gives 5 with the duplicate included.
    EXPECT_EQ(win.evenements[0], (std::pair<std::string, std::int64_t>{"simulation", 4}));
    auto resumes = fenetres<SummaryWindow>();
    ASSERT_EQ(resumes.size(), 1u);
    EXPECT_TRUE(resumes[0]->is_simulation);
    EXPECT_EQ(resumes[0]->modele().texte_fichiers, "4");
    EXPECT_EQ(resumes[0]->modele().texte_doublons, "1");
    EXPECT_EQ(resumes[0]->label_doublons()->cget("text_color"), Value("#EF4444"));
    // Nothing was touched by the simulation.
    EXPECT_TRUE(fs::exists(src / "a/photo.jpg"));
    EXPECT_TRUE(fs::is_empty(dst));
    // Closed so that the searches for summary windows below find only those opened by later runs.
    resumes[0]->destroy();

    // --- a sort stopped before its first file: no summary, a warning that
    // is not titled as an error, the files where they were
    gate.clear();
    // From here on, unlocking the controls also enables the destination button, which stayed
    // disabled after the first run.
    source_choisie = true;
    demarrer(false, tri());
    EXPECT_EQ(win.gardes, 1);
    // Pressed while the gate is closed, so the stop is already set when the worker begins.
    stop->invoke();
    EXPECT_EQ(txt(pause, "state"), "disabled");
    gate.set();
    pump_until_idle();
    EXPECT_EQ(txt(status), "Opération arrêtée");
    EXPECT_EQ(txt(pct), "0 %");
    EXPECT_EQ(txt(dest, "state"), "normal");  // a source is chosen now
    EXPECT_TRUE(fenetres<SummaryWindow>().empty());
    auto alertes = fenetres<notices::QUENZAAlert>();
    ASSERT_EQ(alertes.size(), 1u);
    EXPECT_EQ(alertes[0]->title(), "Opération arrêtée");
    alertes[0]->destroy();
    EXPECT_TRUE(fs::exists(src / "docs/facture.pdf"));
    // Nothing was moved, so the stopped run leaves no entry in the history.
    EXPECT_TRUE(ops::_charger_historique_resume().empty());

    // --- the sort run to its end
    gate.clear();
    demarrer(false, tri());
    gate.set();
    pump_until_idle();
    // Five files filed, the duplicate into the duplicates folder.
    EXPECT_EQ(txt(status), "✅ Tri terminé — fichiers rangés : 5, dont 1 doublon(s)");
    EXPECT_DOUBLE_EQ(bar->get(), 1.0);
    resumes = fenetres<SummaryWindow>();
    ASSERT_EQ(resumes.size(), 1u);
    auto resume = resumes[0];
    EXPECT_FALSE(resume->is_simulation);
    EXPECT_EQ(resume->title(), "🎉 Rangement QUENZA Terminé !");
    EXPECT_EQ(resume->modele().texte_fichiers, "4");
    EXPECT_EQ(resume->modele().texte_doublons, "1");
    EXPECT_FALSE(resume->avec_avertissement());
    EXPECT_FALSE(fs::exists(src / "docs/facture.pdf"));
    std::size_t ranges_ = 0;
    // Adds 1 for a regular file and 0 for a folder, so the folders created by the sort do not
    // count.
    for (const auto& e : fs::recursive_directory_iterator(dst)) ranges_ += e.is_regular_file();
    EXPECT_EQ(ranges_, 5u);  // four sorted and one duplicate, none lost

    // The list and its export.
    resume->_voir_fichiers();
    // The button is looked up after _voir_fichiers() has run. Pressing it writes the report and
    // passes its path to the ouvrir_fichier action, which stores it in ouverts.
    resume->dernier_bouton_texte()->invoke();
    ASSERT_EQ(ouverts.size(), 1u);
    EXPECT_EQ(ouverts[0], data / "rapports" / "tri_2025-01-31_14-05-09.txt");
    const std::string rapport = test::read_file(ouverts[0]);
    // The report opens with the UTF-8 byte order mark, which takes three bytes.
    EXPECT_EQ(rapport.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(rapport.find("📂 Doublons  (1 fichier(s))\r\n"), std::string::npos);

    // A picture of the summary window next to the test executable.
    turn();
    // Events are pumped before and after raising the window so that pending layout and painting
    // are handled before the grab.
    resume->lift();
    turn();
    const QString dossier = qEnvironmentVariableIsSet("QUENZA_SCREENSHOT_DIR")
                                ? qEnvironmentVariable("QUENZA_SCREENSHOT_DIR")
                                : QCoreApplication::applicationDirPath();
    const QPixmap image = resume->qw()->grab();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(dossier + "/summary_window.png"));

    // A stop of that sort, once it has journalled files, marks its own
    // history line as stopped.
    const auto historique = ops::_charger_historique_resume();
    ASSERT_EQ(historique.size(), 1u);
    const std::string id = historique.back().value("operation_id", "");
    ASSERT_FALSE(id.empty());
    // The sort has already ended, so the stop handler is called directly with the id of the single
    // history entry, whose status must then change.
    win._fin_operation_arret(false, id);
    EXPECT_EQ(ops::_charger_historique_resume().back().value("status", ""), "stopped");
}

// Takes launches through successive refusals, then an accepted one, then one made while another is
// running.
TEST_F(OperationWindowTest, RefusedLaunchesRecolourNothingAndFoldersComeBeforeTheGuard) {
    // A marker colour: if a refused launch touched the bar, the marker would be gone.
    bar->configure({{"progress_color", "#123456"}});
    win.dossiers_ok = false;
    demarrer(false, tri());
    // The folder check refused first, so the guard was not consulted.
    EXPECT_EQ(win.gardes, 0);
    EXPECT_FALSE(state.operation_en_cours());
    EXPECT_EQ(bar->cget("progress_color"), Value("#123456"));
    win.dossiers_ok = true;
    win.garde_ok = false;
    demarrer(false, tri());
    EXPECT_EQ(win.gardes, 1);
    EXPECT_EQ(bar->cget("progress_color"), Value("#123456"));
    win.filtres_ok = false;
    demarrer(true, simulation());
    EXPECT_EQ(bar->cget("progress_color"), Value("#123456"));
    // Three refused launches, one folder check each.
    EXPECT_EQ(win.validations_dossiers, 3);

    // Accepted: folders checked once, the colour applied with the lock; a
    // second launch while it runs changes nothing.
    win.garde_ok = true;
    win.filtres_ok = true;
    demarrer(false, tri());
    EXPECT_EQ(win.validations_dossiers, 4);
    EXPECT_TRUE(state.operation_en_cours());
    // Kept to compare with after the second launch, which is a simulation and so would be likely
    // to show if it recoloured the bar. The gate is still closed, so the sort cannot end in
    // between.
    const Value couleur = bar->cget("progress_color");
    EXPECT_NE(couleur, Value("#123456"));
    demarrer(true, simulation());
    EXPECT_EQ(bar->cget("progress_color"), couleur);
    stop->invoke();
    gate.set();
    pump_until_idle();
}

// A refresh that throws at the end of a run must not leave the controls locked or the state busy,
// or no further operation could start.
TEST_F(OperationWindowTest, FailingWidgetStepsStillLeaveTheWindowIdleAndUnlocked) {
    refresh_throws = true;
    demarrer(true, simulation());
    gate.set();
    pump_until_idle();
    EXPECT_FALSE(state.operation_en_cours());
    EXPECT_EQ(txt(lancer, "state"), "normal");
    // "dates" is recorded just before its throw; "undo" after it shows that the exception did not
    // cut the sequence short.
    EXPECT_EQ(refresh_order, (std::vector<std::string>{"filtre", "dates", "undo"}));
    EXPECT_EQ(fenetres<SummaryWindow>().size(), 1u);
    // The next operation can start.
    gate.clear();
    // The refresh still throws during this second run, so the recovery is exercised twice.
    demarrer(true, simulation());
    EXPECT_TRUE(state.operation_en_cours());
    gate.set();
    pump_until_idle();
}

// The bodies here stand in for a real worker and post the error end themselves, so no gate is
// needed.
TEST_F(OperationWindowTest, ErrorEndNamesTheFileAndOffersItsLocation) {
    const fs::path fichier = src / "docs/facture.pdf";
    demarrer(false, [this, fichier](std::shared_ptr<ops::OperationRun> run) {
        run->_noter_fichier_en_cours(std::nullopt, true);
        // The file noted on the run is the one the alert must name and the one its button must
        // show.
        run->_noter_fichier_en_cours(fichier.string());
        // Copied into the posted closure, because that runs on the test thread when the queue is
        // pumped, possibly after this body has returned.
        auto fins = win.fins();
        run->poster()._poster_ui(0, [fins] { fins.fin_operation_erreur(std::make_exception_ptr(std::runtime_error("disque plein"))); });
    });
    pump_until_idle();
    EXPECT_EQ(txt(status), "Prêt à faire le tri !");
    EXPECT_EQ(txt(pct), "0 %");
    EXPECT_EQ(win.phases, (std::vector<std::string>{"erreur"}));
    auto alertes = fenetres<notices::QUENZAAlert>();
    ASSERT_EQ(alertes.size(), 1u);
    EXPECT_EQ(alertes[0]->title(), "Erreur");
    const std::string message = alertes[0]->message_label()->cget("text").to_text();
    EXPECT_NE(message.find("Détail : disque plein"), std::string::npos);
    EXPECT_NE(message.find("\n\nFichier concerné : " + fichier.string()), std::string::npos);
    ASSERT_NE(alertes[0]->bouton_action(), nullptr);
    EXPECT_EQ(alertes[0]->bouton_action()->cget("text").to_text(), "📂 Ouvrir l’emplacement");
    alertes[0]->bouton_action()->invoke();
    ASSERT_EQ(win.montres.size(), 1u);
    // The alert's button leads to ouvrir_dossier_fichier, which the test window records instead of
    // opening a folder.
    EXPECT_EQ(win.montres[0], fichier);
    EXPECT_EQ(win.problemes, (std::vector<std::string>{"disque plein | " + fichier.string()}));

    // No file noted: no file line and no action.
    demarrer(true, [this](std::shared_ptr<ops::OperationRun> run) {
        auto fins = win.fins();
        run->poster()._poster_ui(0, [fins] { fins.fin_operation_erreur(std::make_exception_ptr(std::runtime_error("x"))); });
    });
    pump_until_idle();
    alertes = fenetres<notices::QUENZAAlert>();
    // One alert and not two: the first must be gone by now, although the test does not destroy it.
    ASSERT_EQ(alertes.size(), 1u);
    EXPECT_EQ(alertes[0]->bouton_action(), nullptr);
    EXPECT_EQ(alertes[0]->message_label()->cget("text").to_text().find("Fichier concerné"), std::string::npos);
}

// Calls the locking step directly, with no operation running, to check its rules on their own.
TEST_F(OperationWindowTest, LockStatesTextButtonColourAndDestinationRule) {
    // A starting colour that differs from the expected one, so the first pass proves the colour
    // was really set.
    lancer->configure({{"text_color_disabled", "#000000"}});
    struct Row {
        const char* state;
        bool source;
        const char* dest;
    };
    // The destination is enabled only when the state is "normal" and a source is chosen; either
    // condition missing leaves it disabled.
    for (const Row r : {Row{"normal", false, "disabled"}, Row{"normal", true, "normal"}, Row{"disabled", true, "disabled"}}) {
        source_choisie = r.source;
        win._set_controls_state(r.state);
        EXPECT_EQ(txt(lancer, "state"), r.state);
        EXPECT_EQ(txt(after_gone, "state"), r.state);
        EXPECT_EQ(txt(dest, "state"), r.dest) << r.state << " " << r.source;
        // Text buttons get the disabled-label colour whatever the state.
        EXPECT_EQ(lancer->cget("text_color_disabled"), (Value(List{"#667085", "#D1D9E6"})));
        EXPECT_FALSE(after_gone->cget("text_color_disabled") == Value(List{"#667085", "#D1D9E6"}));
    }
}

// A stopped simulation shows only its status text, whereas a stopped sort also raises an alert.
TEST_F(OperationWindowTest, StopOfASimulationShowsNothingAndAnEarlySortStopRelabelsNoHistory) {
    demarrer(true, simulation());
    pause->invoke();  // stopped while paused
    // The pump can reach idle only if a stop also gets a paused worker to finish.
    stop->invoke();
    gate.set();
    pump_until_idle();
    EXPECT_EQ(txt(status), "Opération arrêtée");
    EXPECT_EQ(txt(pause), "|| Pause");
    EXPECT_EQ(win.phases, (std::vector<std::string>{"arrêté"}));
    EXPECT_TRUE(fenetres<notices::QUENZAAlert>().empty());
    gate.clear();
    demarrer(true, simulation());
    EXPECT_FALSE(state.en_pause());  // the next operation starts unpaused
    gate.set();
    pump_until_idle();
    // A sort stopped before any journal line carries no id.
    win._fin_operation_arret(false, std::nullopt);
    // The handler is called as for a sort, so the alert appears, but without an id no history
    // entry is written or changed.
    EXPECT_EQ(fenetres<notices::QUENZAAlert>().size(), 1u);
    EXPECT_TRUE(ops::_charger_historique_resume().empty());
}

// A move sort writes the lines of a group of files before it moves any of
// them: stopped after its first file, its history line counts the file it
// moved, not those it had only announced, which stay where they were.
TEST_F(OperationWindowTest, AStoppedSortsHistoryLineCountsOnlyTheFilesItMoved) {
    test::TempDir arbre;
    for (int i = 0; i < 6; ++i) {
        // Six different contents, so none is a duplicate, all in one folder with the same date.
        set_mtime(arbre.write("source/lot/piece" + std::to_string(i) + ".txt", "piece " + std::to_string(i)), 2017);
    }
    // Replaces the fixture's folders before the launch, since the configuration is copied at that
    // point.
    win.config.source = (arbre / "source").string();
    win.config.destination = (arbre / "destination").string();
    source_choisie = true;
    ASSERT_TRUE(demarrer(false, [this](std::shared_ptr<ops::OperationRun> run) {
        int confirmes = 0;
        // The hook serves only to watch the journal: it answers false for every entry. It refers
        // to confirmes and run, which live in this body; being declared after the counter, it is
        // removed before the counter goes away.
        ops::ScopedJournalFault arret_apres_le_premier([&](const ops::UndoEntry&, ops::UndoEntryStatus s) {
            // The counter moves only on Committed entries, so the stop is raised once, at the
            // first confirmed move, and the other five files should stay in place.
            if (s == ops::UndoEntryStatus::Committed && ++confirmes == 1) run->stop_event().set();
            return false;
        });
        ops::_worker_tri(run, texts::Language(), win.fins());
    }));
    pump_until_idle();
    ASSERT_EQ(txt(status), "Opération arrêtée");

    std::int64_t deplaces = 0;
    for (const auto& e : fs::recursive_directory_iterator(arbre / "destination")) deplaces += e.is_regular_file();
    // Fatal, because the history count below is compared with this number.
    ASSERT_EQ(deplaces, 1);
    const auto historique = ops::_charger_historique_resume();
    ASSERT_EQ(historique.size(), 1u);
    EXPECT_EQ(historique.back().value("status", ""), "stopped");
    // The default of -1 makes a missing field fail the comparison. With one file moved out of six,
    // count must be 1 while input_count stays 6.
    EXPECT_EQ(historique.back().value("count", std::int64_t{-1}), deplaces);
    EXPECT_EQ(historique.back().value("input_count", std::int64_t{-1}), 6);
}

}  // namespace
