// The team screens through their real widgets: the create-or-join form and
// its refusals, creating and joining, the Team tab in each state, the code
// dialogs, leaving (from the tab and from the mode choice), the banner of
// the plan tab and the next-step card.

#include "team/team_store.h"
#include "enterprise/team_views.h"

#include "enterprise/display_helpers.h"
#include "team/team_code.h"
#include "texts/enterprise_texts.h"
#include "toolkit/entry.h"
#include "toolkit/filedialog.h"
#include "toolkit/toggle.h"
#include "support/plans.h"
#include "workspace_fixture.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QPixmap>

#include <gtest/gtest.h>

#include <fstream>

namespace quenza::enterprise {
namespace {

using namespace test_support;
using namespace team;
using quenza::test::read_file;
using toolkit::KitButton;
using toolkit::KitEntry;
using toolkit::KitFrame;
using toolkit::KitLabel;
using quenza::test::plan_avec;

// The lookup uses at(), which throws on an unknown key, so a renamed text breaks the test instead
// of being compared with an empty string.
std::string en(const char* cle) { return texts::_ent_textes(texts::EN).at(cle).get<std::string>(); }

// Keeps the order in which descendants() lists the widgets. Tests index the result, for example
// at(0) for the single field of a code dialog, so that order matters.
template <class T>
std::vector<std::shared_ptr<T>> tous(const std::shared_ptr<toolkit::W>& w) {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& d : descendants(w)) {
        if (auto t = std::dynamic_pointer_cast<T>(d)) out.push_back(t);
    }
    return out;
}

// Goes through the whole registry and keeps the last living toplevel, so with several open the
// latest entry wins. Expired weak pointers and closed windows are skipped. Returns null when no
// dialog is open, which callers check or pass to appuyer().
std::shared_ptr<toolkit::KitToplevel> dialogue() {
    std::shared_ptr<toolkit::KitToplevel> d;
    for (auto& w : toolkit::TOPLEVELS()) {
        if (auto t = std::dynamic_pointer_cast<toolkit::KitToplevel>(w.lock()); t && t->_alive) d = t;
    }
    return d;
}

// Drives the real team screens over a real PartageEquipeFichiers and its worker, with a temporary
// folder standing for the team's share. A test calls brancher() first, then acts through the
// button texts. Work done by the worker shows on screen only after finir() or attendre_texte() has
// drained it and run the event loop.
class TeamViews : public WorkspaceTest {
protected:
    // The directory chooser is replaced for the whole process, so no native dialog opens. It reads
    // choix_dossier_ at each press, which lets a test change the answer between two presses.
    TeamViews() {
        fs::create_directories(partage_);
        plan_ = plan_avec("MonPlan");
        plan_local_ = plan_;
        toolkit::set_directory_chooser([this](QWidget*, const QString&, const QString&) {
            return QString::fromStdString(choix_dossier_);
        });
    }
    // The installed chooser captures this fixture, so it must be taken out before the fixture dies
    // or a later test would call into a destroyed object.
    ~TeamViews() override { toolkit::set_directory_chooser(std::nullopt); }

