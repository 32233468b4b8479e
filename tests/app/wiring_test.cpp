// The running program's road through the real application object: two
// folders picked through the choosers, a simulation, a sort, its summary,
// History and the undo from it.

#include "app/language_pages.h"
#include "app/language_wiring.h"
#include "app/main_window.h"
#include "app/organise_page.h"
#include "app/quenza_app.h"
#include "app/wiring.h"
#include "operations/operation_state.h"
#include "pages/assistant.h"
#include "pages/assistant_logic.h"
#include "pages/history_page.h"
#include "pages/summary_window.h"
#include "platform/sort_date.h"
#include "services/alert.h"
#include "sorting/date_reader.h"
#include "sorting/settings.h"
#include "support/temp_dir.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/filedialog.h"
#include "toolkit/optionmenu.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;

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
    EXPECT_EQ(shell.dossier_source, (tmp / "Bureau").string());
    EXPECT_EQ(shell.dossier_destination, (tmp / "Rangement").string());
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
    for (auto& alerte : fenetres<services::QUENZAAlert>()) {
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
    ApplicationShell& shell = a.shell();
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
    EXPECT_EQ(shell.selected_period_idx, 1);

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
    for (const char* code : {"EN", "IT", "FR"}) {
        langue->changement->_changer_langue(code);
        turn();
        EXPECT_EQ(browse(), texts::texte(texts::Language(code), "browse")) << code;
    }
    langue->changement.reset();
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
