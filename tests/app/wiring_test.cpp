// The running program's road through the real application object: two
// folders picked through the choosers, a simulation, a sort, its summary,
// History and the undo from it.

#include "app/language_pages.h"
#include "app/language_wiring.h"
#include "app/main_window.h"
#include "pages/organise_page.h"
#include "app/quenza_app.h"
#include "app/wiring.h"
#include "operations/operation_state.h"
#include "operations/recovery.h"
#include "operations/undo_store.h"
#include "pages/assistant.h"
#include "pages/assistant_logic.h"
#include "pages/history_page.h"
#include "pages/organise_options.h"
#include "pages/summary_window.h"
#include "platform/sort_date.h"
#include "notices/alert.h"
#include "sorting/date_reader.h"
#include "sorting/hash_cache.h"
#include "sorting/settings.h"
#include "sorting/tables.h"
#include "support/temp_dir.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/filedialog.h"
#include "toolkit/optionmenu.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <map>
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

void set_mtime(const fs::path& p, int year, int month) {
    const auto d = *SortDate::from_parts(year, month, 10, 12, 0, 0);
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(
                               std::chrono::seconds(static_cast<std::int64_t>(d.timestamp())))));
}

std::vector<std::string> arbre(const fs::path& racine) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(racine)) {
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), racine).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

template <class T>
std::vector<std::shared_ptr<T>> fenetres() {
    std::vector<std::shared_ptr<T>> out;
    for (auto& w : toolkit::TOPLEVELS()) {
        if (auto t = std::dynamic_pointer_cast<T>(w.lock()); t && t->_alive) out.push_back(t);
    }
    return out;
}

// The real application object over a temporary data folder, with the
// folder chooser answering from a queue and the worker drained on demand.
struct Appli {
    test::TempDir tmp;
    test::TempDir data;
    test::ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    std::shared_ptr<Branchement> b;
    std::shared_ptr<QUENZAApp> app;

    Appli() {
        sorting::init_date_reader();
        fs::create_directories(data / "QUENZA");
    }
    ~Appli() {
        if (b) b->liberer();
        if (app) app->destroy();
        turn();
    }