    // Builds the station in a fixed order: settings on disk, services, sharing object, screens,
    // then the start. The ASSERT inside only returns from this function, so callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE to stop there too. The two optional functions stand for the plan
    // editor: whether rows are typed but not saved, and how to end the edit.
    void brancher(IdentitePoste id = {"POSTE-A", "alice", ""}, const std::string& choix = "equipe",
                  std::function<bool()> edition_plan = {}, std::function<void()> clore_edition = {}) {
        // Only the choice is set and the mode keeps its default, so the station starts outside a
        // team even when the choice is "equipe".
        AutoTeamSettings s;
        s.equipe.choix = choix;
        ASSERT_TRUE(autosort::sauver_reglages(fichier(), s));
        ServicesEquipe e;
        brancher_reglages(e, config_);
        e.plan_rangement = &plan_;
        e.lang = [this] { return lang_; };
        e.operation_en_cours = [] { return false; };
        e.sauver_config = [this] { return espace()._ent_sauver_config(); };
        e.charger_plan_local = [this] { return plan_local_; };
        e.after = [this](int ms, std::function<void()> f) { hote_->after(ms, std::move(f)); };
        // The queued connection makes the worker's results wait in the application's event queue.
        // They are applied only when the test runs the loop, which is what lets a test hold a
        // result back.
        e.vers_ui = [](std::function<void()> f) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
        };
        e.fichier_cache = dir_ / "QUENZA" / "plan_equipe_cache.json";
        e.identite = std::move(id);
        VuesEquipe vues = vues_equipe(espace());
        vues.maj_resume_config = [this] { ++resumes_; };
        vues.clore_edition_plan = std::move(clore_edition);
        // equipe_ is reached through this when a change is told, not captured by value: the
        // sharing object is made a few lines further down and the pointer is still null here.
        e.changement = [this, vues = std::move(vues)](ChangementEquipe quoi) {
            reagir_changement_equipe(quoi, *equipe_, vues);
        };
        espace().vues().edition_plan_non_enregistree = std::move(edition_plan);
        equipe_ = std::make_shared<PartageEquipeFichiers>(std::move(e));
        espace().set_equipe(equipe_);
        ecrans_ = std::make_unique<EcransEquipe>(espace(), *equipe_);
        ecrans_->installer();
        demarrer();
    }
    // One round is not enough, since a result taken on the UI thread can ask the worker for more.
    // Each round drains the worker first, then delivers what it posted. Does nothing before
    // brancher() has made the sharing object.
    void finir() {
        if (!equipe_) return;
        for (int i = 0; i < 10; ++i) {
            equipe_->travailleur().vider();
            tour();
        }
    }
    // The station list comes from the worker: its rows show a few turns
    // after the tab is drawn. Bounded; false when `t` never showed.
    bool attendre_texte(const std::string& t) {
        // Looks before it drains, so a text already on screen costs nothing. The look after the
        // loop covers the last finir(), whose effect no turn of the loop has checked.
        for (int i = 0; i < 50; ++i) {
            if (contient(vus(), t)) return true;
            finir();
        }
        return contient(vus(), t);
    }
    void onglet_equipe() {
        espace()._ent_changer_onglet(ONGLET_EQUIPE);
        tour();
    }
    // Null when the page has no such button, so tests also use it to check that a button is
    // absent.
    std::shared_ptr<KitButton> bouton(const std::string& t) { return trouver<KitButton>(page(), t); }
    // A button that is not there fails the test instead of crashing it.
    template <class T = KitButton>
    static void appuyer(const std::shared_ptr<toolkit::W>& dans, const std::string& t) {
        // A null parent is treated as a missing button. This lets a test write appuyer(dialogue(),
        // "Confirm") without first checking that a dialog opened.
        auto b = dans ? trouver<T>(dans, t) : nullptr;
        if (!b) {
            ADD_FAILURE() << "no button " << t;
            return;
        }
        b->invoke();
    }
    void appuyer(const std::string& t) { appuyer(page(), t); }
    // The error line has no name to search for, so it is recognised by its colours: danger text on
    // anything but the danger background, which rules out labels drawn as alert boxes. It is found
    // even while its text is empty. Null when the page has none.
    std::shared_ptr<KitLabel> erreur() {
        for (const auto& l : tous<KitLabel>(page())) {
            if (l->cget("text_color").to_text() == couleur(hote_->_palette(), "danger").to_text() &&
                l->cget("fg_color").to_text() != couleur(hote_->_palette(), "danger_bg").to_text()) {
                return l;
            }
        }
        return nullptr;
    }
    // Takes every entry of the page. On the create-or-join form these are the code, then its
    // confirmation.
    std::vector<std::shared_ptr<KitEntry>> codes() { return tous<KitEntry>(page()); }
    // Both fields are emptied first, because inserting at 0 would put the new text in front of
    // what an earlier case typed.
    void taper(const std::string& a, const std::string& b) {
        auto e = codes();
        ASSERT_EQ(e.size(), 2u);
        e[0]->delete_(0, "end");
        e[0]->insert(0, a);
        e[1]->delete_(0, "end");
        e[1]->insert(0, b);
    }
    // The answer stays set after the press, so a later "Choose…" gives the same folder until the
    // test changes or clears it.
    void choisir_dossier(const fs::path& p) {
        choix_dossier_ = p.string();
        appuyer("Choose…");
    }
    // The team plan made in the shared folder from the Team tab, code 1234.
    void creer_plan_equipe() {
        // Counts on the code box being ticked by default, so the two fields are used. The station
        // ends up as the unlocked creator, and the closing finir() lets the worker write its
        // presence file, which several tests read or expect to see removed.
        onglet_equipe();
        choisir_dossier(partage_);
        taper("1234", "1234");
        appuyer("Create the team plan");
        finir();
    }
    // Writes the picture beside the test program. Only the saving is checked, not the pixels, so a
    // change of look does not fail a test.
    void capture(const std::string& nom) {
        if (auto p = espace().page_entreprise()) p->grid();
        hote_->root->deiconify();
        hote_->root->geometry(toolkit::Value("1200x1100"));
        // Several turns let the new size reach the nested layouts, and the redraws they ask for,
        // before the window is grabbed.
        for (int k = 0; k < 5; ++k) {
            hote_->root->update_idletasks();
            tour();
        }
        const QPixmap shot = hote_->root->qw()->grab();
        const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) / (nom + ".png");
        EXPECT_TRUE(shot.save(QString::fromStdString(out.string())));
    }
    // Read from the disk at each call, so a test sees what the other stations would read at that
    // moment and not this station's memory.
    Json fichier_plan() const { return Json::parse(read_file(partage_ / "QUENZA_Equipe" / "plan_equipe.json")); }
    // A team made by another station, before this one joins.
    void equipe_d_un_autre(const std::string& code) {
        // Goes straight through the store functions, without a second sharing object or worker, so
        // the team is complete on disk when this returns. It may therefore run before brancher().
        DemandeEcriture d;
        d.dossier = partage_;
        d.plan = plan_avec("PlanDuResponsable");
        d.code = _equipe_nouveau_code(code).payload;
        d.creation = true;
        const IdentitePoste r{"POSTE-R", "resp", ""};
        const IssueEcriture e = _equipe_ecrire(d, r, horloge_systeme());
        ASSERT_TRUE(e.ok);
        // The presence record is built from the version just written, so this station's row counts
        // as up to date. ecrire_presence() gives something that tests true on failure, hence
        // ASSERT_FALSE.
        ASSERT_FALSE(ecrire_presence(partage_, r, record_presence(r, &*e.ecrit, heure_iso_locale(std::chrono::system_clock::now()))));
    }

    // Two stations save a moment apart and the other one wins: this
    // station's save is refused as a conflict, and the Team tab behind the
    // plan window tells the newer plan and the other station's row as up to
    // date at once, not at the next minute's refresh. With
    // `lecture_en_route`, a read of the shared plan made just before the
    // other station saved is still on its way back when the save is refused.
    void sauvegarde_refusee_puis_onglet_equipe(bool lecture_en_route) {
        ASSERT_NO_FATAL_FAILURE(brancher());
        creer_plan_equipe();
        onglet_equipe();
        ASSERT_TRUE(attendre_texte("POSTE-A  (this computer)"));
        // From here the plan window counts as open: a newer plan may be shown behind it, but the
        // base of the running edit must not move.
        espace().vues().fenetre_plan_ouverte = [] { return true; };
        // Both bases are taken before the other station writes. The first is handed to the save
        // below, which must be refused because the shared revision has moved on since.
        const plan::BaseEdition base = equipe_->revision_lue();
        const auto base_fenetre = equipe_->_equipe_base_edition();
        if (lecture_en_route) {
            // The worker finishes the read, but no event loop turn follows, so its result stays
            // queued. finir() delivers it after the refused save, when it is older than what the
            // station already knows and must not win.
            equipe_->_equipe_tick();
            equipe_->travailleur().vider();
        }

        const IdentitePoste marie{"POSTE-M", "marie", ""};
        DemandeEcriture d;
        d.dossier = partage_;
        d.plan = plan_avec("PlanDeMarie");
        // The protection already in the file is passed on unchanged, so the other station's save
        // changes the plan and leaves the team's code as it was.
        d.code = fichier_plan().at("code");
        const IssueEcriture gagnante = _equipe_ecrire(d, marie, horloge_systeme());
        ASSERT_TRUE(gagnante.ok);
        ASSERT_FALSE(ecrire_presence(partage_, marie,
                                     record_presence(marie, &*gagnante.ecrit,
                                                     heure_iso_locale(std::chrono::system_clock::now()))));

        ASSERT_FALSE(equipe_->_equipe_ecrire_plan(plan_avec("PlanDAlice"), base));
        ASSERT_EQ(equipe_->_equipe_derniere_erreur(), ERR_CONFLIT);
        finir();
        EXPECT_TRUE(attendre_texte("\u2713  Up to date · changed on " + _ent_date_lisible(gagnante.ecrit->modifie_le) +
                                   " from POSTE-M (marie)"));
        EXPECT_TRUE(attendre_texte("POSTE-M"));
        EXPECT_FALSE(contient(vus(), "Older version")) << "the other station holds the plan this one now shows";
        EXPECT_EQ(plan_.regles.at(0).dossier, "PlanDeMarie");
        // Were the base moved to the newer revision, the next save from the window would pass as
        // current and overwrite a plan its user never started from.
        EXPECT_EQ(equipe_->_equipe_base_edition(), base_fenetre) << "the window's edit keeps its base";
    }

    fs::path partage_ = dir_ / "Partage";
    // The next answer of the directory chooser; empty stands for a cancelled dialog.
    std::string choix_dossier_;
    // What the station gets back when it leaves the team. It starts equal to plan_, so a test that
    // checks the restoring gives it another folder name first.
    sorting::SortingPlan plan_local_;
    // Counts the requests to refresh the settings summary.
    int resumes_ = 0;
    std::shared_ptr<PartageEquipeFichiers> equipe_;
    // Built over *equipe_ and declared after it, so it is destroyed first.
    std::unique_ptr<EcransEquipe> ecrans_;
};

