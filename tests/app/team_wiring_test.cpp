// Two computers sharing one sorting plan, as users see them: each station is
// a run of the whole program over a data folder of its own, both pointed at
// one shared folder. The first creates the team with a code and saves a plan
// in the Enterprise page; the second joins, adopts that plan, sees it locked
// until it types the code, and both appear in the Team tab.

#include "app/enterprise_wiring.h"
#include "app/language_wiring.h"
#include "app/main_window.h"
#include "app/plan_wiring.h"
#include "app/quenza_app.h"
#include "app/team_wiring.h"
#include "app/wiring.h"
#include "operations/ui_queue.h"
#include "enterprise/display_helpers.h"
#include "autosort/auto_team_settings.h"
#include "team/team_code.h"
#include "team/team_store.h"
#include "sorting/date_reader.h"
#include "support/temp_dir.h"
#include "texts/enterprise_texts.h"
#include "support/widgets.h"
#include "toolkit/button.h"
#include "toolkit/entry.h"
#include "toolkit/filedialog.h"
#include "toolkit/label.h"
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

std::string en_texte(const char* cle) { return texts::_ent_textes(texts::EN).at(cle).get<std::string>(); }

// A shared folder under a fresh root, which the folder chooser answers
// until `forget()` or the end of the test, a failed assertion included.
struct SharedFolder {
    SharedFolder() {
        fs::create_directories(shared);
        toolkit::set_directory_chooser(
            [this](QWidget*, const QString&, const QString&) { return QString::fromStdString(shared.string()); });
    }
    ~SharedFolder() { forget(); }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    void forget() { toolkit::set_directory_chooser(std::nullopt); }

    test::TempDir root;
    fs::path shared = root / "Shared";
};

// One computer: a run of the program over its own data folder and user.
struct Station {
    Station(const fs::path& data, const std::string& user) : env("LOCALAPPDATA", data.string()), user_env("USERNAME", user) {
        sorting::init_date_reader();
        BuilderHooks hooks;
        langue = brancher_langue(hooks);
        b = brancher_application(hooks);
        e = brancher_entreprise(hooks);
        fenetre = std::make_shared<MainWindow>(std::move(hooks));
        e->fenetre = fenetre;
        plan = brancher_plan(*b, *e, fenetre);
        equipe = brancher_equipe(*b, *e, *plan);
        ShellServices services;
        services.builder = constructeur_branche(b, fenetre);
        services.history = b;
        services.enterprise = e;
        services.plan = plan;
        app = QUENZAApp::create(services, false);
        LanguageSwitchHost host = language_switch_host(app->shell(), *fenetre, app);
        e->brancher_langue(host);
        attacher_langue(*langue, std::move(host));
        turn();
        langue->changement->_changer_langue("EN");
        fenetre->navigation()._afficher_page("entreprise");
        turn();
    }
    ~Station() {
        if (langue) langue->changement.reset();
        b->liberer();
        equipe->liberer();
        e->liberer();
        plan->liberer();
        app->destroy();
        turn();
    }
    std::shared_ptr<toolkit::W> page() const { return fenetre->pw.page_entreprise.lock(); }
    enterprise::PartageEquipeFichiers& team() const { return *equipe->equipe(); }
    // The team worker has done everything asked of it and the UI thread
    // has taken what it sent back, however slow the machine: a read still
    // on its way would swallow the next refresh.
    void settle() {
        operations::UiQueue& queue = app->shell().ui_queue();
        for (int k = 0; k < 10; ++k) {
            team().travailleur().vider();
            do {
                queue._traiter_file_ui();
            } while (queue.pending_count() > 0);
            turn();
        }
    }
    // Until the team worker has done its part and the page shows `text`.
    bool wait_label(const std::string& text) {
        return wait_for([&] {
            team().travailleur().vider();
            return shows(page(), text);
        });
    }
    // The team card of the mode choice, then the Team tab it opens.
    void choose_team_use() {
        auto choose = buttons(page(), "Choose");
        ASSERT_EQ(choose.size(), 2u) << "the mode choice screen: one computer, or a team";
        choose[1]->invoke();
        ASSERT_TRUE(wait_for([&] { return button(page(), "Join a team plan") != nullptr; }));
    }
    // The team card, the shared folder the chooser gives, the code typed
    // twice, then "Create the team plan".
    void create_team(const std::string& code) {
        choose_team_use();
        button(page(), "Choose…")->invoke();
        auto codes = entries(page());
        ASSERT_EQ(codes.size(), 2u);
        type_into(codes[0], code);
        type_into(codes[1], code);
        button(page(), "Create the team plan")->invoke();
    }
    void screenshot(const std::string& name) {
        app->deiconify();
        app->geometry(toolkit::Value("1440x1200"));
        for (int k = 0; k < 5; ++k) {
            app->update_idletasks();
            QApplication::processEvents();
        }
        const QPixmap shot = app->qw()->grab();
        ASSERT_FALSE(shot.isNull());
        const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) / (name + ".png");
        EXPECT_TRUE(shot.save(QString::fromStdString(out.string())));
    }

    test::ScopedEnv env;
    test::ScopedEnv user_env;
    std::shared_ptr<Branchement> b;
    std::shared_ptr<EntrepriseBranchement> e;
    std::shared_ptr<PlanBranchement> plan;
    std::shared_ptr<EquipeBranchement> equipe;
    std::shared_ptr<LangueBranchement> langue;
    std::shared_ptr<MainWindow> fenetre;
    std::shared_ptr<QUENZAApp> app;
};

