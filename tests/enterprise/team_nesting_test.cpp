// Team files nested far deeper than any record: anyone who can write the
// shared folder can plant one. They read as unreadable; the station goes on
// from what it had, and never writes over them.

#include "team_station_fixture.h"

#include "team/team_store.h"
#include "platform/error_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenza;
using namespace quenza::enterprise;
using namespace quenza::team;
using namespace quenza::enterprise::test_support;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace {

// Text of 2 * depth bytes: arrays(2) gives "[[]]", and arrays(100000) takes 200,000 bytes. The
// brackets balance, so depth is the one unusual thing about the value.
std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each level costs six bytes, five for the opening text and one for the closing brace, plus one
// for the innermost 1. objects(2) gives {"a":{"a":1}}, and objects(100000) takes 600,001 bytes,
// still below 1,048,576.
std::string objects(std::size_t depth) {
    std::string s;
    s.reserve(depth * 6 + 1);
    for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
    return s + "1" + std::string(depth, '}');
}

// A shallow, well-formed plan for the cases that put the depth somewhere else in the record.
const std::string PLAN_VALIDE = R"({"actif": true, "regles": []})";

struct Profond {
    const char* nom;
    std::string contenu;
};

// Plan files under the 1 MiB cap: 100,000 levels of arrays or objects under
// the plan or the code, the rest of the record valid.
std::vector<Profond> plans_profonds() {
    // The records claim revision 7 while the team created by the tests is at revision 1, so a
    // partly adopted file would show up as a 7.
    return {
        {"ArraysUnderPlan", "{\"version\": 2, \"revision\": 7, \"plan\": " + arrays(100000) + "}"},
        {"ObjectsUnderPlan", "{\"version\": 2, \"revision\": 7, \"plan\": " + objects(100000) + "}"},
        {"ArraysUnderCode",
         "{\"version\": 2, \"revision\": 7, \"plan\": " + PLAN_VALIDE + ", \"code\": " + arrays(100000) + "}"},
        {"ObjectsUnderCode",
         "{\"version\": 2, \"revision\": 7, \"plan\": " + PLAN_VALIDE + ", \"code\": " + objects(100000) + "}"},
        {"ObjectsUnderAnUnknownKey",
         "{\"revision\": 7, \"plan\": " + PLAN_VALIDE + ", \"x\": " + objects(100000) + "}"},
    };
}

// Presence files: as deep as the 16 KiB cap allows, and 100,000 levels.
std::vector<Profond> presences_profondes() {
    // Ends just after the "plan" key, so a case appends its value and the closing brace. With
    // fewer than 100 bytes around them, arrays(8000) is 16,000 bytes and objects(2600) is 15,601,
    // both within 16,384.
    const std::string tete = R"({"id": "X", "poste": "X", "utilisateur": "x", "vu": "2030-01-01T00:00:00", "plan": )";
    return {
        {"ArraysUnderPlan", tete + arrays(8000) + "}"},
        {"ObjectsUnderPlan", tete + objects(2600) + "}"},
        {"ArraysAsVu", R"({"id": "Y", "vu": )" + arrays(8000) + "}"},
        {"ObjectsAsPoste", R"({"id": "Z", "poste": )" + objects(2600) + "}"},
        {"Arrays100000", tete + arrays(100000) + "}"},
        {"Objects100000", tete + objects(100000) + "}"},
    };
}

class TeamNesting : public ::testing::Test {
protected:
    // Runs after the members are built. The shared folder has to exist before a test calls creer
    // on it.
    TeamNesting() {
        fs::create_directories(partage_);
        init_error_log(dir_ / "erreurs.log");
        a_.plan = plan_avec("Clients");
        a_.plan_local = a_.plan;
    }
    ~TeamNesting() override { close_error_log(); }

    fs::path fichier_plan() const { return partage_ / "QUENZA_Equipe" / "plan_equipe.json"; }
    fs::path postes() const { return partage_ / "QUENZA_Equipe" / "postes"; }

    // Declared first because partage_ and a_ build their paths from it; members are destroyed in
    // reverse order, so the folder outlives the station.
    TempDir dir_;
    fs::path partage_ = dir_ / "Partage";
    StationTest a_{dir_ / "A", {"POSTE-A", "alice", ""}};
};

}  // namespace