TEST_F(TeamViews, TheFormStartsEmptyAndShowsEachRefusalInItsErrorLine) {
    ASSERT_NO_FATAL_FAILURE(brancher());
    // Set while the mode is still "poste", as for a station that left a team earlier: the folder
    // stays in its settings but the form must not offer it.
    config_.equipe.dossier_commun = "/ancien/dossier";
    onglet_equipe();
    const auto v = vus();
    EXPECT_TRUE(contient(v, "Team plan"));
    EXPECT_TRUE(contient(v, "\u25C6  This computer uses its own filing plan."));
    EXPECT_TRUE(contient(v, "\U0001F4C1  No folder chosen")) << "never the folder of an earlier team";
    EXPECT_TRUE(contient(v, "The folder every PC can open: network drive, NAS or shared folder."));
    EXPECT_TRUE(contient(v, "QUENZA never stores the code, only its fingerprint. Keep it somewhere safe."));
    auto case_code = trouver<toolkit::KitCheckBox>(page(), "Protect the team plan with a code");
    ASSERT_TRUE(case_code);
    EXPECT_EQ(case_code->get(), 1);
    ASSERT_EQ(codes().size(), 2u);
    EXPECT_EQ(codes()[0]->cget("placeholder_text").to_text(), "Code (at least 4 characters)");
    EXPECT_EQ(codes()[1]->cget("placeholder_text").to_text(), "Confirm the code");
    for (const auto& e : codes()) EXPECT_EQ(e->_le->echoMode(), QLineEdit::Password);
    // The line exists before any refusal, with an empty text; a refusal fills it in place.
    ASSERT_TRUE(erreur());
    EXPECT_EQ(texte_de(erreur()), "");

    // The code fields are empty too, yet the message is about the folder: the folder is checked
    // before the codes.
    appuyer("Create the team plan");
    EXPECT_EQ(texte_de(erreur()), "Choose the shared folder.");
    appuyer("Join a team plan");
    EXPECT_EQ(texte_de(erreur()), "Choose the shared folder.");

    choisir_dossier(partage_);
    EXPECT_TRUE(contient(vus(), "\U0001F4C1  " + _ent_chemin_court(partage_.string())));
    choix_dossier_.clear();
    appuyer("Choose…");
    EXPECT_TRUE(contient(vus(), "\U0001F4C1  " + _ent_chemin_court(partage_.string()))) << "a cancel keeps the choice";

    const struct {
        const char* nom;
        // Each pair breaks one rule. "123" twice matches but is under four characters; "1234" and
        // "1235" are long enough but differ; " 12 " without its blanks is "12", which matches but
        // is too short.
        const char* a;
        const char* b;
    } cas[] = {{"TooShort", "123", "123"}, {"Differ", "1234", "1235"}, {"BlanksDoNotCount", " 12 ", "12"}};
    for (const auto& c : cas) {
        taper(c.a, c.b);
        appuyer("Create the team plan");
        EXPECT_EQ(texte_de(erreur()), "The two codes do not match, or the code is too short.") << c.nom;
    }
    // The bad codes of the last case are still in the fields. Joining does not look at them, so
    // the refusal is about the plan missing from the folder.
    appuyer("Join a team plan");
    EXPECT_EQ(texte_de(erreur()), "No team plan in this folder. Create it from the manager’s computer.");
    EXPECT_EQ(config_.equipe.mode, "poste");
    // No refused attempt may leave anything in the shared folder, or the next station would find a
    // half-made team.
    EXPECT_FALSE(fs::exists(partage_ / "QUENZA_Equipe"));
    capture("team_form_EN");
}

