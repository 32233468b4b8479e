// Team sharing as the program holds it: creating and joining, saving with
// conflicts, the background refresh and its order against saves, the team
// code, presence and leaving. Two stations, each with its own data folder,
// share one folder.

#include "team_station_fixture.h"

#include "enterprise/display_helpers.h"
#include "team/team_code.h"
#include "platform/error_log.h"
#include "texts/enterprise_texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace quenza;
using namespace quenza::enterprise;
using namespace quenza::team;
using namespace quenza::enterprise::test_support;
using quenza::test::read_file;
using quenza::test::TempDir;
using namespace std::chrono_literals;

namespace {

// Expected messages are looked up by key in the English texts, so rewording a text does not break
// the tests that use this.
std::string en(const char* cle) { return texts::_ent_textes(texts::EN).at(cle).get<std::string>(); }

class TeamSharing : public ::testing::Test {
protected:
    // The two stations start with different plans, "Clients" and "PlanDeB", so a test can tell
    // from the first rule whose plan is in use. plan_local gets the same plan, which is what a
    // station goes back to on leaving.
    TeamSharing() {
        fs::create_directories(partage_);
        init_error_log(dir_ / "erreurs.log");
        a_.plan = plan_avec("Clients");
        a_.plan_local = a_.plan;
        b_.plan = plan_avec("PlanDeB");
        b_.plan_local = b_.plan;
    }
    ~TeamSharing() override { close_error_log(); }

    // Reads the file again at each call, so a test sees what is on disk and not what a station
    // remembers.
    Json fichier_plan() const { return Json::parse(read_file(partage_ / "QUENZA_Equipe" / "plan_equipe.json")); }
    // The id is station and user joined by an underscore, as in "POSTE-A_alice".
    fs::path presence(const std::string& id) const { return partage_ / "QUENZA_Equipe" / "postes" / (id + ".json"); }

    // A creates a team with a code, B joins it.
    void equipe_avec_code() {
        // A failed ASSERT in a helper returns from the helper alone; the calling test goes on, and
        // its later checks may then fail as a consequence.
        ASSERT_EQ(a_.equipe->creer(partage_.string(), true, "1234", "1234"), "");
        a_.finir();
        ASSERT_EQ(b_.equipe->rejoindre(partage_.string()), "");
        b_.finir();
    }

    // Must stay first: the shared folder and both stations take their paths from it, and it has to
    // outlive them.
    TempDir dir_;
    fs::path partage_ = dir_ / "Partage";
    StationTest a_{dir_ / "A", {"POSTE-A", "alice", ""}};
    StationTest b_{dir_ / "B", {"POSTE-B", "bob", ""}};
};

}  // namespace

// The code is typed with a blank before it in one entry and after it in the other. Both come down
// to "1234", so they match, and the check against the stored fingerprint below uses the trimmed
// form.
TEST_F(TeamSharing, CreatingWithACodeStoresOnlySaltAndFingerprintAndUnlocksTheCreator) {
    EXPECT_EQ(a_.equipe->creer(partage_.string(), true, " 1234", "1234 "), "") << "blanks around are no part of it";
    const Json doc = fichier_plan();
    EXPECT_EQ(doc.at("revision"), 1);
    EXPECT_EQ(doc.at("plan").at("regles").at(0).at("dossier"), "Clients");
    const Json code = doc.at("code");
    // The lengths are counted in characters of the stored text.
    EXPECT_EQ(code.at("sel").get<std::string>().size(), 32u);
    EXPECT_EQ(code.at("empreinte").get<std::string>().size(), 64u);
    EXPECT_TRUE(_equipe_code_valide(code, "1234"));
    // Searches the raw text instead of known keys, so the code would be found whatever field it
    // had ended up in.
    EXPECT_EQ(read_file(partage_ / "QUENZA_Equipe" / "plan_equipe.json").find("1234"), std::string::npos);

    EXPECT_EQ(a_.config.equipe.mode, "equipe");
    // Looks at the saved settings too, not just those in memory: without them the station would
    // not be in the team at its next start.
    EXPECT_EQ(a_.config_sauvee.equipe.dossier_commun, partage_.string());
    EXPECT_TRUE(a_.equipe->_equipe_deverrouille());
    EXPECT_TRUE(a_.equipe->_equipe_a_un_code());
    EXPECT_FALSE(a_.equipe->_equipe_lecture_seule());
    EXPECT_EQ(a_.equipe->_equipe_etat(), "a_jour");
    // The base is revision, date and author together, taken from the record just written, so the
    // creator can save again without a refresh.
    EXPECT_EQ(a_.equipe->_equipe_base_edition(), (RevisionStamp{1, doc.at("modifie_le"), "POSTE-A (alice)"}));
    EXPECT_GE(a_.reconstructions, 1);
    a_.finir();
    // The forced presence write at creation happens in team mode, so it writes.
    EXPECT_TRUE(fs::exists(presence("POSTE-A_alice")));
    EXPECT_TRUE(fs::exists(a_.donnees_ / "plan_equipe_cache.json"));
}

