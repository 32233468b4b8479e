// Automatic sorting in the running program: the Enterprise page's automatic
// sub-tab holds the settings card of the enterprise engine, and what the
// user sets there reaches the engine and the settings file.

#include "app/enterprise_wiring.h"
#include "app/language_wiring.h"
#include "app/main_window.h"
#include "app/quenza_app.h"
#include "app/wiring.h"
#include "autosort/auto_team_settings.h"
#include "sorting/date_reader.h"
#include "support/temp_dir.h"
#include "support/widgets.h"
#include "toolkit/button.h"
#include "toolkit/filedialog.h"
#include "toolkit/label.h"
#include "toolkit/toggle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using namespace quenza::test;

// Goes through the whole chain by hand: the page's buttons set the engine up, the settings file is
// read back, then a dropped file is followed to its destination and into the journal.
TEST(AutoWiring, TheEnterprisePageSetsUpTheEngineThatFilesADroppedFile) {
    test::TempDir data;
    test::ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    sorting::init_date_reader();
    fs::create_directories(data / "QUENZA");
    fs::create_directories(data / "W");
    fs::create_directories(data / "D");
    // The automatic part is left at its defaults, so the folders and the switch checked later can
    // only come from the page.
    autosort::AutoTeamSettings s;
    s.equipe.choix = "solo";
    ASSERT_TRUE(autosort::sauver_reglages(data / "QUENZA" / "entreprise.json", s));

    BuilderHooks hooks;
    auto langue = brancher_langue(hooks);
    auto b = brancher_application(hooks);
    auto e = brancher_entreprise(hooks);
    // The hooks are moved into the window, so the wirings above must have filled them by now. The
    // enterprise wiring gets its window just after, once it exists.
    auto fenetre = std::make_shared<MainWindow>(std::move(hooks));
    e->fenetre = fenetre;
    ShellServices services;
    services.builder = constructeur_branche(b, fenetre);
    services.history = b;
    services.enterprise = e;
    auto app = QUENZAApp::create(services, false);
    turn();
    ASSERT_TRUE(e->moteur_auto());
    fenetre->navigation()._afficher_page("entreprise");
    auto page = fenetre->pw.page_entreprise.lock();
    ASSERT_TRUE(page);
    widget<toolkit::KitButton>(page, "Automatique")->invoke();

    // The chooser answers for the folder dialog, first with W for the watched folder, then with D
    // for the destination. It captures data by reference and is cleared before data goes out of
    // scope.
    toolkit::set_directory_chooser(
        [&](QWidget*, const QString&, const QString&) { return QString::fromStdString((data / "W").string()); });
    widget<toolkit::KitButton>(page, "+  Ajouter un dossier à surveiller")->invoke();
    toolkit::set_directory_chooser(
        [&](QWidget*, const QString&, const QString&) { return QString::fromStdString((data / "D").string()); });
    widget<toolkit::KitButton>(page, "Choisir…")->invoke();
    widget<toolkit::KitCheckBox>(page, "Activer le rangement automatique")->invoke();
    toolkit::set_directory_chooser(std::nullopt);

    // Reading the file again shows that the three clicks were saved without any separate save
    // step.
    const auto lu = autosort::charger_reglages(data / "QUENZA" / "entreprise.json").config;
    EXPECT_TRUE(lu.auto_.actif);
    EXPECT_EQ(lu.auto_.dossiers, (std::vector<std::string>{(data / "W").string()}));
    EXPECT_EQ(lu.auto_.destination, (data / "D").string());
    autosort::AutoEngine& m = *e->moteur_auto();
    EXPECT_TRUE(m._auto_doit_tourner());
    // The label is matched as one string with its line break. Nothing has been filed yet, so the
    // count reads 0.
    EXPECT_TRUE(widget<toolkit::KitLabel>(
        page, "Les nouveaux fichiers des dossiers surveillés sont rangés tout seuls, avec votre plan de rangement.\n"
              "Actif · 0 fichier(s) rangé(s) aujourd’hui"));

    // A dropped file, its wait taken as over, goes through the program's
    // own queue to the journal.
    data.write("W/note.txt", "hello");
    // This pass notes the file in _auto_vus. Its first sighting is then moved back 31 seconds, so
    // the next pass takes it as ready and starts the filing.
    m._auto_traiter();
    const std::string chemin = (data / "W/note.txt").string();
    ASSERT_TRUE(m._auto_vus.count(chemin));
    m._auto_vus[chemin].premier -= std::chrono::seconds(31);
    m._auto_traiter();
    // The filing ends after the pass has returned, so the source, the journal and the destination
    // are checked only when the flag has dropped.
    ASSERT_TRUE(wait_for([&] { return !m._auto_travail_en_cours; }));
    EXPECT_FALSE(fs::exists(chemin));
    ASSERT_EQ(m._auto_activite.size(), 1u);
    EXPECT_TRUE(fs::exists(*m._auto_activite[0].dst));
    EXPECT_TRUE(fs::exists(data / "QUENZA" / "activite_auto.json"));

    // The callback and the wirings are released before the application is destroyed, and the last
    // turn() lets the remaining events run while the temporary folder still exists.
    langue->changement.reset();
    b->liberer();
    e->liberer();
    app->destroy();
    turn();
}

}  // namespace
}  // namespace quenza::app