TEST_F(TeamViews, CreatingWithACodeWritesOnlyItsFingerprintAndShowsTheUnlockedCreator) {
    ASSERT_NO_FATAL_FAILURE(brancher());
    onglet_equipe();
    choisir_dossier(partage_);
    // The blanks fall at different ends, so the two fields match only if both are trimmed to
    // "1234". The fingerprint checked below is that of the trimmed code.
    taper("1234 ", " 1234");
    appuyer("Create the team plan");
    // Read before any finir(): the plan file is already written when the button press returns,
    // without waiting for the worker.
    const Json code = fichier_plan().at("code");
    EXPECT_TRUE(_equipe_code_valide(code, "1234"));
    EXPECT_EQ(code.at("sel").get<std::string>().size(), 32u);
    EXPECT_EQ(code.at("empreinte").get<std::string>().size(), 64u);
    EXPECT_EQ(fichier_plan().at("plan").at("regles").at(0).at("dossier"), "MonPlan");
    // Loaded again from the file rather than read from config_, which proves that the new mode was
    // saved.
    EXPECT_EQ(autosort::charger_reglages(fichier()).config.equipe.mode, "equipe");
    EXPECT_TRUE(equipe_->_equipe_deverrouille());

    finir();
    const auto v = vus();
    const std::string date = _ent_date_lisible(fichier_plan().at("modifie_le").get<std::string>());
    EXPECT_TRUE(contient(v, "\u2713  Up to date · changed on " + date + " from POSTE-A (alice)"));
    EXPECT_TRUE(contient(v, "\U0001F512  Protected by a code  \u00B7  Editing allowed on this computer until QUENZA is closed."));
    for (const char* b : {"Change the code", "Lock", "Back to this computer’s plan"}) EXPECT_TRUE(bouton(b)) << b;
    EXPECT_FALSE(bouton("Create the team plan"));
    EXPECT_TRUE(contient(v, "POSTE-A  (this computer)"));
    EXPECT_TRUE(contient(v, "alice · seen just now"));
    EXPECT_TRUE(contient(v, "Plan up to date"));
    EXPECT_FALSE(bouton("Remove")) << "never on this station's own row";
    capture("team_tab_unlocked_EN");
}