// Refusals must come before anything is changed: the mode stays "poste" and nothing is saved,
// which also lets one station go through the whole table.
TEST_F(TeamSharing, TheFormsRefusalsAreItsExactTexts) {
    // The shortest code accepted is four code points: "123" is refused and "1234" passes. "é😀a" is
    // three code points but seven UTF-8 bytes and four UTF-16 units, so counting either of those
    // would wrongly let it through.
    const struct {
        const char* nom;
        std::string dossier;
        bool avec_code;
        const char* c1;
        const char* c2;
        const char* attendu;
    } cas[] = {
        {"NoFolder", "", true, "1234", "1234", "Choose the shared folder."},
        {"CodeTooShort", partage_.string(), true, "123", "123", "The two codes do not match, or the code is too short."},
        {"CodesDiffer", partage_.string(), true, "1234", "1235", "The two codes do not match, or the code is too short."},
        {"ThreeCodePointsAreTooFew", partage_.string(), true, "é😀a", "é😀a",
         "The two codes do not match, or the code is too short."},
        {"Offline", (dir_ / "Absent").string(), false, "", "",
         "The shared folder cannot be reached (network, NAS or office PC turned off…). Your changes are not saved. The "
         "last known plan keeps applying on this PC."},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(a_.equipe->creer(c.dossier, c.avec_code, c.c1, c.c2), c.attendu) << c.nom;
        EXPECT_EQ(a_.config.equipe.mode, "poste") << c.nom;
        EXPECT_EQ(a_.sauvegardes, 0) << c.nom;
    }
    // None of the refused attempts may leave a plan behind, or the creation that follows would be
    // refused as already existing.
    EXPECT_FALSE(fs::exists(partage_ / "QUENZA_Equipe" / "plan_equipe.json"));

    // Unticked, whatever the entries hold: no code.
    EXPECT_EQ(a_.equipe->creer(partage_.string(), false, "x", "y"), "");
    // The key is present and holds null when there is no code; at() would throw if it were
    // missing.
    EXPECT_TRUE(fichier_plan().at("code").is_null());
    // A folder that already has a team plan is to be joined; creating there would replace the plan
    // of the others.
    EXPECT_EQ(b_.equipe->creer(partage_.string(), false, "", ""), en("team_err_exists"));
    EXPECT_EQ(b_.config.equipe.mode, "poste");

    EXPECT_EQ(b_.equipe->rejoindre(""), "Choose the shared folder.");
    // This folder exists and is empty, so the refusal is about the missing plan and not about an
    // unreachable folder.
    fs::create_directories(dir_ / "Vide");
    EXPECT_EQ(b_.equipe->rejoindre((dir_ / "Vide").string()),
              "No team plan in this folder. Create it from the manager’s computer.");
}

// A joining station is read-only as long as the team has a code and the station has not given it.
// Locking again brings that state back.
TEST_F(TeamSharing, JoiningGivesALockedStationThatTheCodeUnlocks) {
    b_.config.equipe.choix = "equipe";
    equipe_avec_code();
    EXPECT_EQ(b_.config.equipe.mode, "equipe");
    EXPECT_EQ(b_.config.equipe.choix, "equipe") << "the choice is not touched";
    EXPECT_EQ(b_.plan.regles.at(0).dossier, "Clients") << "the team plan replaces the station's own";
    EXPECT_TRUE(b_.equipe->_equipe_lecture_seule());
    // Refused because the station is locked. The error stays empty, which tells this case apart
    // from a save that was tried and failed.
    EXPECT_FALSE(b_.equipe->_equipe_ecrire_plan(plan_avec("Interdit")));
    EXPECT_EQ(b_.equipe->_equipe_derniere_erreur(), "") << "a read-only save writes nothing and says nothing";
    EXPECT_TRUE(fs::exists(presence("POSTE-B_bob")));

    // The wrong code starts with the right one, so a comparison of the beginning alone would
    // accept it.
    EXPECT_EQ(b_.equipe->deverrouiller("12345"), "Wrong code.");
    EXPECT_TRUE(b_.equipe->_equipe_lecture_seule());
    EXPECT_EQ(b_.equipe->deverrouiller("1234"), std::nullopt);
    EXPECT_FALSE(b_.equipe->_equipe_lecture_seule());
    // One deferred rebuild for the two attempts: the successful unlock asks for it, the wrong code
    // does not.
    EXPECT_EQ(b_.reconstructions_differees, 1);
    b_.equipe->_equipe_verrouiller();
    EXPECT_TRUE(b_.equipe->_equipe_lecture_seule());
}

// Both stations start from revision 1. B writes revision 2, so A's save, still based on 1, is
// refused. After a refresh A is based on 2 and its save becomes revision 3.
TEST_F(TeamSharing, ASaveOverANewerPlanIsAConflictNamingItsStationAndDate) {
    ASSERT_EQ(a_.equipe->creer(partage_.string(), false, "", ""), "");
    ASSERT_EQ(b_.equipe->rejoindre(partage_.string()), "");
    a_.finir();
    b_.finir();
    ASSERT_TRUE(b_.equipe->_equipe_ecrire_plan(plan_avec("DeB")));
    // Taken from the file after B's save, because the message must show the date of the version in
    // the way, in readable form.
    const std::string date = _ent_date_lisible(fichier_plan().at("modifie_le").get<std::string>());

    EXPECT_FALSE(a_.equipe->_equipe_ecrire_plan(plan_avec("DeA")));
    EXPECT_EQ(a_.equipe->_equipe_derniere_erreur(), "conflit");
    EXPECT_EQ(a_.equipe->_equipe_message_erreur(),
              "The plan was changed from “POSTE-B (bob)” on " + date +
                  " while you were editing it. So that nothing is overwritten, your changes were not saved: click "
                  "“Discard changes” to load the new version, then make them again.");
    // The refused save left B's plan in the file.
    EXPECT_EQ(fichier_plan().at("plan").at("regles").at(0).at("dossier"), "DeB");

    // Taking the newer version as the base, the save goes through.
    a_.equipe->_equipe_rafraichir();
    a_.finir();
    EXPECT_TRUE(a_.equipe->_equipe_ecrire_plan(plan_avec("DeA")));
    EXPECT_EQ(a_.equipe->_equipe_derniere_erreur(), "");
    EXPECT_TRUE(a_.equipe->_equipe_conflit_info()) << "the conflict record stays";
    EXPECT_EQ(fichier_plan().at("revision"), 3);
}