TEST(TeamWiring, OneStationCreatesATeamAndSavesAPlanTheOtherJoinsAndAdoptsIt) {
    SharedFolder folder;
    test::TempDir& root = folder.root;
    const fs::path& shared = folder.shared;
    const fs::path plan_file = shared / "QUENZA_Equipe" / "plan_equipe.json";

    {
        Station a(root / "DataA", "alice");
        a.create_team("7391");
        ASSERT_TRUE(button(a.page(), "Change the code")) << "the creator may edit at once";
        EXPECT_EQ(a.app->shell().ent_config.equipe.mode, "equipe");

        // The plan written in the filing-plan tab goes to the shared folder.
        button(a.page(), "Filing plan")->invoke();
        turn();
        ASSERT_TRUE(shows(a.page(), "\u25C6  Editing allowed on this computer until QUENZA is closed."));
        plan::EditeurPlanIntegre* ed = a.plan->editeur();
        ASSERT_TRUE(ed);
        type_into(ed->lignes()[0].dossier, "Invoices");
        type_into(ed->lignes()[0].mots, "invoice");
        button(a.page(), "Save the plan")->invoke();
        const Json saved = Json::parse(test::read_file(plan_file));
        EXPECT_EQ(saved.at("revision"), 2);
        EXPECT_EQ(saved.at("plan").at("regles").at(0).at("dossier"), "Invoices");
        EXPECT_TRUE(team::_equipe_code_valide(saved.at("code"), "7391"));
        EXPECT_FALSE(fs::exists(root / "DataA" / "QUENZA" / "plan_rangement.json"))
            << "a team save never writes the station's own plan file";
        ASSERT_EQ(a.e->moteur_auto()->plan().regles.size(), 1u) << "the automatic engine files with the saved plan";
        EXPECT_EQ(a.e->moteur_auto()->plan().regles[0].dossier, "Invoices");
        EXPECT_EQ(std::distance(fs::directory_iterator(shared / "QUENZA_Equipe" / "versions"), fs::directory_iterator()), 1)
            << "revision 1 kept";
        a.screenshot("team_station_A_saved_EN");
    }

    {
        Station b(root / "DataB", "bob");
        EXPECT_TRUE(b.app->shell().plan_rangement.regles.empty()) << "its own plan, before joining";
        EXPECT_EQ(b.e->moteur_auto()->plan(), autosort::plan_tri_recommande()) << "the built-in sort, before joining";
        b.choose_team_use();
        button(b.page(), "Choose…")->invoke();
        button(b.page(), "Join a team plan")->invoke();
        ASSERT_TRUE(button(b.page(), "Edit with the code")) << "joined, and locked";
        ASSERT_EQ(b.app->shell().plan_rangement.regles.size(), 1u);
        EXPECT_EQ(b.app->shell().plan_rangement.regles[0].dossier, "Invoices");
        EXPECT_EQ(b.e->moteur_auto()->plan(), sorting::plan_normaliser(b.app->shell().plan_rangement))
            << "the automatic engine files with the team plan it joined";
        ASSERT_TRUE(b.wait_label("bob · seen just now"));
        const std::string host = team::IdentitePoste::systeme().poste();
        EXPECT_TRUE(shows(b.page(), host + "  (this computer)"));
        EXPECT_TRUE(shows(b.page(), "alice · seen just now")) << "the creator's presence";
        b.screenshot("team_station_B_joined_EN");

        button(b.page(), "Filing plan")->invoke();
        turn();
        EXPECT_TRUE(shows(b.page(), "\u25C6  Managed by your manager: this plan applies automatically on this computer."));
        ASSERT_TRUE(b.plan->editeur());
        EXPECT_TRUE(b.plan->editeur()->lecture()) << "read-only until the code is typed";
        EXPECT_EQ(b.plan->editeur()->lignes().at(0).dossier->get(), "Invoices");

        button(b.page(), "Edit with the code")->invoke();
        auto d = dialog();
        ASSERT_TRUE(d);
        type_into(entries(d).at(0), "7391");
        button(d, "Confirm")->invoke();
        ASSERT_TRUE(wait_for([&] { return shows(b.page(), "\u25C6  Editing allowed on this computer until QUENZA is closed."); }));
        EXPECT_FALSE(b.plan->editeur()->lecture());
        b.screenshot("team_station_B_unlocked_EN");
    }
    folder.forget();
}