    void demarrer() {
        BuilderHooks hooks;
        b = brancher_application(hooks);
        auto fenetre = std::make_shared<MainWindow>(std::move(hooks));
        ShellServices services;
        services.builder = constructeur_branche(b, fenetre);
        services.history = b;
        app = QUENZAApp::create(services, false);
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
        toolkit::set_directory_chooser(std::nullopt);
    }
    void attendre() {
        for (int i = 0; i < 60000 && shell().operation_en_cours(); ++i) {
            shell().ui_queue()._traiter_file_ui();
            turn();
            if (shell().operation_en_cours()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        shell().ui_queue()._traiter_file_ui();
        turn();
        ASSERT_FALSE(shell().operation_en_cours());
    }
    void fermer() {
        for (auto& w : std::vector<std::weak_ptr<toolkit::W>>(toolkit::TOPLEVELS())) {
            if (auto s = w.lock(); s && s != app && s->_alive) s->destroy();
        }
        turn();
    }
};

TEST(Wiring, PickSimulateSortSummaryHistoryAndUndoThroughTheApplication) {
    Appli a;
    test::TempDir& tmp = a.tmp;
    set_mtime(tmp.write("Bureau/docs/facture.pdf", "PDF-X"), 2020, 3);
    set_mtime(tmp.write("Bureau/vacances.jpg", "JPEGDATA-A"), 2019, 7);
    set_mtime(tmp.write("Bureau/chanson.mp3", "ID3 chanson"), 2018, 1);
    fs::create_directories(tmp / "Rangement");
    const std::vector<std::string> source_avant = arbre(tmp / "Bureau");

    a.demarrer();
    ApplicationShell& shell = a.shell();
    OrganisePage& o = a.o();
    a.choisir_dossiers(tmp / "Bureau", tmp / "Rangement");
    EXPECT_EQ(o.dossier_source(), (tmp / "Bureau").string());
    EXPECT_EQ(o.dossier_destination(), (tmp / "Rangement").string());
    o.btn_action_move.lock()->invoke();

    // A simulation moves nothing and shows its summary.
    o.btn_preview.lock()->invoke();
    EXPECT_TRUE(shell.operation_en_cours() || !fenetres<pages::SummaryWindow>().empty());
    a.attendre();
    EXPECT_EQ(arbre(tmp / "Bureau"), source_avant);
    EXPECT_TRUE(fs::is_empty(tmp / "Rangement"));
    auto resumes = fenetres<pages::SummaryWindow>();
    ASSERT_EQ(resumes.size(), 1u);
    EXPECT_TRUE(resumes[0]->is_simulation);
    a.fermer();

    // The sort files each one as the default category options say.
    o.btn_lancer.lock()->invoke();
    a.attendre();
    EXPECT_EQ(arbre(tmp / "Rangement"),
              (std::vector<std::string>{"2019/07_Juillet/Photos/vacances.jpg", "Documents/2020/03_Mars/facture.pdf",
                                        "Musique/chanson.mp3"}));
    EXPECT_TRUE(arbre(tmp / "Bureau").empty());
    resumes = fenetres<pages::SummaryWindow>();
    ASSERT_EQ(resumes.size(), 1u);
    EXPECT_FALSE(resumes[0]->is_simulation);
    std::size_t fichiers = 0;
    for (const auto& g : resumes[0]->_groupes) fichiers += g.fichiers.size();
    EXPECT_EQ(fichiers, 3u);
    EXPECT_TRUE(resumes[0]->_non_traites.empty());
    a.fermer();

    // History shows the one sort; its Undo puts the source back.
    pages::HistoryPage& h = *a.b->historique();
    h._afficher_historique();
    for (int i = 0; i < 20000 && h.lignes().empty(); ++i) {
        shell.ui_queue()._traiter_file_ui();
        turn();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(h.lignes().size(), 1u);
    ASSERT_TRUE(h.bouton_annuler());
    h.bouton_annuler()->invoke();
    turn();
    // A confirmation, when the page asks for one, is accepted.
    for (auto& alerte : fenetres<notices::QUENZAAlert>()) {
        if (alerte->bouton_action()) alerte->bouton_action()->invoke();
    }
    turn();
    a.attendre();
    EXPECT_EQ(arbre(tmp / "Bureau"), source_avant);
    a.fermer();
}

// The period menu reaches the sort: with "less than 30 days" chosen, a file
// modified a year ago stays where it is.
TEST(Wiring, PeriodChosenInTheMenuLimitsTheSortToRecentFiles) {
    Appli a;
    test::TempDir& tmp = a.tmp;
    tmp.write("Bureau/recent.pdf", "PDF-RECENT");
    const SortDate maintenant = SortDate::now();
    set_mtime(tmp.write("Bureau/ancien.pdf", "PDF-ANCIEN"), maintenant.year() - 1, maintenant.month());
    fs::create_directories(tmp / "Rangement");

    a.demarrer();
    OrganisePage& o = a.o();
    a.choisir_dossiers(tmp / "Bureau", tmp / "Rangement");
    o.btn_action_move.lock()->invoke();

    auto menu = o.opt_period.lock();
    ASSERT_TRUE(menu);
    std::vector<std::string> valeurs;
    const toolkit::Value liste = menu->cget("values");
    if (const auto* l = liste.get_if<toolkit::List>()) {
        for (const auto& v : *l) valeurs.push_back(v.to_text());
    }
    ASSERT_EQ(valeurs.size(), 5u);
    EXPECT_EQ(valeurs[1], "Moins de 30 jours");
    menu->_choose(valeurs[1]);
    turn();
    EXPECT_EQ(o.selected_period_idx(), 1);

    o.btn_lancer.lock()->invoke();
    a.attendre();
    const std::vector<std::string> ranges = arbre(tmp / "Rangement");
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(fs::path(ranges[0]).filename(), "recent.pdf");
    EXPECT_EQ(test::read_file(tmp / "Rangement" / ranges[0]), "PDF-RECENT");
    EXPECT_EQ(arbre(tmp / "Bureau"), std::vector<std::string>{"ancien.pdf"});
    EXPECT_EQ(test::read_file(tmp / "Bureau" / "ancien.pdf"), "PDF-ANCIEN");
    a.fermer();
}

// The mascot is built into the sidebar through the assistant, and the
// settings switch hides it and keeps that choice for the next start.
// Both the switch and the running organise page are connected the way the
// program's entry connects them: a switch re-texts the page and the mascot.
TEST(Wiring, LanguageSwitchRetextsTheRunningOrganisePage) {
    Appli a;
    BuilderHooks hooks;
    auto langue = brancher_langue(hooks);
    a.b = brancher_application(hooks);
    auto fenetre = std::make_shared<MainWindow>(std::move(hooks));
    ShellServices services;
    services.builder = constructeur_branche(a.b, fenetre);
    services.history = a.b;
    a.app = QUENZAApp::create(services, false);
    turn();
    attacher_langue(*langue, language_switch_host(a.shell(), *fenetre, a.app));
    attacher_pages_langue(*langue, *a.b, a.shell(), *fenetre);
    auto browse = [&] { return a.o().btn_source.lock()->cget("text").to_text(); };
    ASSERT_EQ(browse(), texts::texte(texts::FR, "browse"));
    // Qt's own dialogs (the folder chooser's buttons) follow the language too.
    const std::map<std::string, std::string> annuler{{"EN", "Cancel"}, {"IT", "Annulla"}, {"FR", "Annuler"}};
    for (const char* code : {"EN", "IT", "FR"}) {
        langue->changement->_changer_langue(code);
        turn();
        EXPECT_EQ(browse(), texts::texte(texts::Language(code), "browse")) << code;
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), annuler.at(code));
    }
    langue->changement.reset();
}

// Every "?" under `w` that the window shows.
void boutons_aide(const std::shared_ptr<toolkit::W>& w, std::vector<std::shared_ptr<toolkit::KitButton>>& out) {
    if (auto b = std::dynamic_pointer_cast<toolkit::KitButton>(w); b && b->cget("text").to_text() == "?") {
        out.push_back(b);
    }
    for (const auto& c : w->winfo_children()) boutons_aide(c, out);
}

void mettre_en_page(toolkit::KitRoot& racine) {
    for (int k = 0; k < 5; ++k) {
        racine.update_idletasks();
        turn();
    }
}

// At the smallest window the titles of the organise page are cut, never
// the help buttons at the end of their rows, whatever the language.
TEST(Wiring, EveryHelpButtonKeepsItsSizeAtTheSmallestWindowInEveryLanguage) {
    Appli a;
    BuilderHooks hooks;
    auto langue = brancher_langue(hooks);
    a.b = brancher_application(hooks);
    auto fenetre = std::make_shared<MainWindow>(std::move(hooks));
    ShellServices services;
    services.builder = constructeur_branche(a.b, fenetre);
    services.history = a.b;
    a.app = QUENZAApp::create(services, false);
    turn();
    attacher_langue(*langue, language_switch_host(a.shell(), *fenetre, a.app));
    attacher_pages_langue(*langue, *a.b, a.shell(), *fenetre);
    // Steps 3 and 4 show in the advanced mode only.
    a.o().btn_mode_adv.lock()->invoke();
    fenetre->navigation()._afficher_page("organize");
    a.app->deiconify();
    for (const char* taille : {"1100x620", "1280x720"}) {
        a.app->geometry(toolkit::Value(taille));
        for (const char* code : {"FR", "EN", "ES", "IT", "PT"}) {
            SCOPED_TRACE(std::string(taille) + " " + code);
            langue->changement->_changer_langue(code);
            mettre_en_page(*a.app);
            std::vector<std::shared_ptr<toolkit::KitButton>> aides;
            boutons_aide(fenetre->pw.page_organize.lock(), aides);
            // Four steps, the clean-up, the name filter and the custom dates.
            ASSERT_EQ(aides.size(), 7u);
            for (const auto& b : aides) {
                QWidget* q = b->qw();
                const toolkit::Size voulu = b->_req();
                EXPECT_GE(voulu.w, toolkit::S(24));
                EXPECT_EQ(q->size(), QSize(static_cast<int>(voulu.w), static_cast<int>(toolkit::S(24))));
                // Whole inside its row, the caption beside it.
                const QRect dans_rangee(q->pos(), q->size());
                EXPECT_TRUE(q->parentWidget()->rect().contains(dans_rangee));
            }
            for (const auto& l : fenetre->help_labels) {
                if (auto s = l.lock(); s && s->qw()->isVisibleTo(a.app->qw())) {
                    EXPECT_GT(s->qw()->width(), 0) << s->cget("text").to_text();
                    EXPECT_TRUE(s->qw()->parentWidget()->rect().contains(QRect(s->qw()->pos(), s->qw()->size())));
                }
            }
        }
    }
    langue->changement->_changer_langue("FR");
    langue->changement.reset();
}

// What the Undo button shows: its state and the picture of it.
struct VueBouton {
    std::string state;
    QImage image;
};

VueBouton vue(const std::shared_ptr<toolkit::KitButton>& b) {
    return {b->cget("state").to_text(), b->qw()->grab().toImage()};
}

// With nothing to undo the Undo button looks as it does at start, after a
// simulation and after an undo as well; only a sort makes it the red one.
TEST(Wiring, TheUndoButtonLooksAsItsStateSaysThroughSimulationSortAndUndo) {
    Appli a;
    test::TempDir& tmp = a.tmp;
    set_mtime(tmp.write("Bureau/facture.pdf", "PDF-X"), 2020, 3);
    set_mtime(tmp.write("Bureau/vacances.jpg", "JPEGDATA-A"), 2019, 7);
    fs::create_directories(tmp / "Rangement");
    a.demarrer();
    OrganisePage& o = a.o();
    a.b->fenetre()->navigation()._afficher_page("organize");
    a.app->deiconify();
    a.app->geometry(toolkit::Value("1280x720"));
    mettre_en_page(*a.app);
    auto undo = o.btn_undo.lock();
    ASSERT_TRUE(undo);
    const VueBouton debut = vue(undo);
    EXPECT_EQ(debut.state, "disabled");

    a.choisir_dossiers(tmp / "Bureau", tmp / "Rangement");
    o.btn_action_move.lock()->invoke();
    o.btn_preview.lock()->invoke();
    a.attendre();
    a.fermer();
    mettre_en_page(*a.app);
    const VueBouton apres_simulation = vue(undo);
    EXPECT_EQ(apres_simulation.state, "disabled");
    EXPECT_EQ(apres_simulation.image, debut.image) << "a disabled Undo after a simulation looks enabled";

    o.btn_lancer.lock()->invoke();
    a.attendre();
    a.fermer();
    mettre_en_page(*a.app);
    const VueBouton apres_tri = vue(undo);
    EXPECT_EQ(apres_tri.state, "normal");
    EXPECT_EQ(undo->cget("fg_color").to_text(), pages::UNDO_ENABLED_COLOUR);
    EXPECT_NE(apres_tri.image, debut.image);

    undo->invoke();
    turn();
    for (auto& alerte : fenetres<notices::QUENZAAlert>()) {
        if (alerte->bouton_action()) alerte->bouton_action()->invoke();
    }
    turn();
    a.attendre();
    a.fermer();
    mettre_en_page(*a.app);
    ASSERT_TRUE(fs::exists(tmp / "Bureau" / "facture.pdf"));
    const VueBouton apres_annulation = vue(undo);
    EXPECT_EQ(apres_annulation.state, "disabled");
    EXPECT_EQ(apres_annulation.image, debut.image) << "a disabled Undo after an undo looks enabled";
}

// A record too large to read at once is read off the UI thread: the
// window comes up with the Undo button locked, and the answer unlocks it
// through the queue.
TEST(Wiring, ALargeRecordIsReadBehindTheWindowWithUndoLockedUntilItAnswers) {
    Appli a;
    const std::string record = R"({"id":"e1","operation_id":"o1","source":")" + (a.tmp / "Bureau/a.pdf").string() +
                               R"(","destination":")" + (a.tmp / "Rangement/a.pdf").string() +
                               R"(","size":1,"status":"committed"})";
    {
        std::ofstream details(UNDO_DETAILS_FILE(), std::ios::binary);
        details << "[" << std::string(pages::TAILLE_LECTURE_UNDO_IMMEDIATE + 1, ' ') << record << "]";
    }
    ASSERT_TRUE(pages::registre_undo_volumineux());
    a.demarrer();
    auto undo = a.o().btn_undo.lock();
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->cget("state").to_text(), "disabled") << "locked until the records answer";
    bool answered = false;
    for (int i = 0; i < 20000 && !answered; ++i) {
        a.shell().ui_queue()._traiter_file_ui();
        turn();
        answered = undo->cget("state").to_text() == "normal";
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(answered) << "the last sort can be undone";
    EXPECT_EQ(undo->cget("fg_color").to_text(), pages::UNDO_ENABLED_COLOUR);
}