// The first cases inject a system error at one step of the save; the last two put real files in
// the way. Distinct causes may share a text: a read-only file system and a denied write both say
// the folder is read-only.
TEST_F(TeamSharing, EachErrorIsToldApart) {
    ASSERT_EQ(a_.equipe->creer(partage_.string(), false, "", ""), "");
    a_.finir();
    const struct {
        const char* nom;
        EtapeEquipe etape;
        std::errc erreur;
        const char* cle;
    } cas[] = {
        {"ReadOnly", EtapeEquipe::Verrou, std::errc::read_only_file_system, "team_err_readonly"},
        {"Denied", EtapeEquipe::Ecrire, std::errc::permission_denied, "team_err_readonly"},
        {"Offline", EtapeEquipe::Ecrire, std::errc::io_error, "team_err_offline"},
        {"OtherWriteFailure", EtapeEquipe::Ecrire, std::errc::no_space_on_device, "team_err_write"},
        {"SomethingInTheWay", EtapeEquipe::Ecrire, std::errc::not_a_directory, "team_err_in_the_way"},
    };
    for (const auto& c : cas) {
        // Fails the chosen step and lets the others succeed with an empty error code. It lives for
        // one pass of the loop, so the next case starts without this fault.
        ScopedFauteEquipe faute([&](EtapeEquipe e, const fs::path&) {
            return e == c.etape ? std::make_error_code(c.erreur) : std::error_code{};
        });
        EXPECT_FALSE(a_.equipe->_equipe_ecrire_plan(plan_avec("X"))) << c.nom;
        EXPECT_EQ(a_.equipe->_equipe_message_erreur(), en(c.cle)) << c.nom;
    }
    fs::create_directories(partage_ / "QUENZA_Equipe");
    // A lock file already there, as if another station were saving, makes the save give up with
    // the "busy" text.
    std::ofstream(partage_ / "QUENZA_Equipe" / "plan_equipe.lock") << "{}";
    EXPECT_FALSE(a_.equipe->_equipe_ecrire_plan(plan_avec("X")));
    EXPECT_EQ(a_.equipe->_equipe_message_erreur(), en("team_err_busy"));
    // Taken away so that the next failure comes from the plan file and not from the lock.
    fs::remove(partage_ / "QUENZA_Equipe" / "plan_equipe.lock");
    // A byte order mark followed by an empty object: the save must report it as unreadable and
    // leave these exact bytes in place.
    std::ofstream(partage_ / "QUENZA_Equipe" / "plan_equipe.json") << "\xEF\xBB\xBF{}";
    EXPECT_FALSE(a_.equipe->_equipe_ecrire_plan(plan_avec("X")));
    EXPECT_EQ(a_.equipe->_equipe_message_erreur(), en("team_err_unreadable"));
    EXPECT_EQ(read_file(partage_ / "QUENZA_Equipe" / "plan_equipe.json"), "\xEF\xBB\xBF{}");
    // The file may hold a colleague's newer save: no language advises
    // putting an older version back over it.
    for (const char* lang : {"FR", "EN", "ES", "IT", "PT"}) {
        // Checked in the five languages, because one translation could bring the advice back while
        // the others stay right.
        const std::string t = texts::_ent_textes(texts::Language(lang)).at("team_err_unreadable").get<std::string>();
        EXPECT_EQ(t.find("versions"), std::string::npos) << lang << ": " << t;
    }
}