TEST_F(TeamViews, JoiningGivesALockedStationThatTheCodeDialogUnlocks) {
    equipe_d_un_autre("1234");
    ASSERT_NO_FATAL_FAILURE(brancher({"POSTE-B", "bob", ""}));
    onglet_equipe();
    choisir_dossier(partage_);
    // Two codes that do not match are typed on purpose: joining ignores both fields and leaves the
    // station locked.
    taper("n'importe", "quoi");
    appuyer("Join a team plan");
    finir();
    EXPECT_EQ(config_.equipe.mode, "equipe");
    EXPECT_EQ(plan_.regles.at(0).dossier, "PlanDuResponsable");
    EXPECT_TRUE(equipe_->_equipe_lecture_seule());
    EXPECT_TRUE(contient(vus(), "\U0001F512  Protected by a code  \u00B7  Managed by your manager: this plan applies automatically on this computer."));
    EXPECT_TRUE(bouton("Edit with the code"));
    EXPECT_FALSE(bouton("Change the code"));
    ASSERT_TRUE(attendre_texte("POSTE-R"));
    EXPECT_TRUE(contient(vus(), "POSTE-B  (this computer)"));
    EXPECT_TRUE(contient(vus(), "resp · seen just now"));
    EXPECT_FALSE(bouton("Remove")) << "a locked station removes no station";
    capture("team_tab_locked_EN");

    appuyer("Edit with the code");
    auto d = dialogue();
    ASSERT_TRUE(d);
    EXPECT_TRUE(contient(textes(d), "Enter the manager’s code."));
    auto champ = tous<KitEntry>(d).at(0);
    EXPECT_EQ(champ->_le->echoMode(), QLineEdit::Password);
    // An empty field is answered like a wrong code and the dialog stays open for another try.
    appuyer(d, "Confirm");
    EXPECT_TRUE(contient(textes(d), "Wrong code.")) << "an empty field";
    champ->insert(0, "0000");
    appuyer(d, "Confirm");
    EXPECT_TRUE(d->_alive);
    EXPECT_TRUE(contient(textes(d), "Wrong code."));
    // The refused code is still in the field, so it is cleared before the good one is typed.
    champ->delete_(0, "end");
    champ->insert(0, " 1234 ");
    appuyer(d, "Confirm");
    EXPECT_FALSE(d->_alive);
    // The page is rebuilt by a delayed call and not inside the button press. The test runs that
    // delay itself, and only then looks for the buttons of an unlocked station.
    hote_->fire(RECONSTRUCTION_DIFFEREE_MS);
    EXPECT_FALSE(equipe_->_equipe_lecture_seule());
    EXPECT_TRUE(bouton("Change the code"));
    EXPECT_TRUE(bouton("Remove")) << "the other station's row, now that this one may edit";
}

TEST_F(TeamViews, TheTeamTabWithoutACodeThenWithOneLockedThenOffline) {
    ASSERT_NO_FATAL_FAILURE(brancher());
    onglet_equipe();
    choisir_dossier(partage_);
    // The box starts ticked, so this press unticks it. The codes typed next, short and different,
    // would be refused if they still counted.
    appuyer<toolkit::KitCheckBox>(page(), "Protect the team plan with a code");
    taper("x", "y");
    appuyer("Create the team plan");
    EXPECT_TRUE(fichier_plan().at("code").is_null());
    // The creator's presence, written by the worker, has made the stations'
    // folder.
    finir();
    // Another station, seen two hours ago with an older version, whose name
    // carries markup and a placeholder: shown as written.
    const std::string vu = heure_iso_locale(std::chrono::system_clock::now() - std::chrono::hours(2));
    // The empty user name tests the line without a separator, and a plan version from 2000 is
    // older than any made by this run, which gives "Older version".
    const Json autre = {{"id", "AUTRE"}, {"poste", "<b>AUTRE</b> {date}"}, {"utilisateur", ""}, {"vu", vu},
                        {"plan", "2000-01-01T00:00:00"}};
    ASSERT_TRUE(std::ofstream(partage_ / "QUENZA_Equipe" / "postes" / "AUTRE.json") << autre.dump());
    // Drawing the tab again asks for the station list anew, so the file just added is read.
    onglet_equipe();
    finir();
    ASSERT_TRUE(attendre_texte("<b>AUTRE</b> {date}")) << "the station written while the tab was shown";
    auto v = vus();
    EXPECT_TRUE(contient(v, "\U0001F512  No code: every change is confirmed and logged."));
    EXPECT_TRUE(bouton("Add a code"));
    EXPECT_TRUE(bouton("Back to this computer’s plan"));
    EXPECT_FALSE(bouton("Lock"));
    EXPECT_TRUE(contient(v, "<b>AUTRE</b> {date}"));
    EXPECT_TRUE(contient(v, "seen 2 h ago")) << "no user name, no joint";
    EXPECT_TRUE(contient(v, "Older version"));
    capture("team_tab_nocode_EN");

    ASSERT_TRUE(bouton("Remove")) << "the other station's row";
    appuyer("Remove");
    finir();
    EXPECT_FALSE(fs::exists(partage_ / "QUENZA_Equipe" / "postes" / "AUTRE.json"));
    EXPECT_FALSE(contient(vus(), "<b>AUTRE</b> {date}"));

    appuyer("Add a code");
    auto d = dialogue();
    ASSERT_TRUE(d);
    auto champ = tous<KitEntry>(d).at(0);
    // Three characters are one too few. Adding "d" at position 3 below gives "abcd", which also
    // shows that the refusal kept both the dialog and its text.
    champ->insert(0, "abc");
    appuyer(d, "Confirm");
    EXPECT_TRUE(contient(textes(d), "The two codes do not match, or the code is too short."));
    champ->insert(3, "d");
    appuyer(d, "Confirm");
    EXPECT_FALSE(d->_alive);
    EXPECT_TRUE(_equipe_code_valide(fichier_plan().at("code"), "abcd"));
    // Runs the delayed rebuild, without which the tab would still show the buttons of a team
    // without a code.
    hote_->fire(RECONSTRUCTION_DIFFEREE_MS);
    appuyer("Lock");
    EXPECT_TRUE(equipe_->_equipe_lecture_seule());
    EXPECT_TRUE(bouton("Edit with the code"));

    // Renaming the folder makes the configured path vanish, as an unplugged drive would. The tick
    // then asks for a read that fails, and finir() brings the failure to the screen.
    fs::rename(partage_, dir_ / "Debranche");
    equipe_->_equipe_tick();
    finir();
    EXPECT_TRUE(contient(vus(), "\u26A0  Shared folder unreachable: last known version in use."));
    capture("team_tab_offline_EN");
}