// The alerts the shell shows, recorded instead of opened.
class RecordedAlerts final : public AlertServices {
public:
    std::shared_ptr<AlertHandle> alerte(const std::string& titre, const std::string& message, const std::string&,
                                        const std::string&, std::function<void()>) override {
        shown.emplace_back(titre, message);
        return nullptr;
    }
    std::vector<std::pair<std::string, std::string>> shown;
};

// After a crash the window comes up at once: the recovery reads the journal
// behind it with the controls locked, then the warning says Undo can put
// the files back, and Undo does.
TEST(Wiring, AfterACrashTheWindowShowsBeforeTheRecoveryEndsThenItsWarningAndUndoPutTheFileBack) {
    Appli a;
    const fs::path source = a.tmp / "Bureau" / "vacances.jpg";
    const fs::path sorted = a.tmp / "Rangement" / "2019" / "07_Juillet" / "Photos" / "vacances.jpg";
    fs::create_directories(source.parent_path());
    fs::create_directories(sorted.parent_path());
    std::ofstream(sorted) << "JPEGDATA-A";
    std::error_code ec;
    const std::optional<std::string> hash = sorting::_calculer_hash_fichier(sorted, {}, ec);
    ASSERT_TRUE(hash);
    // The move's rename was done; its "committed" line was lost in the crash.
    ASSERT_TRUE(operations::_append_undo_journal(
        Json{{"id", "1"},
             {"type", "deplacement"},
             {"operation_id", "op1"},
             {"operation_input_count", 1},
             {"operation_source_root", (a.tmp / "Bureau").string()},
             {"operation_destination_root", (a.tmp / "Rangement").string()},
             {"source", source.string()},
             {"destination", sorted.string()},
             {"hash", *hash},
             {"size", 10},
             {"mtime_ns", 1},
             {"timestamp", "2024-01-01T00:00:00"}},
        "pending"));
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    operations::_set_attente_recuperation([&] {
        held = true;
        for (int i = 0; i < 60000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    auto alerts = std::make_shared<RecordedAlerts>();
    {
        BuilderHooks hooks;
        a.b = brancher_application(hooks);
        auto fenetre = std::make_shared<MainWindow>(std::move(hooks));
        ShellServices services;
        services.builder = constructeur_branche(a.b, fenetre);
        services.history = a.b;
        services.alerts = alerts;
        a.app = QUENZAApp::create(services, false);
    }
    for (int i = 0; i < 20000 && !held; ++i) {
        turn();
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(held);
    EXPECT_TRUE(a.app->qw()->isVisible()) << "the window is up while the recovery runs";
    EXPECT_TRUE(fs::exists(UNDO_JOURNAL_FILE()));
    EXPECT_TRUE(a.shell().operation_en_cours());
    EXPECT_EQ(a.o().btn_lancer.lock()->cget("state").to_text(), "disabled");
    EXPECT_EQ(a.o().btn_undo.lock()->cget("state").to_text(), "disabled");
    EXPECT_TRUE(alerts->shown.empty());

    release = true;
    a.attendre();
    for (int i = 0; i < 20000 && alerts->shown.empty(); ++i) {
        turn();
        if (alerts->shown.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    operations::_set_attente_recuperation({});
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].first, texts::ui_texte(texts::FR, "msg_undo_title"));
    EXPECT_EQ(alerts->shown[0].second, texts::ui_texte(texts::FR, "msg_recovery_interrupted"));
    EXPECT_FALSE(fs::exists(UNDO_JOURNAL_FILE()));
    auto undo = a.o().btn_undo.lock();
    ASSERT_EQ(undo->cget("state").to_text(), "normal");
    EXPECT_EQ(a.o().btn_lancer.lock()->cget("state").to_text(), "normal");

    undo->invoke();
    turn();
    for (auto& alerte : fenetres<notices::QUENZAAlert>()) {
        if (alerte->bouton_action()) alerte->bouton_action()->invoke();
    }
    turn();
    a.attendre();
    EXPECT_FALSE(fs::exists(sorted));
    std::ifstream back(source);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "JPEGDATA-A");
}

// With custom dates on, each category's date-criterion menu is locked with
// the other guarded controls while a sort runs, also after a refresh of the
// card, and is live again when the sort ends.
TEST(Wiring, TheDateCriterionMenusLockAndUnlockWithTheOtherControls) {
    Appli a;
    test::TempDir& tmp = a.tmp;
    for (int i = 0; i < 3; ++i) set_mtime(tmp.write("Bureau/doc" + std::to_string(i) + ".pdf", "PDF" + std::to_string(i)), 2020, 3);
    fs::create_directories(tmp / "Rangement");
    a.demarrer();
    OrganisePage& o = a.o();
    a.choisir_dossiers(tmp / "Bureau", tmp / "Rangement");
    o.btn_action_copy.lock()->invoke();
    o.chk_date_personnalisee.lock()->invoke();
    o.btn_select_all_date_categories.lock()->invoke();
    turn();
    ASSERT_EQ(o.cat_date_modes.size(), 9u);
    auto etats = [&o] {
        std::vector<std::string> out;
        for (const auto& [cat, menu] : o.cat_date_modes) out.push_back(menu.lock()->cget("state").to_text());
        return out;
    };
    const std::vector<std::string> tous_actifs(9, "normal");
    const std::vector<std::string> tous_verrouilles(9, "disabled");
    ASSERT_EQ(etats(), tous_actifs);

    o.btn_lancer.lock()->invoke();
    ASSERT_TRUE(a.shell().operation_en_cours());
    EXPECT_EQ(o.btn_source.lock()->cget("state").to_text(), "disabled");
    EXPECT_EQ(etats(), tous_verrouilles);
    // A refresh of the card during the sort keeps them locked.
    o.options()._maj_affichage_tri_date_personnalise();
    EXPECT_EQ(etats(), tous_verrouilles);

    a.attendre();
    a.fermer();
    EXPECT_EQ(o.btn_source.lock()->cget("state").to_text(), "normal");
    EXPECT_EQ(etats(), tous_actifs);
}

// The option panels ask the running application what only it knows: the
// recommended settings go back to its start-up category options, and a
// help window opened from the page wears the window's icon.
TEST(Wiring, TheRecommendedSettingsAndTheHelpWindowsTakeWhatTheApplicationHolds) {
    Appli a;
    a.demarrer();
    OrganisePage& o = a.o();
    // A start-up option that the built-in defaults do not have.
    a.shell()._categories_defaut[CAT_MUSIQUE].trier_annee = true;
    ASSERT_FALSE(o.category_vars.find(CAT_MUSIQUE)->var_annee->get());

    o.btn_mode_reco.lock()->invoke();
    EXPECT_EQ(o.config_tri().categories.find(CAT_MUSIQUE)->trier_annee, std::optional<bool>(true));
    EXPECT_TRUE(o.category_vars.find(CAT_MUSIQUE)->var_annee->get());

    const auto avant = fenetres<toolkit::KitToplevel>().size();
    o.btn_info_clean_empty.lock()->invoke();
    const auto aides = fenetres<toolkit::KitToplevel>();
    ASSERT_EQ(aides.size(), avant + 1);
    EXPECT_TRUE(aides.back()->qw()->testAttribute(Qt::WA_SetWindowIcon));
    a.fermer();
}

// Pictures of what a new user sees first: the assistant's bubble, its
// support view and the window after a simulation with its summary, saved
// under the build folder (shots/) to be looked at.
TEST(Wiring, ScreenshotsOfTheBubbleTheSupportViewAndAFinishedSimulation) {
    Appli a;
    test::TempDir& tmp = a.tmp;
    set_mtime(tmp.write("Bureau/docs/facture.pdf", "PDF-X"), 2020, 3);
    set_mtime(tmp.write("Bureau/vacances.jpg", "JPEGDATA-A"), 2019, 7);
    set_mtime(tmp.write("Bureau/copie.jpg", "JPEGDATA-A"), 2021, 7);
    set_mtime(tmp.write("Bureau/chanson.mp3", "ID3 chanson"), 2018, 1);
    fs::create_directories(tmp / "Rangement");
    a.demarrer();
    a.b->fenetre()->navigation()._afficher_page("organize");
    a.app->deiconify();
    a.app->geometry(toolkit::Value("1280x760"));
    mettre_en_page(*a.app);
    const fs::path dossier = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "shots";
    fs::create_directories(dossier);
    auto photo = [&](const std::shared_ptr<toolkit::W>& w, const char* nom) {
        mettre_en_page(*a.app);
        const QPixmap image = w->qw()->grab();
        EXPECT_FALSE(image.isNull()) << nom;
        EXPECT_TRUE(image.save(QString::fromStdString((dossier / nom).string()))) << nom;
    };

    pages::Assistant* assistant = a.b->assistant();
    ASSERT_TRUE(assistant);
    assistant->_masc_ouvrir();
    ASSERT_TRUE(assistant->_masc_panneau);
    photo(a.app, "bubble.png");
    assistant->_masc_ouvrir("message");
    ASSERT_TRUE(assistant->_vue_message);
    photo(a.app, "support_view.png");
    assistant->_masc_fermer();

    OrganisePage& o = a.o();
    a.choisir_dossiers(tmp / "Bureau", tmp / "Rangement");
    o.btn_action_move.lock()->invoke();
    o.btn_preview.lock()->invoke();
    a.attendre();
    EXPECT_EQ(o.lbl_progress_percent.lock()->cget("text").to_text(), "100 %");
    photo(a.app, "simulation_window.png");
    auto resumes = fenetres<pages::SummaryWindow>();
    ASSERT_EQ(resumes.size(), 1u);
    photo(resumes[0], "simulation_summary.png");
    a.fermer();
}

TEST(Wiring, MascotBuiltInTheSidebarAndHiddenByTheSettingsSwitch) {
    Appli a;
    a.demarrer();
    pages::Assistant* assistant = a.b->assistant();
    ASSERT_TRUE(assistant);
    EXPECT_TRUE(assistant->_masc_widget);
    ASSERT_TRUE(a.b->fenetre());
    auto sw = a.b->fenetre()->mascotte_switch.lock();
    ASSERT_TRUE(sw);
    EXPECT_TRUE(sw->get());

    sw->invoke();
    turn();
    EXPECT_EQ(assistant->_masc_pref_visible, std::optional<bool>(false));
    EXPECT_FALSE(pages::masc_lire_preference(MASCOTTE_FILE()));
    a.fermer();
}

}  // namespace
}  // namespace quenza::app