// Two things move separately on a refresh: the plan in use, and the base a save is compared with.
// If the base followed during an edit, that edit would silently overwrite the newer plan instead
// of meeting a conflict.
TEST_F(TeamSharing, ARefreshAdoptsTheNewerPlanAndMovesTheBaseUnlessTheUserIsEditing) {
    ASSERT_EQ(a_.equipe->creer(partage_.string(), false, "", ""), "");
    ASSERT_EQ(b_.equipe->rejoindre(partage_.string()), "");
    a_.finir();
    b_.finir();
    ASSERT_TRUE(a_.equipe->_equipe_ecrire_plan(plan_avec("Deux")));

    // B edits on the plan tab: the plan in use follows, the base does not.
    b_.onglet = 1;
    // Noted before the tick, to show below that neither the base nor the number of redraws has
    // changed.
    const auto base_b = b_.equipe->_equipe_base_edition();
    const int reconstructions = b_.reconstructions;
    b_.equipe->_equipe_tick();
    b_.finir();
    EXPECT_EQ(b_.plan.regles.at(0).dossier, "Deux");
    EXPECT_EQ(b_.equipe->_equipe_base_edition(), base_b);
    EXPECT_EQ(b_.reconstructions, reconstructions);
    // B's base is still revision 1 while the file is at 2, hence the conflict, even though B
    // already uses the newer plan.
    EXPECT_FALSE(b_.equipe->_equipe_ecrire_plan(plan_avec("EditionDeB")));
    EXPECT_EQ(b_.equipe->_equipe_derniere_erreur(), "conflit");
    // One tick so far, one timer: re-arming must not pile up timers.
    ASSERT_EQ(b_.timers.size(), 1u);
    EXPECT_EQ(b_.timers[0].first, 60000) << "the tick re-arms itself";

    // A saves again while B looks at the overview: B adopts, moves, redraws.
    ASSERT_TRUE(a_.equipe->_equipe_ecrire_plan(plan_avec("Trois")));
    b_.onglet = 0;
    b_.equipe->_equipe_tick();
    b_.finir();
    EXPECT_EQ(b_.plan.regles.at(0).dossier, "Trois");
    // Compared with the revision read straight from the folder, so the base is the file's and not
    // merely a different one.
    EXPECT_EQ(b_.equipe->_equipe_base_edition(), _equipe_revision(_equipe_lire(partage_)));
    EXPECT_GT(b_.reconstructions, reconstructions);
    EXPECT_GT(b_.resumes, 0);
    // The same station can now save, since its base has moved to the plan A wrote last.
    EXPECT_TRUE(b_.equipe->_equipe_ecrire_plan(plan_avec("Quatre")));
}