TEST_F(TeamViews, WhileThePlanWindowIsOpenTheTeamTabBehindItShowsTheNewerPlanAndTheEditKeepsItsBase) {
    ASSERT_NO_FATAL_FAILURE(brancher());
    creer_plan_equipe();
    const auto base = equipe_->_equipe_base_edition();
    espace().vues().fenetre_plan_ouverte = [] { return true; };
    DemandeEcriture d;
    d.dossier = partage_;
    d.plan = plan_avec("PlanDeMarie");
    d.code = fichier_plan().at("code");
    // Written behind this station's back, so it learns of the newer plan only at the tick that
    // follows.
    ASSERT_TRUE(_equipe_ecrire(d, {"POSTE-M", "marie", ""}, horloge_systeme()).ok);
    equipe_->_equipe_tick();
    finir();
    ASSERT_EQ(equipe_->_equipe_info()->modifie_par, "POSTE-M (marie)");
    // The station's information has moved to the other author's version, while the edit in the
    // window still starts from the plan it was opened on.
    EXPECT_EQ(equipe_->_equipe_base_edition(), base) << "the window's edit started from the older plan";
    EXPECT_TRUE(attendre_texte("\u2713  Up to date · changed on " +
                               _ent_date_lisible(equipe_->_equipe_info()->modifie_le) + " from POSTE-M (marie)"));

    // The loss of the folder must reach the tab behind the open window as well, not just a newer
    // plan.
    fs::rename(partage_, dir_ / "Debranche");
    equipe_->_equipe_tick();
    finir();
    EXPECT_TRUE(contient(vus(), "\u26A0  Shared folder unreachable: last known version in use."));
}

TEST_F(TeamViews, ARefusedSaveShowsTheNewerPlanOnTheTeamTabAtOnce) { sauvegarde_refusee_puis_onglet_equipe(false); }

// Here an outdated read lands after the refusal. The screen must keep the version learnt from the
// refusal and not fall back to the older one.
TEST_F(TeamViews, ARefusedSaveShowsTheNewerPlanEvenWithAnOlderReadOnItsWayBack) {
    sauvegarde_refusee_puis_onglet_equipe(true);
}