// Checks the reader and the writer directly, without a station in between: the read gives a reason
// and no record, and the write fails with ERR_ILLISIBLE.
TEST_F(TeamNesting, ADeepPlanFileIsUnreadableAndNeverReplacedBySave) {
    ASSERT_EQ(a_.equipe->creer(partage_.string(), false, "", ""), "");
    a_.finir();
    for (const auto& c : plans_profonds()) {
        SCOPED_TRACE(c.nom);
        // Keeps the case about depth: a file over the size cap could be refused for its size
        // alone.
        ASSERT_LT(c.contenu.size(), PLAN_EQUIPE_MAX_OCTETS);
        // write is given a path relative to the temporary folder, hence the conversion.
        dir_.write(fichier_plan().lexically_relative(dir_.path()), c.contenu);
        const LecturePlan l = lire_plan_equipe(partage_);
        EXPECT_EQ(l.issue, IssuePlan::Illisible);
        EXPECT_FALSE(l.record.has_value());
        EXPECT_FALSE(l.raison.empty());

        DemandeEcriture d;
        d.dossier = partage_;
        d.plan = plan_avec("Deux");
        const IssueEcriture e = _equipe_ecrire(d, {"POSTE-B", "bob", ""}, horloge_systeme());
        EXPECT_FALSE(e.ok);
        EXPECT_EQ(e.erreur, ERR_ILLISIBLE);
        // Compared byte for byte, since a rewritten file could still parse to similar content.
        EXPECT_EQ(read_file(fichier_plan()), c.contenu);
    }
}

// At the tick and at the next start alike: the station stays up, keeps the
// plan it had from its cache, and the file stays as it was.
TEST_F(TeamNesting, AStationMeetingADeepPlanKeepsRunningOnItsCache) {
    ASSERT_EQ(a_.equipe->creer(partage_.string(), false, "", ""), "");
    a_.finir();
    ASSERT_EQ(a_.equipe->_equipe_etat(), "a_jour");
    for (const auto& c : plans_profonds()) {
        SCOPED_TRACE(c.nom);
        dir_.write(fichier_plan().lexically_relative(dir_.path()), c.contenu);
        // The tick starts the read and finir lets its result arrive, so the state is looked at
        // after finir.
        a_.equipe->_equipe_tick();
        a_.finir();
        EXPECT_EQ(a_.equipe->_equipe_etat(), "hors_ligne");
        ASSERT_TRUE(a_.equipe->_equipe_info());
        // Revision 1 is the one creer wrote; 7 would mean the deep file had been taken.
        EXPECT_EQ(a_.equipe->_equipe_info()->revision, 1);
        EXPECT_EQ(a_.plan.regles.at(0).dossier, "Clients");

        // A second station on the same data folder stands for the next start: it finds the cache
        // the first one left. Its own plan is "PlanLocal", so seeing "Clients" below proves that
        // the cache was used.
        StationTest redemarre(dir_ / "A", {"POSTE-A", "alice", ""});
        redemarre.config = a_.config;
        redemarre.plan = plan_avec("PlanLocal");
        redemarre.equipe->reinitialiser();
        redemarre.equipe->_equipe_rafraichir();
        redemarre.finir();
        EXPECT_EQ(redemarre.equipe->_equipe_etat(), "hors_ligne");
        ASSERT_TRUE(redemarre.equipe->_equipe_info());
        EXPECT_EQ(redemarre.equipe->_equipe_info()->revision, 1);
        EXPECT_EQ(redemarre.plan.regles.at(0).dossier, "Clients");
        // The station holds a good cached plan here, yet that must not let it save over a file it
        // could not read.
        EXPECT_FALSE(redemarre.equipe->_equipe_ecrire_plan(plan_avec("Deux")));
        redemarre.finir();
        EXPECT_EQ(read_file(fichier_plan()), c.contenu);
    }
}

// Creating the team writes the station's own presence file, so the folder holds seven files and
// one of them must be listed.
TEST_F(TeamNesting, DeepPresenceFilesAreLeftOutOfTheListAndLeftAsTheyAre) {
    ASSERT_EQ(a_.equipe->creer(partage_.string(), false, "", ""), "");
    a_.finir();
    const auto cas = presences_profondes();
    for (const auto& c : cas) {
        dir_.write(postes().lexically_relative(dir_.path()) / (std::string(c.nom) + ".json"), c.contenu);
    }

    const std::vector<PresencePoste> lus = _equipe_postes(partage_);
    ASSERT_EQ(lus.size(), 1u);
    EXPECT_EQ(lus[0].fichier, "POSTE-A_alice.json");

    // The same through the station's Team tab.
    a_.onglet = 3;
    (void)a_.equipe->_equipe_postes();
    // The call above asks for the listing; the answer is there for the next call once finir has
    // run.
    a_.finir();
    const auto& vus = a_.equipe->_equipe_postes();
    ASSERT_EQ(vus.size(), 1u);
    EXPECT_EQ(vus[0].fichier, "POSTE-A_alice.json");
    // A tick and a forced presence write with the deep files in place: the state must stay a_jour,
    // as the plan file itself is sound.
    a_.equipe->_equipe_tick();
    a_.equipe->_equipe_signal(true);
    a_.finir();
    EXPECT_EQ(a_.equipe->_equipe_etat(), "a_jour");

    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(read_file(postes() / (std::string(c.nom) + ".json")), c.contenu);
    }
}