// A save refused because another station saved first leaves typed rows
// that belong to the team plan. Leaving the team says they go, Cancel keeps
// them, and once left nothing remains that the close would warn about.
TEST(TeamWiring, LeavingAfterARefusedSaveSettlesTheEditSoTheCloseDoesNotWarn) {
    SharedFolder folder;
    test::TempDir& root = folder.root;
    const fs::path& shared = folder.shared;
    Station a(root / "DataA", "alice");
    a.create_team("7391");
    ASSERT_TRUE(button(a.page(), "Change the code"));

    button(a.page(), "Filing plan")->invoke();
    turn();
    plan::EditeurPlanIntegre* ed = a.plan->editeur();
    ASSERT_TRUE(ed);
    // Another station saves while this one edits.
    {
        team::DemandeEcriture d;
        d.dossier = shared;
        d.plan = sorting::plan_rangement_vide();
        d.code = team::_equipe_lire(shared)->code;
        const team::IssueEcriture autre =
            team::_equipe_ecrire(d, {"AUTRE", "marie", ""}, team::horloge_systeme());
        ASSERT_TRUE(autre.ok);
    }
    type_into(ed->lignes()[0].dossier, "Invoices");
    type_into(ed->lignes()[0].mots, "invoice");
    button(a.page(), "Save the plan")->invoke();
    ASSERT_TRUE(ed->lbl_message());
    const std::string refus = ed->lbl_message()->cget("text").to_text();
    EXPECT_NE(refus.find("AUTRE (marie)"), std::string::npos) << "refused as a conflict: " << refus;
    EXPECT_EQ(team::_equipe_lire(shared)->modifie_par, "AUTRE (marie)");
    EXPECT_TRUE(a.plan->modifications_non_enregistrees());

    const std::string perdu = "Your unsaved changes to the plan will be discarded.";
    button(a.page(), "Team")->invoke();
    ASSERT_TRUE(wait_for([&] { return button(a.page(), "Back to this computer’s plan") != nullptr; }));
    button(a.page(), "Back to this computer’s plan")->invoke();
    auto d = dialog();
    ASSERT_TRUE(d);
    EXPECT_TRUE(shows(d, en_texte("team_leave_confirm") + "\n\n" + perdu)) << "asked first: rows were typed";
    ASSERT_TRUE(button(d, "Cancel"));
    button(d, "Cancel")->invoke();
    EXPECT_EQ(a.app->shell().ent_config.equipe.mode, "equipe");
    EXPECT_TRUE(a.plan->modifications_non_enregistrees()) << "cancelled: the edit stays";

    button(a.page(), "Back to this computer’s plan")->invoke();
    d = dialog();
    ASSERT_TRUE(d);
    button(d, "Confirm")->invoke();
    turn();
    EXPECT_EQ(a.app->shell().ent_config.equipe.mode, "poste");
    EXPECT_FALSE(a.plan->modifications_non_enregistrees()) << "nothing left for the close to warn about";
    ASSERT_TRUE(wait_for([&] { return button(a.page(), "Filing plan") != nullptr; }));
    button(a.page(), "Filing plan")->invoke();
    turn();
    ASSERT_TRUE(a.plan->editeur());
    EXPECT_NE(a.plan->editeur()->lignes().at(0).dossier->get(), "Invoices") << "the plan tab shows the own plan";
    EXPECT_FALSE(a.plan->modifications_non_enregistrees());
    folder.forget();
}