TEST_F(TeamViews, ThisStationsRowAndTheStateAboveTellTheSameVersion) {
    ASSERT_NO_FATAL_FAILURE(brancher());
    creer_plan_equipe();
    // Another station saves a newer plan; this one takes it at its next
    // refresh, while its presence file, written a moment ago, waits its
    // five minutes.
    DemandeEcriture d;
    d.dossier = partage_;
    d.plan = plan_avec("PlanDeMarie");
    d.code = fichier_plan().at("code");
    // The other station's clock runs two minutes ahead, so its version carries a different date
    // from the creation even when both are written within the same second.
    const auto plus_tard = std::chrono::system_clock::now() + std::chrono::minutes(2);
    ASSERT_TRUE(_equipe_ecrire(d, {"POSTE-M", "marie", ""}, [plus_tard] { return plus_tard; }).ok);
    // Kept to prove below that the presence file did not change. It still tells the older version,
    // so a row drawn from that file alone would say "Older version" under a state line saying the
    // opposite.
    const std::string a_moi = read_file(partage_ / "QUENZA_Equipe" / "postes" / "POSTE-A_alice.json");
    equipe_->_equipe_tick();
    finir();
    ASSERT_EQ(equipe_->_equipe_info()->modifie_par, "POSTE-M (marie)");
    EXPECT_EQ(read_file(partage_ / "QUENZA_Equipe" / "postes" / "POSTE-A_alice.json"), a_moi);
    onglet_equipe();
    ASSERT_TRUE(attendre_texte("POSTE-A  (this computer)"));
    const auto v = vus();
    EXPECT_TRUE(contient(v, "\u2713  Up to date · changed on " + _ent_date_lisible(equipe_->_equipe_info()->modifie_le) +
                                " from POSTE-M (marie)"));
    EXPECT_TRUE(contient(v, "Plan up to date"));
    EXPECT_FALSE(contient(v, "Older version"));
}

TEST_F(TeamViews, LeavingWithTypedRowsSaysTheyGoAndTheEditIsEndedOnlyOnConfirm) {
    bool tapees = false;
    int closes = 0;
    // The functions hold references to the two locals, so the test changes the editor's answer
    // between dialogs without building the station again.
    ASSERT_NO_FATAL_FAILURE(brancher({"POSTE-A", "alice", ""}, "equipe", [&] { return tapees; }, [&] { ++closes; }));
    creer_plan_equipe();
    const std::string perdu = en("team_leave_unsaved");
    // The same checks run for both ways out of the team: the button of the Team tab, then the mode
    // choice. Each has its own question, followed by the same warning after a blank line.
    for (const bool mode_strip : {false, true}) {
        tapees = true;
        if (mode_strip) {
            espace()._ent_choisir_mode("solo");
        } else {
            appuyer("Back to this computer’s plan");
        }
        auto d = dialogue();
        ASSERT_TRUE(d);
        EXPECT_TRUE(contient(textes(d), en(mode_strip ? "mode_leave_confirm" : "team_leave_confirm") + "\n\n" + perdu))
            << mode_strip;
        appuyer(d, "Cancel");
        EXPECT_EQ(closes, 0) << "cancelled: the edit stays";
        // The same dialog is opened again with nothing typed: the question must come without the
        // warning about lost rows.
        tapees = false;
        if (mode_strip) {
            espace()._ent_choisir_mode("solo");
        } else {
            appuyer("Back to this computer’s plan");
        }
        d = dialogue();
        ASSERT_TRUE(d);
        EXPECT_FALSE(contient(textes(d), en(mode_strip ? "mode_leave_confirm" : "team_leave_confirm") + "\n\n" + perdu));
        EXPECT_TRUE(contient(textes(d), en(mode_strip ? "mode_leave_confirm" : "team_leave_confirm")));
        appuyer(d, "Cancel");
    }
    // Rows are typed again for the one pass that confirms. The count then goes from 0 to exactly
    // 1, so the edit is ended once.
    tapees = true;
    appuyer("Back to this computer’s plan");
    appuyer(dialogue(), "Confirm");
    finir();
    EXPECT_EQ(config_.equipe.mode, "poste");
    EXPECT_EQ(closes, 1) << "the edit of the team plan ended with the team";
}

TEST_F(TeamViews, LeavingFromTheTeamTabAsksThenRestoresTheOwnPlanAndSettings) {
    ASSERT_NO_FATAL_FAILURE(brancher());
    creer_plan_equipe();
    // Changed after the team was made, so the restored plan cannot be confused with "MonPlan",
    // which the team plan was created from.
    plan_local_ = plan_avec("PlanLocal");

    appuyer("Back to this computer’s plan");
    auto d = dialogue();
    ASSERT_TRUE(d);
    EXPECT_TRUE(contient(textes(d), en("team_leave_confirm")));
    appuyer(d, "Cancel");
    EXPECT_EQ(config_.equipe.mode, "equipe") << "cancelled: nothing changes";

    appuyer("Back to this computer’s plan");
    appuyer(dialogue(), "Confirm");
    finir();
    const AutoTeamSettings lu = autosort::charger_reglages(fichier()).config;
    EXPECT_EQ(lu.equipe.mode, "poste");
    // The folder stays in the settings after leaving, although the form shown at the end of this
    // test says that none is chosen.
    EXPECT_EQ(lu.equipe.dossier_commun, partage_.string());
    EXPECT_EQ(lu.equipe.choix, "equipe");
    EXPECT_EQ(plan_.regles.at(0).dossier, "PlanLocal");
    EXPECT_FALSE(equipe_->_equipe_deverrouille());
    // The station takes its own presence file away, so the others stop listing it.
    EXPECT_FALSE(fs::exists(partage_ / "QUENZA_Equipe" / "postes" / "POSTE-A_alice.json"));
    EXPECT_GT(resumes_, 0);
    hote_->fire(RECONSTRUCTION_DIFFEREE_MS);
    EXPECT_TRUE(bouton("Create the team plan")) << "the form again";
    EXPECT_TRUE(contient(vus(), "\U0001F4C1  No folder chosen"));
}

