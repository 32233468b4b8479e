// Two computers saving the team plan on a real network share: one folder of
// this machine mounted twice through sshfs, each mount with its own client
// cache, one station on each. A lock the other computer has released must be
// seen as released, though this client saw it taken a moment before.
// Skipped where FUSE or sshfs is missing.

#include "team_station_fixture.h"

#include "team/team_files.h"
#include "platform/error_log.h"
#include "support/sftp_share.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>

using namespace quenza;
using namespace quenza::enterprise;
using namespace quenza::team;
using namespace quenza::enterprise::test_support;
using quenza::test::read_file;
using quenza::test::SftpShare;
using quenza::test::TempDir;

namespace {

struct ErrorLog {
    explicit ErrorLog(const fs::path& p) { init_error_log(p); }
    ~ErrorLog() { close_error_log(); }
};

}  // namespace

TEST(TeamRealShare, ALockReleasedOnTheOtherComputerIsTakenWithinTheRetry) {
    TempDir dir;
    const fs::path server = dir / "server";
    fs::create_directories(server);
    fs::create_directories(dir / "mntA");
    fs::create_directories(dir / "mntB");
    SftpShare share_a(server, dir / "mntA");
    SftpShare share_b(server, dir / "mntB");
    if (!share_a.available()) GTEST_SKIP() << "no network share here: " << share_a.why_not();
    if (!share_b.available()) GTEST_SKIP() << "no network share here: " << share_b.why_not();
    ErrorLog log(dir / "erreurs.log");
    // After the shares, so that the stations and their threads are gone
    // before the shares are unmounted.
    StationTest a(dir / "A", {"POSTE-A", "alice", ""});
    StationTest b(dir / "B", {"POSTE-B", "bob", ""});
    a.plan = plan_avec("Depart");
    a.plan_local = a.plan;
    b.plan_local = b.plan;

    ASSERT_EQ(a.equipe->creer(share_a.mount_point().string(), false, "", ""), "");
    a.finir();
    ASSERT_EQ(b.equipe->rejoindre(share_b.mount_point().string()), "");
    b.finir();

    const fs::path plan_file = server / DOSSIER_EQUIPE / FICHIER_PLAN_EQUIPE;
    const auto revision = [&] { return Json::parse(read_file(plan_file)).at("revision").get<std::int64_t>(); };
    const auto author = [&] { return Json::parse(read_file(plan_file)).at("modifie_par").get<std::string>(); };
    ASSERT_EQ(revision(), 1);

    struct Side {
        StationTest* station;
        const SftpShare* share;
        const char* author;
    };
    const Side side_a{&a, &share_a, "POSTE-A (alice)"};
    const Side side_b{&b, &share_b, "POSTE-B (bob)"};
    std::int64_t expected = 1;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Side& first = round % 2 == 0 ? side_a : side_b;
        const Side& second = round % 2 == 0 ? side_b : side_a;
        const fs::path lock_seen_by_second = second.share->mount_point() / DOSSIER_EQUIPE / FICHIER_VERROU_EQUIPE;

        // While the first saves, holding the lock, the second computer looks
        // at it: its client now holds the lock as there.
        std::atomic<int> seen{0};
        {
            const std::string first_folder = first.share->mount_point().string();
            ScopedFauteEquipe look([&](EtapeEquipe e, const fs::path& p) {
                if (e == EtapeEquipe::Ecrire && p.filename() == FICHIER_PLAN_EQUIPE &&
                    p.string().starts_with(first_folder)) {
                    struct stat st {};
                    if (::lstat(lock_seen_by_second.c_str(), &st) == 0) ++seen;
                }
                return std::error_code{};
            });
            ASSERT_TRUE(first.station->equipe->_equipe_ecrire_plan(plan_avec("Tour" + std::to_string(round) + "a"),
                                                                   plan::BaseEdition{expected}))
                << first.station->equipe->_equipe_derniere_erreur();
        }
        ASSERT_EQ(seen.load(), 1) << "the second computer saw the lock held";
        ++expected;
        EXPECT_EQ(revision(), expected);
        EXPECT_EQ(author(), first.author);

        // The lock is released: the second computer's save takes it, not
        // "busy" for as long as its cache remembers the lock.
        const bool saved = second.station->equipe->_equipe_ecrire_plan(
            plan_avec("Tour" + std::to_string(round) + "b"), plan::BaseEdition{expected});
        EXPECT_TRUE(saved) << second.station->equipe->_equipe_derniere_erreur();
        EXPECT_EQ(second.station->equipe->_equipe_derniere_erreur(), "");
        if (!saved) break;
        ++expected;
        EXPECT_EQ(revision(), expected);
        EXPECT_EQ(author(), second.author);
    }
    a.finir();
    b.finir();

    // Every replaced plan was kept as a version.
    std::size_t versions = 0;
    for (const auto& e : fs::directory_iterator(server / DOSSIER_EQUIPE / DOSSIER_VERSIONS)) {
        versions += e.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(versions, static_cast<std::size_t>(expected - 1));
    EXPECT_FALSE(fs::exists(server / DOSSIER_EQUIPE / FICHIER_VERROU_EQUIPE)) << "no lock left behind";
}