// The plan editor window open on top: a newer plan another station saved
// shows on the Team tab behind it, and the edit the window holds keeps the
// revision it started from.
TEST(TeamWiring, BehindTheOpenPlanWindowTheTeamTabShowsTheNewerPlan) {
    SharedFolder folder;
    test::TempDir& root = folder.root;
    const fs::path& shared = folder.shared;
    Station a(root / "DataA", "alice");
    a.create_team("7391");
    ASSERT_TRUE(button(a.page(), "Change the code")) << "the Team tab";
    folder.forget();

    a.plan->ouvrir_editeur_plan(false);
    turn();
    ASSERT_TRUE(a.plan->fenetre_plan() && a.plan->fenetre_plan()->ouverte());
    // The read the creation started has looked at the folder and come back.
    a.settle();
    {
        team::DemandeEcriture d;
        d.dossier = shared;
        d.plan = sorting::plan_rangement_vide();
        d.code = team::_equipe_lire(shared)->code;
        ASSERT_TRUE(team::_equipe_ecrire(d, {"AUTRE", "marie", ""}, team::horloge_systeme()).ok);
    }
    a.team()._equipe_tick();
    a.settle();
    ASSERT_TRUE(a.team()._equipe_info());
    ASSERT_EQ(a.team()._equipe_info()->modifie_par, "AUTRE (marie)") << "the tick reads the newer plan";
    EXPECT_TRUE(a.wait_label("\u2713  Up to date · changed on " +
                             enterprise::_ent_date_lisible(a.team()._equipe_info()->modifie_le) + " from AUTRE (marie)"));
    EXPECT_EQ(a.team()._equipe_base_edition()->revision, 1);
    EXPECT_TRUE(a.plan->fenetre_plan()->ouverte());
    a.plan->fenetre_plan()->fermer();
    turn();
}

// In team mode the automatic card offers the shared folder's Documents as
// the destination; once the shared folder is gone the same click says it
// cannot be reached and makes nothing in its place. The personal engine
// files for this user alone: its page never offers it.
TEST(TeamWiring, TheAutomaticCardFilesIntoTheSharedDocumentsWhileTheFolderIsThere) {
    SharedFolder folder;
    test::TempDir& root = folder.root;
    const fs::path& shared = folder.shared;
    Station a(root / "DataA", "alice");
    a.create_team("7391");
    ASSERT_EQ(a.app->shell().ent_config.equipe.mode, "equipe");
    folder.forget();

    const std::string commune = "\u25C6  Use the shared folder › Documents";
    button(a.page(), "Automatic")->invoke();
    turn();
    ASSERT_TRUE(button(a.page(), commune)) << "team mode shows the shared destination";
    a.screenshot("team_station_A_automatic_EN");
    button(a.page(), commune)->invoke();
    turn();
    const std::string documents = (shared / "Documents").string();
    EXPECT_EQ(a.app->shell().ent_config.auto_.destination, documents);
    EXPECT_TRUE(fs::is_directory(shared / "Documents"));
    const fs::path config = root / "DataA" / "QUENZA" / "entreprise.json";
    EXPECT_EQ(autosort::charger_reglages(config).config.auto_.destination, documents);
    EXPECT_TRUE(shows(a.page(), "\U0001F4C1  " + enterprise::_ent_chemin_court(documents)));

    // The shared folder vanished (an unplugged drive): told, nothing made.
    fs::rename(shared, root / "Unplugged");
    ASSERT_TRUE(button(a.page(), commune));
    button(a.page(), commune)->invoke();
    turn();
    auto d = dialog();
    ASSERT_TRUE(d);
    EXPECT_TRUE(shows(d, "The shared folder cannot be reached (network, NAS or office PC turned off…). Your changes are "
                         "not saved. The last known plan keeps applying on this PC."));
    EXPECT_FALSE(fs::exists(shared)) << "the shared folder was made again on this computer";
    EXPECT_EQ(a.app->shell().ent_config.auto_.destination, documents);
    d->destroy();

    a.fenetre->navigation()._afficher_page("auto");
    turn();
    EXPECT_TRUE(a.fenetre->pw.page_auto.lock());
    EXPECT_FALSE(button(a.fenetre->pw.page_auto.lock(), commune)) << "the personal page offers the team's folder";
}

}  // namespace
}  // namespace quenza::app
