/*
 * Runs the batch worker on real temporary files and checks where each file ends up, on disk and in
 * the lists it returns. A test prepares items and options, calls the worker once, then reads
 * `faits` for the moves made, in order, and `disparus`, `a_revoir` and `occupes` for files that
 * were not moved. Creation dates come from a table in the fixture, so which twin is older does not
 * depend on the file system. The free-name search and the access probe are also tested on their
 * own.
 */
#include "enterprise/auto_worker.h"

#include "enterprise/auto_fixture.h"
#include "enterprise/auto_wal.h"
#include "sorting/hash_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::enterprise;
using quenza::test::AutoLotFixture;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace {

// A creation date in nanoseconds, `jour` days after a fixed start. Only the order counts: ns(1) is
// older than ns(5). The LL constants keep the product in 64 bits, where about 1.7e18 still fits.
std::int64_t ns(int jour) { return (1'700'000'000LL + jour * 86'400LL) * 1'000'000'000LL; }

}  // namespace

TEST(AutoNomLibre, TakesTheNameOrTheFirstFreeNumberBeforeTheExtension) {
    struct Row {
        std::vector<std::string> presents;
        std::string nom;
        std::string attendu;
    };
    // Numbering starts at 2 and goes before the last extension only, hence "archive.tar (2).gz". A
    // name whose only dot comes first has no extension, so the number goes at its end.
    const std::vector<Row> rows = {
        {{}, "Photo.jpg", "Photo.jpg"},
        {{"Photo.jpg"}, "Photo.jpg", "Photo (2).jpg"},
        {{"Photo.jpg", "Photo (2).jpg"}, "Photo.jpg", "Photo (3).jpg"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar (2).gz"},
        {{".profile"}, ".profile", ".profile (2)"},
        {{"noext"}, "noext", "noext (2)"},
    };
    for (const auto& r : rows) {
        // A new folder for each row, so that names created for one row are not taken in the next.
        TempDir dir;
        for (const auto& p : r.presents) dir.write(p, "x");
        EXPECT_EQ(_auto_nom_libre(dir / r.nom), dir / r.attendu) << r.nom;
    }
}

TEST(AutoNomLibre, ADanglingLinkIsTakenAndAllNumbersTakenGiveSixHexDigits) {
    TempDir dir;
    // The link's target does not exist, so a check that follows links would call the name free;
    // the link itself still occupies it.
    fs::create_symlink(dir / "nowhere", dir / "a.txt");
    EXPECT_EQ(_auto_nom_libre(dir / "a.txt"), dir / "a (2).txt");

    dir.write("b.txt", "x");
    // Takes every number from 2 to 999 besides the plain name, which leaves the search no ordinary
    // number to give.
    for (int i = 2; i <= 999; ++i) dir.write("b (" + std::to_string(i) + ").txt", "x");
    const std::string nom = _auto_nom_libre(dir / "b.txt").filename().string();
    ASSERT_EQ(nom.size(), std::string("b (123456).txt").size()) << nom;
    EXPECT_EQ(nom.substr(0, 3), "b (");
    // Positions 3 to 8 must be lowercase hex digits, so the first other character is the closing
    // bracket at 9.
    EXPECT_EQ(nom.find_first_not_of("0123456789abcdef", 3), 9u) << nom;
}

TEST(AutoWorker, ASingleFileIntoAnEmptyRootIsFiledUnderItsNameWithoutHashing) {
    AutoLotFixture f;
    const auto it = f.item("facture.pdf", "contenu");
    const ResultatLot r = _auto_worker_lot({it}, f.options());
    ASSERT_EQ(r.faits.size(), 1u);
    const ActivityEntry& e = r.faits[0];
    EXPECT_EQ(e.src, it.src);
    EXPECT_EQ(e.dst, (f.d / "Docs/facture.pdf").string());
    EXPECT_EQ(e.nom, "facture.pdf");
    EXPECT_EQ(e.taille, 7);
    EXPECT_EQ(e.racine, f.d.string());
    EXPECT_EQ(e.annule, false);
    EXPECT_EQ(e.doublon, false);
    EXPECT_EQ(e.id_texte().size(), 12u);
    EXPECT_EQ(e.t_texte().size(), 19u);
    EXPECT_FALSE(fs::exists(it.src));
    EXPECT_EQ(read_file(f.d / "Docs/facture.pdf"), "contenu");
    // No hash was taken, yet the cache is written back.
    EXPECT_EQ(read_file(f.dir / "data/hash_cache.json"), "{}");
    // The move was announced and confirmed.
    const std::string wal = read_file(f.dir / "data/activite_auto_en_cours.jsonl");
    EXPECT_NE(wal.find("\"etat\":\"pending\""), std::string::npos);
    // The confirmation must carry the same id as the returned entry, which ties the journal line
    // to this very move.
    EXPECT_NE(wal.find("\"etat\":\"committed\",\"id\":\"" + e.id_texte() + "\""), std::string::npos);
}

TEST(AutoWorker, ATakenTargetNameGetsTheFirstFreeNumber) {
    AutoLotFixture f;
    f.dir.write("D/Docs/a.txt", "other content");
    const auto it = f.item("a.txt", "mine");
    const ResultatLot r = _auto_worker_lot({it}, f.options());
    ASSERT_EQ(r.faits.size(), 1u);
    EXPECT_EQ(r.faits[0].dst, (f.d / "Docs/a (2).txt").string());
    EXPECT_EQ(read_file(f.d / "Docs/a.txt"), "other content");
    EXPECT_EQ(read_file(f.d / "Docs/a (2).txt"), "mine");
}

TEST(AutoWorker, AnIncomingFileNewerThanItsTwinGoesToTheDuplicatesFolder) {
    AutoLotFixture f;
    f.dir.write("D/Old/x.bin", "same");
    f.creations["x.bin"] = ns(1);
    const auto it = f.item("y.bin", "same");
    // Four days younger than the twin already filed, so the incoming file is the duplicate and
    // x.bin stays where it is.
    f.creations["y.bin"] = ns(5);
    const ResultatLot r = _auto_worker_lot({it}, f.options());
    ASSERT_EQ(r.faits.size(), 1u);
    EXPECT_EQ(r.faits[0].doublon, true);
    EXPECT_EQ(r.faits[0].dst, (f.d / "Doublons/y.bin").string());
    EXPECT_EQ(read_file(f.d / "Old/x.bin"), "same");
}

TEST(AutoWorker, AnOlderIncomingFileTakesThePlaceAndItsTwinIsMovedAside) {
    AutoLotFixture f;
    f.dir.write("D/Old/x.bin", "same");
    f.creations["x.bin"] = ns(5);
    const auto it = f.item("y.bin", "same");
    f.creations["y.bin"] = ns(1);
    const ResultatLot r = _auto_worker_lot({it}, f.options());
    // Two entries for one incoming file: the twin already in place is moved aside first, flagged
    // as a duplicate, then y.bin is filed normally. Both moves are recorded, in that order.
    ASSERT_EQ(r.faits.size(), 2u);
    EXPECT_EQ(r.faits[0].src, (f.d / "Old/x.bin").string());
    EXPECT_EQ(r.faits[0].dst, (f.d / "Doublons/x.bin").string());
    EXPECT_EQ(r.faits[0].nom, "x.bin");
    EXPECT_EQ(r.faits[0].doublon, true);
    EXPECT_EQ(r.faits[1].dst, (f.d / "Docs/y.bin").string());
    EXPECT_EQ(r.faits[1].doublon, false);
    EXPECT_EQ(read_file(f.d / "Doublons/x.bin"), "same");
    EXPECT_EQ(read_file(f.d / "Docs/y.bin"), "same");
}

TEST(AutoWorker, TwoTwinsOfOneBatchLeaveTheOlderAtTheNormalPlace) {
    AutoLotFixture f;
    const auto a = f.item("a.bin", "twins");
    const auto b = f.item("b.bin", "twins");
    f.creations["a.bin"] = ns(3);
    f.creations["b.bin"] = ns(1);
    const ResultatLot r = _auto_worker_lot({a, b}, f.options());
    // The root holds nothing of that size: a is filed without a hash and
    // then hashed, so b (older) finds it, takes its place and a goes aside.
    ASSERT_EQ(r.faits.size(), 3u);
    // Two files give three entries because a.bin moves twice: into Docs, then, once the older
    // b.bin arrives, from Docs to Doublons. Its second entry therefore starts from its first
    // destination.
    EXPECT_EQ(r.faits[0].dst, (f.d / "Docs/a.bin").string());
    EXPECT_EQ(r.faits[1].src, (f.d / "Docs/a.bin").string());
    EXPECT_EQ(r.faits[1].dst, (f.d / "Doublons/a.bin").string());
    EXPECT_EQ(r.faits[2].dst, (f.d / "Docs/b.bin").string());
    EXPECT_TRUE(fs::exists(f.d / "Docs/b.bin"));
    EXPECT_TRUE(fs::exists(f.d / "Doublons/a.bin"));
}

TEST(AutoWorker, AWatchedFolderInsideTheRootNeverMakesAFileItsOwnDuplicate) {
    // Run with the watched folder below the root and then equal to it; in both cases the arrivals
    // lie inside the tree where twins are looked for.
    for (const bool egal : {false, true}) {
        SCOPED_TRACE(egal ? "watched folder is the root" : "watched folder inside the root");
        AutoLotFixture f;
        const fs::path w = egal ? f.d : f.d / "Inbox";
        fs::create_directories(w);
        auto opts = f.options();
        opts.dossiers_surveilles = {w.string()};
        // The two arrivals have the same size, four bytes, but different contents, so size alone
        // must not make them twins.
        f.dir.write(fs::relative(w / "one.txt", f.dir.path()), "aaaa");
        f.dir.write(fs::relative(w / "two.txt", f.dir.path()), "bbbb");
        // Another arrival with the same content, not yet filed, is no twin.
        f.dir.write(fs::relative(w / "waiting.txt", f.dir.path()), "aaaa");
        const auto a = f.item_de(w / "one.txt");
        const auto b = f.item_de(w / "two.txt");
        const ResultatLot r = _auto_worker_lot({a, b}, opts);
        ASSERT_EQ(r.faits.size(), 2u);
        EXPECT_EQ(r.faits[0].doublon, false);
        EXPECT_EQ(r.faits[1].doublon, false);
        // Checked on disk too: the duplicates folder must not even have been created.
        EXPECT_FALSE(fs::exists(f.d / "Doublons"));
    }
}

TEST(AutoWorker, GoneChangedOpenAndUnmovableFilesAreToldApart) {
    AutoLotFixture f;
    const auto gone = f.item("gone.txt", "g");
    fs::remove(gone.src);
    auto changed = f.item("changed.txt", "c");
    // Rewritten after the item was made, so the file no longer matches what the item recorded: one
    // byte then, eleven now.
    f.dir.write("W/changed.txt", "grown since");
    const auto open = f.item("open.txt", "o");
    const int fd = ::open(open.src.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto blocked = f.item("blocked.txt", "b", "Blocked");
    // A plain file bears the name the target folder needs, so the folder cannot be created and the
    // move fails.
    f.dir.write("D/Blocked", "a file where the target folder should be");

    // The descriptor must stay open during the whole run. It is closed before the first assertion,
    // because a failed ASSERT leaves the test at once.
    const ResultatLot r = _auto_worker_lot({gone, changed, open, blocked}, f.options());
    ::close(fd);
    EXPECT_TRUE(r.faits.empty());
    ASSERT_EQ(r.disparus.size(), 1u);
    EXPECT_EQ(r.disparus[0].src, gone.src);
    // Changed and open files share one list, in the order of the batch; the one whose move failed
    // goes to `occupes` instead.
    ASSERT_EQ(r.a_revoir.size(), 2u);
    EXPECT_EQ(r.a_revoir[0].src, changed.src);
    EXPECT_EQ(r.a_revoir[1].src, open.src);
    ASSERT_EQ(r.occupes.size(), 1u);
    EXPECT_EQ(r.occupes[0].src, blocked.src);
    for (const std::string& p : {changed.src, open.src, blocked.src}) {
        EXPECT_TRUE(fs::exists(p)) << p;
    }
}

TEST(AutoWorker, AFileIsNotMovedWhenItsMoveCannotBeAnnounced) {
    AutoLotFixture f;
    const auto it = f.item("a.txt", "a");
    // Makes the journal refuse the "pending" line for as long as `refus` lives. That line comes
    // before the move, so the file must stay at its source and be reported as busy.
    ScopedJournalAvanceFault refus([](const std::string& etat, const std::string&) { return etat == "pending"; });
    const ResultatLot r = _auto_worker_lot({it}, f.options());
    EXPECT_TRUE(r.faits.empty());
    ASSERT_EQ(r.occupes.size(), 1u);
    EXPECT_TRUE(fs::exists(it.src));
    EXPECT_FALSE(fs::exists(f.d / "Docs/a.txt"));
}

TEST(AutoWorker, AStopBeforeAFileLeavesTheRestInPlace) {
    AutoLotFixture f;
    const auto a = f.item("a.txt", "a");
    const auto b = f.item("b.txt", "b");
    auto opts = f.options();
    int appels = 0;
    // The first call gives 1 > 1, false, so a.txt is filed; the second gives 2 > 1, true, and
    // b.txt is left alone.
    opts.arret = [&] { return ++appels > 1; };
    const ResultatLot r = _auto_worker_lot({a, b}, opts);
    EXPECT_EQ(r.faits.size(), 1u);
    EXPECT_TRUE(fs::exists(b.src));
}

TEST(SonderAcces, AnotherOpenDescriptorMeansOpenNotBusy) {
    TempDir dir;
    const auto p = dir.write("f.txt", "x");
    EXPECT_EQ(sonder_acces(p), Acces::Libre);
    // The probe must notice a descriptor held by this same process; closing it is enough to make
    // the file free again.
    const int fd = ::open(p.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sonder_acces(p), Acces::Ouvert);
    ::close(fd);
    EXPECT_EQ(sonder_acces(p), Acces::Libre);
    fs::create_symlink(p, dir / "lien");
    // The link is reported busy although its target has just been found free: the probe judges the
    // link itself.
    EXPECT_EQ(sonder_acces(dir / "lien"), Acces::Occupe);
}