// What the other station sees when a newer plan or another state comes,
// by what it shows: the base an edit started from never moves under that
// edit, and what is on screen outside the edited tab shows what is in use.
TEST(TeamChanges, EachViewRedrawsWhatItShowsAndAnEditKeepsItsBase) {
    enum class Arrivee { PlanPlusRecent, HorsLigne };
    // The columns up to verrouille set the scene and the last two are the expected outcome. An
    // open window holds the base wherever the user is, and so does the plan tab when unlocked. A
    // locked plan tab cannot be edited, so it follows. On another page the base may follow without
    // a redraw.
    const struct {
        const char* nom;
        Arrivee arrivee;
        std::string page;
        int onglet;
        bool fenetre;
        bool verrouille;
        bool redessine;
        bool base_suit;  // and the Organise summary with it
    } cas[] = {
        {"Overview", Arrivee::PlanPlusRecent, "entreprise", ONGLET_ENSEMBLE, false, false, true, true},
        {"TeamTab", Arrivee::PlanPlusRecent, "entreprise", ONGLET_EQUIPE, false, false, true, true},
        {"PlanTabEditing", Arrivee::PlanPlusRecent, "entreprise", ONGLET_PLAN, false, false, false, false},
        {"PlanTabLocked", Arrivee::PlanPlusRecent, "entreprise", ONGLET_PLAN, false, true, true, true},
        {"OtherPage", Arrivee::PlanPlusRecent, "organiser", ONGLET_PLAN, false, false, false, true},
        {"WindowOpenOverview", Arrivee::PlanPlusRecent, "entreprise", ONGLET_ENSEMBLE, true, false, true, false},
        {"WindowOpenPlanTab", Arrivee::PlanPlusRecent, "entreprise", ONGLET_PLAN, true, false, false, false},
        {"WindowOpenOtherPage", Arrivee::PlanPlusRecent, "organiser", ONGLET_ENSEMBLE, true, false, false, false},
        {"OfflineOverview", Arrivee::HorsLigne, "entreprise", ONGLET_ENSEMBLE, false, false, true, false},
        {"OfflinePlanTabEditing", Arrivee::HorsLigne, "entreprise", ONGLET_PLAN, false, false, false, false},
        {"OfflineWindowOpenTeamTab", Arrivee::HorsLigne, "entreprise", ONGLET_EQUIPE, true, false, true, false},
        {"OfflineOtherPage", Arrivee::HorsLigne, "organiser", ONGLET_ENSEMBLE, false, false, false, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // A fresh folder and fresh stations for each case, so counters, timers and revisions do
        // not carry over from the row before.
        TempDir dir;
        const fs::path partage = dir / "Partage";
        fs::create_directories(partage);
        StationTest a(dir / "A", {"POSTE-A", "alice", ""});
        StationTest b(dir / "B", {"POSTE-B", "bob", ""});
        a.plan = plan_avec("Un");
        // The code is passed in every case but counts when verrouille is true; otherwise the team
        // has none and B can edit.
        ASSERT_EQ(a.equipe->creer(partage.string(), c.verrouille, "1234", "1234"), "");
        a.finir();
        ASSERT_EQ(b.equipe->rejoindre(partage.string()), "");
        b.finir();
        ASSERT_EQ(b.equipe->_equipe_lecture_seule(), c.verrouille);
        // Base and counters are noted after joining, which may already have redrawn the station;
        // the checks below look at what the tick adds.
        const auto base_avant = b.equipe->_equipe_base_edition();

        b.page = c.page;
        b.onglet = c.onglet;
        b.fenetre_plan = c.fenetre;
        const int reconstructions = b.reconstructions;
        const int resumes = b.resumes;
        if (c.arrivee == Arrivee::PlanPlusRecent) {
            ASSERT_TRUE(a.equipe->_equipe_ecrire_plan(plan_avec("Deux")));
        } else {
            // Moving the folder away makes the share unreachable for B without touching its
            // content.
            fs::rename(partage, dir / "Ailleurs");
        }
        b.equipe->_equipe_tick();
        b.finir();

        if (c.arrivee == Arrivee::PlanPlusRecent) {
            EXPECT_EQ(b.plan.regles.at(0).dossier, "Deux") << "the plan in use follows in every case";
            // Compares two booleans: the base must have changed exactly when base_suit says so, so
            // a base that moves under an edit fails just like one that stays behind.
            EXPECT_EQ(b.equipe->_equipe_base_edition() != base_avant, c.base_suit);
        } else {
            EXPECT_EQ(b.equipe->_equipe_etat(), "hors_ligne");
            EXPECT_EQ(b.equipe->_equipe_base_edition(), base_avant) << "no newer plan, no newer base";
        }
        EXPECT_EQ(b.reconstructions > reconstructions, c.redessine);
        // The summary is refreshed in the same cases as the base, including on another page where
        // nothing is redrawn.
        EXPECT_EQ(b.resumes > resumes, c.base_suit);
        // Deferred rebuilds belong to actions such as unlocking; a background refresh must not ask
        // for one.
        EXPECT_EQ(b.reconstructions_differees, 0);
    }
}

// Three ticks in three situations: outside a team, during an operation, and free to read. Each
// re-arms the timer, even when it reads nothing; otherwise one skipped tick would end the
// refreshing for good.
TEST_F(TeamSharing, TheTickWorksOnlyInTeamModeOutsideOperationsAndAlwaysRearms) {
    a_.equipe->_equipe_tick();
    a_.finir();
    EXPECT_EQ(a_.equipe->_equipe_etat(), "") << "not in a team: nothing read";
    ASSERT_EQ(a_.equipe->creer(partage_.string(), false, "", ""), "");
    a_.finir();
    // The share is moved away before the operation starts, so a tick that did read would turn the
    // state to hors_ligne. That it stays a_jour shows the read was skipped.
    fs::rename(partage_, dir_ / "Ailleurs");
    a_.operation = true;
    a_.equipe->_equipe_tick();
    a_.finir();
    EXPECT_EQ(a_.equipe->_equipe_etat(), "a_jour") << "no read while a sort runs";
    a_.operation = false;
    a_.equipe->_equipe_tick();
    a_.finir();
    EXPECT_EQ(a_.equipe->_equipe_etat(), "hors_ligne");
    ASSERT_TRUE(a_.equipe->_equipe_info()) << "the cached record stays in use";
    EXPECT_EQ(a_.plan.regles.at(0).dossier, "Clients");
    // Three ticks, three timers, set for 60000 like the first.
    EXPECT_EQ(a_.timers.size(), 3u);
    for (const auto& t : a_.timers) EXPECT_EQ(t.first, 60000);
}

// finir is called late on purpose: the checks before it show what the station can do while the
// share has not answered yet.
TEST_F(TeamSharing, AStationStartingOfflineWorksFromItsCacheAtOnce) {
    ASSERT_EQ(a_.equipe->creer(partage_.string(), false, "", ""), "");
    a_.finir();
    // The next start of A, with the share gone.
    fs::rename(partage_, dir_ / "Ailleurs");
    // Same data folder as A, so the cache is found there. The settings are copied because they
    // carry the team mode and the folder, and "PlanLocal" differs from the cached "Clients" to
    // show which of the two is used.
    StationTest redemarre(dir_ / "A", {"POSTE-A", "alice", ""});
    redemarre.config = a_.config;
    redemarre.plan = plan_avec("PlanLocal");
    redemarre.equipe->reinitialiser();
    redemarre.equipe->_equipe_rafraichir();
    redemarre.equipe->_equipe_debut_edition();
    EXPECT_EQ(redemarre.plan.regles.at(0).dossier, "Clients") << "taken from the cache before the share answers";
    // The base comes from the cached record too, so an edit started offline is still compared with
    // the right revision later.
    EXPECT_EQ(redemarre.equipe->_equipe_base_edition()->revision, 1);
    redemarre.finir();
    EXPECT_EQ(redemarre.equipe->_equipe_etat(), "hors_ligne");
    EXPECT_EQ(redemarre.plan.regles.at(0).dossier, "Clients");
}

// The read carries revision 1 and the save has written revision 2 by the time the result is
// applied. Accepting the late result would put the old plan back and move the base to 1.
TEST_F(TeamSharing, AReadStartedBeforeASaveNeverUndoesIt) {
    ASSERT_EQ(a_.equipe->creer(partage_.string(), false, "", ""), "");
    a_.finir();
    a_.equipe->_equipe_rafraichir();  // reads revision 1 in the background
    ASSERT_TRUE(a_.equipe->_equipe_ecrire_plan(plan_avec("Deux")));
    a_.finir();  // the read's result arrives after the save's
    EXPECT_EQ(a_.equipe->_equipe_info()->revision, 2);
    EXPECT_EQ(a_.equipe->_equipe_base_edition()->revision, 2);
    // With the base put back to 1 this save would be a conflict; it passes because the base is
    // still 2.
    EXPECT_TRUE(a_.equipe->_equipe_ecrire_plan(plan_avec("Trois")));
}

// A save can outlast the time the window waits in two ways. If it has not taken the lock yet it is
// dropped; if it is already writing it may still land, and the station must then adopt it, or its
// next save would conflict with its own work.
TEST_F(TeamSharing, ASaveTheFolderTakesTooLongToAnswerIsToldAndAppliedWhenItLands) {
    StationTest lent(dir_ / "Lent", {"POSTE-L", "", ""});
    ASSERT_EQ(lent.equipe->creer(partage_.string(), false, "", ""), "");
    lent.finir();
    // Only the stuck saves get the short wait: a sound save on a busy disk
    // may need more than it.
    lent.equipe->regler_attente_max(100ms);
    {
        // Stuck before taking the lock: the window stops waiting, the save
        // is abandoned and writes nothing.
        ScopedFauteEquipe faute([](EtapeEquipe e, const fs::path&) {
            // 400 ms against a wait of 100 ms, so the window gives up while the save is still held
            // before the lock.
            if (e == EtapeEquipe::Verrou) std::this_thread::sleep_for(400ms);
            return std::error_code{};
        });
        EXPECT_FALSE(lent.equipe->_equipe_ecrire_plan(plan_avec("Abandon")));
        EXPECT_EQ(lent.equipe->_equipe_derniere_erreur(), "hors_ligne");
        // Still inside the block, so the abandoned save runs to its end with the fault in place.
        lent.finir();
    }
    // Still the revision written at creation: the abandoned plan never reached the file.
    EXPECT_EQ(fichier_plan().at("revision"), 1);
    {
        // Stuck in the write itself: the save lands after the window gave up;
        // the station then works on top of it. The window waits long enough
        // for the save to get past its last look at the abandon (a loaded
        // machine may need more than 100 ms for the lock and the read), and
        // the write waits until the window has given up.
        lent.equipe->regler_attente_max(2s);
        // Set by the test while the hook reads it from the thread doing the save, hence atomic. It
        // is declared before the fault that refers to it, so it outlives it.
        std::atomic<bool> abandonnee{false};
        ScopedFauteEquipe faute([&abandonnee](EtapeEquipe e, const fs::path&) {
            // Holds the write step alone, in slices of 10 ms and for 1000 rounds at most, about
            // ten seconds, so a flag that is never set cannot hang the test. Other steps leave the
            // loop at once.
            for (int i = 0; e == EtapeEquipe::Ecrire && !abandonnee.load() && i < 1000; ++i) {
                std::this_thread::sleep_for(10ms);
            }
            return std::error_code{};
        });
        EXPECT_FALSE(lent.equipe->_equipe_ecrire_plan(plan_avec("Tard")));
        // Raised after the window has given up, which releases the write; finir then lets it land
        // and its result reach the station.
        abandonnee = true;
        lent.finir();
    }
    EXPECT_EQ(fichier_plan().at("revision"), 2);
    EXPECT_EQ(lent.equipe->_equipe_info()->revision, 2);
    // The late save moved the base as well, so the next one starts from revision 2 and gives 3.
    EXPECT_EQ(lent.equipe->_equipe_base_edition()->revision, 2);
    // The folder answers again: the next save lands on top of the late one.
    lent.equipe->regler_attente_max(ATTENTE_EQUIPE_MAX);
    EXPECT_TRUE(lent.equipe->_equipe_ecrire_plan(plan_avec("Ensuite")));
    EXPECT_EQ(fichier_plan().at("revision"), 3);
}

// changer_code returns a message when it refuses and nothing when it succeeds. The refusals here
// are a locked station, a code that is too short and a newer plan.
TEST_F(TeamSharing, ChangingTheCode) {
    equipe_avec_code();
    // A locked station is never allowed to drop the code.
    EXPECT_TRUE(b_.equipe->changer_code(""));
    // Read from the folder itself, since a refusal shown by the station would not prove that the
    // code is still in the file.
    const std::optional<TeamPlanRecord> lu = _equipe_lire(partage_);
    EXPECT_TRUE(_equipe_a_un_code(lu ? &*lu : nullptr));

    EXPECT_EQ(a_.equipe->changer_code("abc"), en("team_err_code"));
    // Blanks around are dropped, leaving the four characters "abcd", which the check below
    // accepts.
    EXPECT_EQ(a_.equipe->changer_code("  abcd "), std::nullopt);
    Json code = fichier_plan().at("code");
    EXPECT_TRUE(_equipe_code_valide(code, "abcd"));
    // One more than at creation: the refused "abc" wrote nothing, and a change of code counts as a
    // revision like a save of the plan.
    EXPECT_EQ(fichier_plan().at("revision"), 2);
    // An empty code removes the protection. A had the right to do so as the unlocked creator, and
    // it stays unlocked afterwards.
    EXPECT_EQ(a_.equipe->changer_code(""), std::nullopt);
    EXPECT_TRUE(fichier_plan().at("code").is_null());
    EXPECT_TRUE(a_.equipe->_equipe_deverrouille());

    // B saved meanwhile: A's change is a conflict naming B.
    b_.equipe->_equipe_rafraichir();
    // B learns from this refresh that the code is gone; until then it would still be read-only and
    // could not make the save below.
    b_.finir();
    ASSERT_FALSE(b_.equipe->_equipe_lecture_seule()) << "no code any more";
    ASSERT_TRUE(b_.equipe->_equipe_ecrire_plan(plan_avec("DeB")));
    // A has not read B's save, so its base is out of date. Changing the code goes through the same
    // comparison as a save, or it would write back an old plan along with the code.
    const std::optional<std::string> m = a_.equipe->changer_code("wxyz");
    ASSERT_TRUE(m);
    EXPECT_NE(m->find("POSTE-B (bob)"), std::string::npos);
    EXPECT_TRUE(fichier_plan().at("code").is_null());
}

// Time comes from a counter the test moves, so five minutes pass without waiting. The file is
// deleted before each step, and its return is the proof of a write.
TEST_F(TeamSharing, PresenceIsThrottledToFiveMinutesUnlessForced) {
    a_.equipe->_equipe_signal(true);
    a_.finir();
    EXPECT_FALSE(fs::exists(presence("POSTE-A_alice"))) << "nothing outside team mode";
    ASSERT_EQ(a_.equipe->creer(partage_.string(), false, "", ""), "");
    a_.finir();
    ASSERT_TRUE(fs::exists(presence("POSTE-A_alice")));
    fs::remove(presence("POSTE-A_alice"));
    // 299 seconds after the write at creation is one short of the limit; the extra second below
    // makes exactly 300, which is enough.
    a_.monotone += 299s;
    a_.equipe->_equipe_signal();
    a_.finir();
    EXPECT_FALSE(fs::exists(presence("POSTE-A_alice")));
    a_.monotone += 1s;
    a_.equipe->_equipe_signal();
    a_.finir();
    EXPECT_TRUE(fs::exists(presence("POSTE-A_alice")));
    fs::remove(presence("POSTE-A_alice"));
    a_.monotone += 1s;
    // One second after the last write the throttle would refuse, but a forced signal writes
    // regardless.
    a_.equipe->_equipe_signal(true);
    a_.finir();
    EXPECT_TRUE(fs::exists(presence("POSTE-A_alice")));
    const Json p = Json::parse(read_file(presence("POSTE-A_alice")));
    // The presence carries the date of the plan the station uses, which shows the others whether
    // it is up to date.
    EXPECT_EQ(p.at("plan"), a_.equipe->_equipe_info()->modifie_le);
}

// The list is read from the share in the background, so the window never waits for it: a call
// returns what is known and asks for the rest. A changed list redraws the tab, an identical one
// does not, which keeps asking and redrawing from feeding each other.
TEST_F(TeamSharing, TheStationListComesFromTheWorkerAndRemovalTakesTheListedEntry) {
    ASSERT_EQ(a_.equipe->creer(partage_.string(), false, "", ""), "");
    ASSERT_EQ(b_.equipe->rejoindre(partage_.string()), "");
    a_.finir();
    b_.finir();
    a_.onglet = 3;
    EXPECT_TRUE(a_.equipe->_equipe_postes().empty()) << "asked, not yet listed";
    const int avant = a_.reconstructions;
    a_.finir();
    EXPECT_EQ(a_.reconstructions, avant + 1) << "the Team tab redrawn with the list";
    ASSERT_EQ(a_.equipe->_equipe_postes().size(), 2u);
    a_.finir();
    EXPECT_EQ(a_.reconstructions, avant + 1) << "the same list redraws nothing";

    // Takes the file name as listed. B's entry goes and A's stays, and the list kept by the
    // station follows.
    a_.equipe->_equipe_retirer_poste("POSTE-B_bob.json");
    a_.finir();
    EXPECT_FALSE(fs::exists(presence("POSTE-B_bob")));
    EXPECT_TRUE(fs::exists(presence("POSTE-A_alice")));
    ASSERT_EQ(a_.equipe->_equipe_postes().size(), 1u);
}

// A request made while a listing is pending must not be dropped as already asked: the pending one
// may have looked at the folder too early to see the new station.
TEST_F(TeamSharing, AStationThatAppearsWhileAListingIsUnderWayIsListed) {
    ASSERT_EQ(a_.equipe->creer(partage_.string(), false, "", ""), "");
    a_.finir();
    a_.onglet = 3;
    (void)a_.equipe->_equipe_postes();
    a_.finir();
    ASSERT_EQ(a_.equipe->_equipe_postes().size(), 1u);
    // That listing has looked at the folder but its answer has not reached
    // the window yet when B appears and the tab asks again.
    a_.equipe->travailleur().vider();
    const IdentitePoste b{"POSTE-B", "bob", ""};
    // Writes the presence directly, without a station for B. It returns an error code, so false
    // means that the write succeeded; the null stands for having no plan record.
    ASSERT_FALSE(ecrire_presence(partage_, b, record_presence(b, nullptr, "2025-01-01T00:00:00")));
    (void)a_.equipe->_equipe_postes();
    a_.finir();
    const auto& postes = a_.equipe->_equipe_postes();
    ASSERT_EQ(postes.size(), 2u);
    // Either place is accepted, as the order of the list is not what this test is about.
    EXPECT_TRUE(postes[0].fichier == "POSTE-B_bob.json" || postes[1].fichier == "POSTE-B_bob.json");
}

TEST_F(TeamSharing, LeavingRestoresTheOwnPlanAndSettingsAndRemovesOnlyTheOwnPresence) {
    a_.config.equipe.choix = "equipe";
    equipe_avec_code();
    // Unlocked first, so that the check after leaving shows the unlocked state being dropped and
    // not merely absent from the start.
    ASSERT_EQ(b_.equipe->deverrouiller("1234"), std::nullopt);
    b_.equipe->_equipe_quitter_confirme();
    b_.finir();
    EXPECT_EQ(b_.config_sauvee.equipe.mode, "poste");
    // The folder stays in the settings although the mode is back to "poste".
    EXPECT_EQ(b_.config_sauvee.equipe.dossier_commun, partage_.string());
    EXPECT_EQ(b_.equipe->_equipe_mode(), "poste");
    EXPECT_FALSE(b_.equipe->_equipe_info());
    EXPECT_EQ(b_.equipe->_equipe_etat(), "");
    EXPECT_FALSE(b_.equipe->_equipe_deverrouille());
    // The station's own plan from before joining, not the team's "Clients".
    EXPECT_EQ(b_.plan.regles.at(0).dossier, "PlanDeB");
    EXPECT_GT(b_.resumes, 0);
    EXPECT_EQ(b_.reconstructions_differees, 2) << "the unlock's and the leave's";
    EXPECT_FALSE(fs::exists(presence("POSTE-B_bob")));
    EXPECT_TRUE(fs::exists(presence("POSTE-A_alice")));
    EXPECT_EQ(fichier_plan().at("revision"), 1) << "the team plan stays as it was";

    // Back in: locked again.
    ASSERT_EQ(b_.equipe->rejoindre(partage_.string()), "");
    // Leaving dropped the right to edit, so coming back asks for the code again.
    EXPECT_TRUE(b_.equipe->_equipe_lecture_seule());
}

// What the plan editors use: the revision they start from, kept per editor.
TEST_F(TeamSharing, AnEditorsRevisionBaseCatchesASaveMadeSinceItStarted) {
    EXPECT_EQ(a_.equipe->revision_lue(), std::nullopt) << "outside a team";
    ASSERT_EQ(a_.equipe->creer(partage_.string(), false, "", ""), "");
    ASSERT_EQ(b_.equipe->rejoindre(partage_.string()), "");
    a_.finir();
    b_.finir();
    // Goes through the interface the plan editors use, so its overload with an explicit base is
    // the one tested.
    plan::EquipePlan& editeur_a = *a_.equipe;
    const plan::BaseEdition base_fenetre = editeur_a.revision_lue();
    EXPECT_EQ(base_fenetre, 1);

    // An embedded editor saves; then the window, opened before on revision 1.
    EXPECT_TRUE(editeur_a._equipe_ecrire_plan(plan_avec("Integre"), editeur_a.revision_lue()));
    EXPECT_EQ(editeur_a.revision_lue(), 2) << "after a save, the revision written";
    // The window began at revision 1 and the file is at 2. The save in between came from the same
    // station, but it is still a conflict.
    EXPECT_FALSE(editeur_a._equipe_ecrire_plan(plan_avec("Fenetre"), base_fenetre));
    EXPECT_EQ(a_.equipe->_equipe_derniere_erreur(), "conflit");
    EXPECT_EQ(fichier_plan().at("plan").at("regles").at(0).at("dossier"), "Integre");

    // The other station, still on revision 1 in memory.
    EXPECT_FALSE(static_cast<plan::EquipePlan&>(*b_.equipe)._equipe_ecrire_plan(plan_avec("DeB"), 1));
    // rfind with position 0 can match at the start alone, so this tests that the French message
    // begins this way; the date after it is left out.
    EXPECT_EQ(b_.equipe->_equipe_message_erreur("FR").rfind("Le plan a été modifié depuis le poste « POSTE-A (alice) »", 0), 0u);
    b_.equipe->_equipe_rafraichir();
    b_.finir();
    // With revision 2 given as the base the save matches the file and becomes revision 3.
    EXPECT_TRUE(static_cast<plan::EquipePlan&>(*b_.equipe)._equipe_ecrire_plan(plan_avec("DeB"), 2));
    EXPECT_EQ(fichier_plan().at("revision"), 3);
}

TEST(TeamTexts, ForeignNamesAreCutAndNeverExpandedAgain) {
    // The station name itself contains "{date}". It must come out as it is, so text put in for one
    // marker is not searched for the next.
    EXPECT_EQ(remplacer_poste_date("{poste} le {date}", "PC {date}", "07/03/2025 14:05"), "PC {date} le 07/03/2025 14:05");
    EXPECT_EQ(nom_affiche("POSTE1"), "POSTE1");
    EXPECT_EQ(nom_affiche(std::string(80, 'a')), std::string(80, 'a'));
    // Eighty characters are kept and the ellipsis comes on top, so 81 become 80 plus one; exactly
    // 80 pass unchanged.
    EXPECT_EQ(nom_affiche(std::string(81, 'a')), std::string(80, 'a') + "\u2026");
    // With a limit of 2, "é😀" is kept whole. Counting UTF-16 units would cut the emoji in half,
    // since it takes two of them.
    EXPECT_EQ(nom_affiche("é😀é😀", 2), "é😀\u2026") << "code points, not UTF-16 units";
}
