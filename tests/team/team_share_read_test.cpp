// Reading the team plan another computer has just saved, on a real network
// share: one folder of this machine mounted twice through sshfs, each mount
// with its own client cache. The second client still holds the plan's old
// size when the first has saved a longer plan; the read must not stop there.
// Skipped where FUSE or sshfs is missing.

#include "team/team_store.h"

#include "support/plans.h"
#include "support/sftp_share.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>

using namespace quenza;
using namespace quenza::team;
using quenza::test::plan_avec;
using quenza::test::SftpShare;
using quenza::test::TempDir;
using namespace std::chrono_literals;

TEST(TeamShareReads, APlanSavedLongerOnTheOtherComputerIsReadWholeAndSavedOver) {
    TempDir dir;
    const fs::path server = dir / "server";
    fs::create_directories(server);
    fs::create_directories(dir / "mntA");
    fs::create_directories(dir / "mntB");
    SftpShare share_a(server, dir / "mntA");
    SftpShare share_b(server, dir / "mntB");
    if (!share_a.available()) GTEST_SKIP() << "no network share here: " << share_a.why_not();
    if (!share_b.available()) GTEST_SKIP() << "no network share here: " << share_b.why_not();

    const IdentitePoste a{"POSTE-A", "alice", ""};
    const IdentitePoste b{"POSTE-B", "bob", ""};
    auto t = std::chrono::system_clock::now();
    const auto sauver = [&](const SftpShare& share, const IdentitePoste& qui, const std::string& dossier,
                            const std::optional<TeamPlanRecord>& base) {
        t += 1s;
        DemandeEcriture d;
        d.dossier = share.mount_point();
        d.plan = plan_avec(dossier);
        d.creation = !base;
        if (base) d.base = _equipe_revision(&*base);
        const auto quand = t;
        return _equipe_ecrire(d, qui, [quand] { return quand; });
    };

    IssueEcriture r = sauver(share_a, a, "Depart", std::nullopt);
    ASSERT_TRUE(r.ok) << r.erreur << " " << r.raison;
    const fs::path plan_b = share_b.mount_point() / DOSSIER_EQUIPE / FICHIER_PLAN_EQUIPE;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The second computer reads the plan: its client now holds its size.
        LecturePlan l = lire_plan_equipe(share_b.mount_point());
        ASSERT_EQ(l.issue, IssuePlan::Lu) << l.raison;
        ASSERT_EQ(l.record->revision, r.ecrit->revision);
        struct stat avant {};
        ASSERT_EQ(::stat(plan_b.c_str(), &avant), 0);

        // The first saves a plan 8 bytes longer (the rule names its folder twice).
        r = sauver(share_a, a, "Depart" + std::string(4 * (round + 1), 'x'), l.record);
        ASSERT_TRUE(r.ok) << r.erreur << " " << r.raison;
        struct stat apres {};
        ASSERT_EQ(::stat((server / DOSSIER_EQUIPE / FICHIER_PLAN_EQUIPE).c_str(), &apres), 0);
        ASSERT_EQ(apres.st_size, avant.st_size + 8);

        // The second reads it whole and saves over it.
        l = lire_plan_equipe(share_b.mount_point());
        ASSERT_EQ(l.issue, IssuePlan::Lu) << l.raison;
        EXPECT_EQ(l.record->revision, r.ecrit->revision);
        EXPECT_EQ(l.fichier.octets.size(), static_cast<std::size_t>(apres.st_size));
        r = sauver(share_b, b, "Depart" + std::string(4 * (round + 1), 'y'), l.record);
        ASSERT_TRUE(r.ok) << r.erreur << " " << r.raison;
        // Same length: the first computer's next read is not the one tested.
        r = sauver(share_a, a, "Depart" + std::string(4 * (round + 1), 'z'), lire_plan_equipe(share_a.mount_point()).record);
        ASSERT_TRUE(r.ok) << r.erreur << " " << r.raison;
    }
}
