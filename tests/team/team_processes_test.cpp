// Two programs sharing one team folder: each station here is a process of
// its own (this test binary run again), as two computers on a share are.

#include "team/team_lock.h"
#include "team/team_store.h"

#include "support/child_process.h"
#include "support/plans.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sys/wait.h>
#include <thread>

using namespace quenza;
using namespace quenza::team;
using quenza::test::ChildTest;
using quenza::test::read_file;
using quenza::test::TempDir;
using quenza::test::wait_for_file;
using namespace std::chrono_literals;
using quenza::test::plan_avec;

namespace {

// An unset variable reads as an empty string, which is how the child test below tells that no
// station role was given.
std::string env(const char* nom) {
    const char* v = std::getenv(nom);
    return v ? v : "";
}

// Makes one save as station id. base is the revision the caller believes is current; a creation
// passes none and sets creation instead. The store gets its time from the lambda, so decalage
// shifts this station's clock without any waiting: 31s makes it act as if 31 seconds had passed.
IssueEcriture ecrire(const fs::path& partage, const IdentitePoste& id, const sorting::SortingPlan& plan,
                     std::optional<RevisionStamp> base, bool creation = false, std::chrono::seconds decalage = 0s) {
    DemandeEcriture d;
    d.dossier = partage;
    d.plan = plan;
    d.base = std::move(base);
    d.creation = creation;
    return _equipe_ecrire(d, id, [decalage] { return std::chrono::system_clock::now() + decalage; });
}

void sortie(const Json& j) {
    // The report is written under a temporary name and then renamed, so a parent waiting for the
    // final name can't read half of it. The unnamed stream is destroyed at the end of this
    // statement, which closes the file before the rename.
    std::ofstream(env("QUENZA_EQUIPE_SORTIE") + ".tmp") << j.dump();
    fs::rename(env("QUENZA_EQUIPE_SORTIE") + ".tmp", env("QUENZA_EQUIPE_SORTIE"));
}

// Reduces a save's outcome to what the parent compares. Revision 0 stands for "nothing written",
// as the revisions these tests see start at 1.
Json resultat(const IssueEcriture& r) {
    Json j = Json::object();
    j["ok"] = r.ok;
    j["erreur"] = r.erreur;
    j["revision"] = r.ecrit ? r.ecrit->revision : 0;
    return j;
}

bool role(const char* nom) { return env("QUENZA_EQUIPE_ROLE") == nom; }

// wait gives a raw wait status, not an exit code. A child ended by a signal yields -1, so a
// comparison with 0 fails for it too.
int statut_sortie(ChildTest& enfant) {
    const int st = enfant.wait();
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

// ------------------------------------------------------------------ the second station

TEST(TeamStationChild, Run) {
    // In an ordinary run of the test binary no role is set, and this test must then do nothing;
    // only a parent test starts it with a role.
    if (env("QUENZA_EQUIPE_ROLE").empty()) GTEST_SKIP() << "run by the two-station tests";
    const fs::path partage = env("QUENZA_EQUIPE_PARTAGE");
    const IdentitePoste id{env("QUENZA_EQUIPE_NOM"), "", ""};
    if (role("lire_ecrire")) {
        const std::optional<TeamPlanRecord> lu = _equipe_lire(partage);
        Json j = resultat(ecrire(partage, id, plan_avec("Enfant"), _equipe_revision(lu)));
        // -1 means that no plan could be read, which can't be confused with a revision.
        j["lu"] = lu ? lu->revision : -1;
        sortie(j);
    } else if (role("creer")) {
        sortie(resultat(ecrire(partage, id, plan_avec("Enfant"), std::nullopt, true)));
    } else if (role("tenir_verrou")) {
        // Takes the lock directly, without a save around it, so that the parent can end the
        // process while the lock is held.
        const PriseVerrou p = _equipe_prendre_verrou(_equipe_chemin(partage, {"plan_equipe.lock"}), id.poste(), "t",
                                                     std::chrono::system_clock::now());
        Json j = Json::object();
        j["pris"] = p.issue == IssueVerrou::Pris;
        // Reported only after the attempt on the lock, so the appearance of this file tells the
        // parent that it may go on.
        sortie(j);
        // Holds it until killed, as a program that dies in the middle of a save.
        for (;;) std::this_thread::sleep_for(1s);
    } else if (role("debrancher")) {
        fs::rename(partage, partage.string() + ".debranche");
        sortie(Json::object());
    } else if (role("stress")) {
        const int n = std::atoi(env("QUENZA_EQUIPE_N").c_str());
        const auto decalage = std::chrono::seconds(std::atoi(env("QUENZA_EQUIPE_DECALAGE").c_str()));
        // Both stations wait here for the same file, so that their loops overlap instead of
        // running one after the other.
        ASSERT_TRUE(wait_for_file(env("QUENZA_EQUIPE_DEPART")));
        Json succes = Json::array();
        for (int i = 0; i < n; ++i) {
            // Reads again before each save, so the base is as fresh as it can be. A refused save
            // is not retried; it just uses up one of the n turns.
            const std::optional<TeamPlanRecord> lu = _equipe_lire(partage);
            // The mark names station and turn, such as "A_0" or "B_149", so no two saves of the
            // run carry the same plan.
            const std::string marque = id.ordinateur + "_" + std::to_string(i);
            const IssueEcriture r = ecrire(partage, id, plan_avec(marque), _equipe_revision(lu), false, decalage);
            // Only saves reported as done are listed: these are the claims the parent checks
            // against the files on the share.
            if (r.ok) {
                Json s = Json::object();
                s["revision"] = r.ecrit->revision;
                s["marque"] = marque;
                succes.push_back(s);
            }
        }
        Json j = Json::object();
        j["succes"] = succes;
        sortie(j);
    }
}

// ------------------------------------------------------------------ scenarios

class TwoStations : public ::testing::Test {
protected:
    TwoStations() { fs::create_directories(partage_); }

    // Runs one role in a child process to its end and returns its report. It blocks, so steps of
    // the two stations follow each other in a fixed order; roles that must overlap with the parent
    // start a ChildTest themselves.
    Json station2(const char* role, std::vector<std::pair<std::string, std::string>> extra = {}) {
        // The counter gives each run its own report file, for instance "lire_ecrire1.json" then
        // "creer2.json", so an earlier report can't be taken for a new one.
        const fs::path out = dir_ / (std::string(role) + std::to_string(++n_) + ".json");
        extra.push_back({"QUENZA_EQUIPE_ROLE", role});
        extra.push_back({"QUENZA_EQUIPE_PARTAGE", partage_.string()});
        extra.push_back({"QUENZA_EQUIPE_NOM", "POSTE2"});
        extra.push_back({"QUENZA_EQUIPE_SORTIE", out.string()});
        ChildTest enfant("TeamStationChild.Run", extra);
        EXPECT_TRUE(enfant.started());
        EXPECT_EQ(statut_sortie(enfant), 0) << role;
        return Json::parse(read_file(out));
    }

    // Must stay declared before partage_, whose initializer uses it: members are initialized in
    // declaration order.
    TempDir dir_;
    fs::path partage_ = dir_ / "Partage";
    IdentitePoste moi_{"POSTE1", "", ""};
    int n_ = 0;
};

TEST_F(TwoStations, CreateReadWriteConflictAndExistsAcrossProcesses) {
    const IssueEcriture cree = ecrire(partage_, moi_, plan_avec("Parent"), std::nullopt, true);
    ASSERT_TRUE(cree.ok);

    // The other station reads revision 1 and saves revision 2 over it.
    const Json r2 = station2("lire_ecrire");
    EXPECT_EQ(r2.at("lu"), 1);
    EXPECT_EQ(r2.at("ok"), true);
    EXPECT_EQ(r2.at("revision"), 2);
    const std::optional<TeamPlanRecord> lu = _equipe_lire(partage_);
    ASSERT_TRUE(lu);
    EXPECT_EQ(lu->modifie_par, "POSTE2");
    EXPECT_EQ(lu->plan.regles.at(0).dossier, "Enfant");

    // This station still edits on revision 1: a conflict naming the other.
    const IssueEcriture conflit = ecrire(partage_, moi_, plan_avec("Parent2"), _equipe_revision(&*cree.ecrit));
    EXPECT_EQ(conflit.erreur, "conflit");
    ASSERT_TRUE(conflit.conflit);
    EXPECT_EQ(conflit.conflit->modifie_par, "POSTE2");
    // The refused save must leave the share as it was, with the other station's plan still in
    // place.
    EXPECT_EQ(_equipe_lire(partage_)->plan.regles.at(0).dossier, "Enfant");

    // Creating again from the other station: the team is there.
    const Json existe = station2("creer");
    EXPECT_EQ(existe.at("ok"), false);
    EXPECT_EQ(existe.at("erreur"), "existe");
    // Neither the conflict nor the refused creation used up a revision: 1 was the creation and 2
    // the child's save.
    EXPECT_EQ(_equipe_lire(partage_)->revision, 2);
}

TEST_F(TwoStations, ALockLeftByAStationThatDiedBlocksFor30SecondsThenBreaks) {
    ASSERT_TRUE(ecrire(partage_, moi_, plan_avec("Parent"), std::nullopt, true).ok);
    const fs::path out = dir_ / "verrou.json";
    ChildTest enfant("TeamStationChild.Run", {{"QUENZA_EQUIPE_ROLE", "tenir_verrou"},
                                             {"QUENZA_EQUIPE_PARTAGE", partage_.string()},
                                             {"QUENZA_EQUIPE_NOM", "POSTE2"},
                                             {"QUENZA_EQUIPE_SORTIE", out.string()}});
    ASSERT_TRUE(wait_for_file(out));
    EXPECT_EQ(Json::parse(read_file(out)).at("pris"), true);
    // SIGKILL can't be caught, so the child runs no cleanup and its lock file stays. The wait
    // after it makes sure the process is gone before the next save.
    enfant.kill(SIGKILL);
    enfant.wait();

    const RevisionStamp base = _equipe_revision(_equipe_lire(partage_));
    // By the unshifted clock the lock is still recent, so the save is refused. The plan stays at
    // revision 1, which is why the same base serves for the later attempt.
    EXPECT_EQ(ecrire(partage_, moi_, plan_avec("Tot"), base).erreur, "occupe");
    // 31 s later by this computer's clock the lock counts as abandoned.
    const IssueEcriture tard = ecrire(partage_, moi_, plan_avec("Tard"), base, false, 31s);
    EXPECT_TRUE(tard.ok) << tard.erreur << " " << tard.raison;
    // The save that broke the old lock must also have released its own.
    EXPECT_FALSE(fs::exists(_equipe_chemin(partage_, {"plan_equipe.lock"})));
    EXPECT_EQ(_equipe_lire(partage_)->revision, 2);
}

TEST_F(TwoStations, ASharedFolderThatGoesAwayIsOffline) {
    const IssueEcriture cree = ecrire(partage_, moi_, plan_avec("Parent"), std::nullopt, true);
    ASSERT_TRUE(cree.ok);
    // The child renames the whole share, as if it had been unplugged. Reading and saving must then
    // both report it as offline, even though cree still holds a valid base.
    station2("debrancher");
    EXPECT_EQ(lire_plan_equipe(partage_).issue, IssuePlan::HorsLigne);
    EXPECT_FALSE(_equipe_lire(partage_));
    EXPECT_EQ(ecrire(partage_, moi_, plan_avec("X"), _equipe_revision(&*cree.ecrit)).erreur, "hors_ligne");
    EXPECT_FALSE(fs::exists(partage_)) << "a vanished share is never made again here";
}

// Two stations saving as fast as they can, one of them with a clock a minute
// ahead, so that it takes every live lock of the other for an abandoned one:
// still no revision is reported saved twice, and every save reported as
// done is either the current plan or kept in "versions".
TEST_F(TwoStations, UnderContentionNoRevisionIsReportedSavedTwiceAndNoSaveIsLost) {
    // Revision 1 is the common starting point. No station reports it, so it takes no part in the
    // counts below.
    ASSERT_TRUE(ecrire(partage_, moi_, plan_avec("Depart"), std::nullopt, true).ok);
    const fs::path depart = dir_ / "depart";
    const int n = 150;
    std::vector<std::unique_ptr<ChildTest>> enfants;
    std::vector<fs::path> sorties;
    // Station B runs 60 seconds ahead, beyond the 30 after which a lock counts as abandoned, so a
    // lock A has just taken already looks too old to B.
    const std::pair<const char*, const char*> stations[] = {{"A", "0"}, {"B", "60"}};
    for (const auto& [nom, decalage] : stations) {
        sorties.push_back(dir_ / (std::string("stress_") + nom + ".json"));
        enfants.push_back(std::make_unique<ChildTest>(
            "TeamStationChild.Run", std::vector<std::pair<std::string, std::string>>{
                                        {"QUENZA_EQUIPE_ROLE", "stress"},
                                        {"QUENZA_EQUIPE_PARTAGE", partage_.string()},
                                        {"QUENZA_EQUIPE_NOM", nom},
                                        {"QUENZA_EQUIPE_SORTIE", sorties.back().string()},
                                        {"QUENZA_EQUIPE_N", std::to_string(n)},
                                        {"QUENZA_EQUIPE_DECALAGE", decalage},
                                        {"QUENZA_EQUIPE_DEPART", depart.string()}}));
    }
    std::ofstream(depart) << "go";
    // Both stations must have ended before the share is read, or files could still move while they
    // are being collected.
    for (auto& e : enfants) ASSERT_EQ(statut_sortie(*e), 0);

    // Every plan the share still holds, by revision.
    std::multimap<std::int64_t, std::string> gardes;
    // Files a plan under its revision with the folder of its first rule, which is where plan_avec
    // puts the mark. A multimap keeps several files of one revision side by side instead of hiding
    // all but one.
    auto garder = [&](const fs::path& p) {
        const Json doc = Json::parse(read_file(p));
        gardes.emplace(doc.at("revision").get<std::int64_t>(), doc.at("plan").at("regles").at(0).at("dossier"));
    };
    garder(_equipe_chemin(partage_, {"plan_equipe.json"}));
    for (const auto& e : fs::directory_iterator(_equipe_chemin(partage_, {"versions"}))) garder(e.path());

    std::set<std::int64_t> revisions;
    int total = 0;
    for (const fs::path& s : sorties) {
        const Json rapport = Json::parse(read_file(s));
        for (const Json& succes : rapport.at("succes")) {
            const std::int64_t rev = succes.at("revision");
            // insert tells whether the revision is new to the set. If A and B both reported
            // revision 7, the second insert would return false and fail here.
            EXPECT_TRUE(revisions.insert(rev).second) << "revision " << rev << " reported saved twice";
            bool trouve = false;
            // The revision alone is not enough: a file of revision 7 carrying "B_3" doesn't prove
            // that A's save "A_5" of revision 7 survived. One file must match both revision and
            // mark.
            for (auto [it, fin] = gardes.equal_range(rev); it != fin; ++it) trouve |= it->second == succes.at("marque");
            EXPECT_TRUE(trouve) << "the save " << succes.at("marque") << " of revision " << rev << " is lost";
            ++total;
        }
    }
    // Without a single reported save the checks above would pass with nothing checked. No exact
    // count is expected, since how many of the 300 attempts get through depends on timing.
    EXPECT_GT(total, 0);
    std::cout << total << " saves reported done out of " << 2 * n << "\n";
    EXPECT_FALSE(fs::exists(_equipe_chemin(partage_, {"plan_equipe.lock"})));
}