TEST_F(TeamViews, TheModeChoiceLeavesTheTeamOnlyAfterConfirmation) {
    ASSERT_NO_FATAL_FAILURE(brancher());
    creer_plan_equipe();
    plan_local_ = plan_avec("PlanLocal");

    espace()._ent_choisir_mode("solo");
    auto d = dialogue();
    ASSERT_TRUE(d);
    EXPECT_TRUE(contient(textes(d), "Change mode"));
    appuyer(d, "Cancel");
    EXPECT_EQ(config_.equipe.mode, "equipe");
    // The new choice must not be stored before the confirmation, or a cancel would leave a "solo"
    // station inside a team.
    EXPECT_EQ(config_.equipe.choix, "equipe");

    espace()._ent_choisir_mode("solo");
    appuyer(dialogue(), "Confirm");
    finir();
    EXPECT_EQ(config_.equipe.mode, "poste");
    EXPECT_EQ(config_.equipe.choix, "solo");
    EXPECT_EQ(autosort::charger_reglages(fichier()).config.equipe.choix, "solo");
    EXPECT_EQ(plan_.regles.at(0).dossier, "PlanLocal");
    EXPECT_EQ(espace()._ent_onglet, ONGLET_ENSEMBLE) << "the Team tab is left for the overview";
    EXPECT_FALSE(fs::exists(partage_ / "QUENZA_Equipe" / "postes" / "POSTE-A_alice.json"));
    // Still the first revision: leaving writes nothing to the shared plan.
    EXPECT_EQ(fichier_plan().at("revision"), 1) << "the team plan stays for the others";
}

TEST_F(TeamViews, TheBannerTellsLockedUnlockedOrUnprotected) {
    equipe_d_un_autre("1234");
    ASSERT_NO_FATAL_FAILURE(brancher({"POSTE-B", "bob", ""}));
    // An empty text means that the station joined; a refusal would come back as its message.
    // deverrouiller() and changer_code() report success with nullopt instead.
    ASSERT_EQ(equipe_->rejoindre(partage_.string()), "");
    // Each call draws a new banner in a frame of its own, because a banner shows the state at the
    // moment it was made and the tests change that state in between.
    auto banniere = [&]() {
        auto f = toolkit::W::make<KitFrame>(hote_->root, toolkit::Options{});
        f->pack();
        ecrans_->_ent_bandeau_equipe(f, hote_->_palette(), espace()._ent_textes());
        return f->winfo_children().at(0);
    };
    auto b = banniere();
    EXPECT_EQ(textes(b), (std::vector<std::string>{"\u25C6  " + en("team_managed"), "Edit with the code", "?  Help"}));
    EXPECT_EQ(b->cget("border_color").to_text(), couleur(hote_->_palette(), "business").to_text());
    ASSERT_EQ(equipe_->deverrouiller("1234"), std::nullopt);
    b = banniere();
    EXPECT_EQ(textes(b), (std::vector<std::string>{"\u25C6  " + en("team_unlocked"), "Lock", "?  Help"}));
    appuyer(b, "Lock");
    EXPECT_TRUE(equipe_->_equipe_lecture_seule());
    // The "Lock" press above took the right to edit away, so the station is unlocked once more
    // before its code is changed.
    ASSERT_EQ(equipe_->deverrouiller("1234"), std::nullopt);
    // An empty code removes the protection, which leaves the banner with neither an unlock nor a
    // lock button.
    ASSERT_EQ(equipe_->changer_code(""), std::nullopt);
    b = banniere();
    EXPECT_EQ(textes(b), (std::vector<std::string>{"\u25C6  " + en("team_unprotected"), "?  Help"}));
    // The help button takes the right end of the row.
    auto* cont = dynamic_cast<toolkit::Container*>(b.get());
    ASSERT_TRUE(cont);
    // The first widget packed takes its side of the row before the others share what is left, so
    // the packing order is checked and not only the texts.
    EXPECT_EQ(texte_de(cont->_pk.front().lock()), "?  Help");
}

TEST_F(TeamViews, TheNextStepCardLeadsToTheTeamTabAndGoesThere) {
    ASSERT_NO_FATAL_FAILURE(brancher());
    // The choice is "equipe" but no team has been joined yet, which is the state the card is for.
    espace()._ent_changer_onglet(ONGLET_ENSEMBLE);
    EXPECT_TRUE(contient(vus(), "\u25C6  Next step: choose the team’s shared folder."));
    appuyer("Set up the team");
    EXPECT_EQ(espace()._ent_onglet, ONGLET_EQUIPE);
    // The card belongs to the overview and must not follow the user to the tab it leads to.
    EXPECT_FALSE(contient(vus(), "\u25C6  Next step: choose the team’s shared folder."));
    EXPECT_TRUE(bouton("Create the team plan"));
}

}  // namespace
}  // namespace quenza::enterprise
