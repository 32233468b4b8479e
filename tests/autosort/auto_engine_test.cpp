/*
 * Drives the automatic sorting engine on real files, with W as the watched folder and D as the
 * destination, under a clock that moves only when a test advances it. The usual road is a first
 * pass that snapshots W, a file written afterwards, a pass that starts its wait, 31 more seconds
 * and a pass that files it. The first pass must come before the file is written, or the file
 * counts as already there and stays. Results are read from the engine's own tables, from the files
 * on disk and from what the fake host recorded. Later tests call the engine's steps directly, with
 * hand-made entries, to reach batch ends, start, undo, settings and quit.
 */
#include "autosort/auto_engine.h"

#include "autosort/auto_host_fixture.h"
#include "autosort/auto_startup.h"
#include "autosort/auto_wal.h"
#include "platform/os.h"
#include "platform/text_format.h"
#include "sorting/destination.h"
#include "sorting/fake_operation_context.h"
#include "sorting/transfer.h"
#include "texts/auto_existing_texts.h"

#include <QFileSystemWatcher>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/mount.h>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::autosort;
using quenza::test::AutoEngineFixture;
using quenza::test::read_file;

namespace {

// The folder the built-in sort gives a file under the root.
fs::path cible_de(const fs::path& racine, const fs::path& fichier, test::FakeAutoHost& host) {
    // The host's plan and the French folder names go in, so the answer fits the engine only while
    // it has been told no other plan or language. The result is the folder alone, without the file
    // name: tests create it as a directory or compare it with the parent of a recorded
    // destination.
    const auto config = host.config_operation(host.plan);
    test::FakeOperationContext ctx;
    return sorting::_construire_chemin_destination(racine, fichier, &config, ctx, "FR");
}

// Appending makes the file larger, so its signature of size and modification time differs even if
// both writes fall on the same time stamp.
void ajouter(const fs::path& p, const std::string& texte) {
    std::ofstream out(p, std::ios::app | std::ios::binary);
    out << texte;
}

}  // namespace

// ---- the road of one file

TEST(AutoEngineRoad, ADroppedFileIsFiledAfterTheDelayAndNotBefore) {
    AutoEngineFixture f;
    // The clock starts at t0 and f.decalage adds up every advance, so "now" is t0 + f.decalage.
    // The figures below count from t0: this makes it 3 s.
    f.avancer(3);
    f.passe();  // the first pass photographs the empty folder
    ASSERT_TRUE(f.engine->_auto_deja_la.contient(_auto_cle_dossier(f.w.string())));

    f.dir.write("W/note.txt", "hello");
    const auto vu = f.engine->_auto_prochain_scan;
    // The pass at 3 s found nothing waiting and set the next one a minute later, at 63 s. The
    // notice of a change pulls it to 1.5 s from now, 4.5 s, which is why the tick at 5 s runs a
    // pass at all.
    f.engine->_auto_changement_detecte();
    EXPECT_LE(f.engine->_auto_prochain_scan, vu);
    f.avancer(2);
    f.engine->_auto_tick();
    const std::string chemin = (f.w / "note.txt").string();
    // The table of waits is keyed by the full path. Being in it means the file was seen and its
    // signature noted, not that it may be filed yet.
    ASSERT_TRUE(f.engine->_auto_vus.count(chemin));
    // The next pass is asked for the end of the wait.
    EXPECT_EQ(f.engine->_auto_prochain_scan, f.t0 + f.decalage + std::chrono::milliseconds(30500));

    // The wait began at 5 s, so this pass runs at 34.9 s, when the file has waited 29.9 of its 30
    // seconds.
    f.avancer(29.9);
    f.passe();
    EXPECT_TRUE(fs::exists(chemin)) << "filed before the delay was over";
    EXPECT_FALSE(f.engine->_auto_travail_en_cours);

    // The pass that ends the wait is due half a second after it.
    f.avancer(0.5);
    // At 35.4 s the 30 seconds are over, but the pass is due at 35.5 s and a tick does nothing
    // before that. The next tick, at 35.5 s, starts the batch.
    f.engine->_auto_tick();
    EXPECT_FALSE(f.engine->_auto_travail_en_cours);
    f.avancer(0.1);
    f.engine->_auto_tick();
    ASSERT_TRUE(f.engine->_auto_travail_en_cours);
    // The batch runs apart from the tick that started it, so the test has to wait for the flag to
    // fall before it looks at the disk or at the journal.
    ASSERT_TRUE(AutoEngineFixture::pomper([&] { return !f.engine->_auto_travail_en_cours; }));
    EXPECT_FALSE(fs::exists(chemin));
    const auto classes = quenza::test::files_below(f.d);
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(read_file(classes[0]), "hello");
    ASSERT_EQ(f.engine->_auto_activite.size(), 1u);
    EXPECT_EQ(f.engine->_auto_activite[0].dst, classes[0].string());
    // A filed path must leave the table of waits, or a later file of the same name would meet the
    // old entry.
    EXPECT_FALSE(f.engine->_auto_vus.count(chemin));
    // Recorded on disk, the write-ahead file gone, the user told.
    EXPECT_EQ(entrees_depuis_json(Json::parse(read_file(f.host.fichier(RoleFichier::Activite)))).size(), 1u);
    EXPECT_FALSE(fs::exists(f.host.fichier(RoleFichier::EnCours)));
    ASSERT_EQ(f.host.notifications.size(), 1u);
    EXPECT_EQ(f.host.notifications[0], std::make_pair(std::string("1 fichier(s) rangé(s)"), std::string("note.txt")));
    EXPECT_EQ(f.host.evenements.back(), "lot");
}

TEST(AutoEngineRoad, TheTimerAndTheWatcherFileADroppedFileOnTheirOwn) {
    AutoEngineFixture f;
    f.avancer(3);
    f.passe();
    // From here on the test calls neither the tick nor a pass: the engine's own timer has to do
    // it, while the loop below only moves the clock.
    f.engine->demarrer_tick(0, 2);
    ASSERT_TRUE(f.engine->_auto_watcher);
    EXPECT_EQ(f.engine->_auto_watcher->directories().size(), 1);

    f.dir.write("W/photo.jpg", "pixels");
    const auto depot = f.decalage;
    std::chrono::duration<double> quand{};
    // The condition also moves the clock, by a quarter of a second each time it is asked without a
    // finished batch. The "lot" event marks the end of the batch, and the time since the drop is
    // taken at that moment.
    const bool classe = AutoEngineFixture::pomper([&] {
        if (!f.host.evenements.empty() && f.host.evenements.back() == "lot") {
            quand = f.decalage - depot;
            return true;
        }
        f.avancer(0.25);
        return false;
    });
    ASSERT_TRUE(classe);
    // Only a lower bound is checked, since the clock goes on moving while the batch runs and the
    // measured time includes that.
    EXPECT_GE(quand.count(), 30.0);
    EXPECT_FALSE(fs::exists(f.w / "photo.jpg"));
}

TEST(AutoEngineRoad, AFileStillGrowingIsNeverFiled) {
    AutoEngineFixture f;
    f.avancer(3);
    f.passe();
    f.dir.write("W/download.iso", "a");
    // Each round lets more than the full delay go by, but the file grows before the next pass
    // looks. That pass finds another size and starts the wait again, so six rounds of 31 s never
    // add up.
    for (int i = 0; i < 6; ++i) {
        f.passe();
        f.avancer(31);
        ajouter(f.w / "download.iso", "more");
    }
    // This pass sees the size left by the last append for the first time, so it only restarts the
    // wait. The pass 31 s later finds the same size and files it.
    f.passe();
    EXPECT_TRUE(fs::exists(f.w / "download.iso"));
    EXPECT_TRUE(f.engine->_auto_activite.empty());
    // Once it stops growing it is filed after the full delay.
    f.avancer(31);
    f.passe();
    EXPECT_FALSE(fs::exists(f.w / "download.iso"));
}

TEST(AutoEngineRoad, AnEmptyPlaceholderWaitsWhileItsDownloadIsUnderWay) {
    AutoEngineFixture f;
    f.avancer(3);
    f.passe();
    // An empty file never changes while the data goes into its neighbour, so an unchanged
    // signature alone would let it be filed after 30 s. The ".part" file beside it is what holds
    // it back.
    f.dir.write("W/film.mkv", "");
    f.dir.write("W/film.mkv.part", "partial data");
    for (int i = 0; i < 3; ++i) {
        f.passe();
        f.avancer(31);
    }
    f.passe();
    EXPECT_TRUE(fs::exists(f.w / "film.mkv"));
    fs::remove(f.w / "film.mkv.part");
    // With the neighbour gone the empty file is an ordinary candidate: this pass is followed by 31
    // s and the pass that files it.
    f.passe();
    f.avancer(31);
    f.passe();
    EXPECT_FALSE(fs::exists(f.w / "film.mkv"));
}

// A download tool that writes the file under its own name keeps its
// control file "<name>.aria2" beside it until the last byte is there; a
// download stopped midway leaves both, the file as large as it will be.
TEST(AutoEngineRoad, AFileWaitsWhileItsDownloadControlFileIsBesideIt) {
    AutoEngineFixture f;
    f.avancer(3);
    f.passe();
    // The file has its full size from the start and does not change in the rounds below, so only
    // the control file beside it can be what keeps it in place.
    f.dir.write("W/film.mkv", std::string(64, '\0'));
    f.dir.write("W/film.mkv.aria2", "control");
    for (int i = 0; i < 3; ++i) {
        f.passe();
        f.avancer(31);
    }
    f.passe();
    EXPECT_TRUE(fs::exists(f.w / "film.mkv")) << "an unfinished download was filed";
    EXPECT_TRUE(f.engine->_auto_activite.empty());
    // Once the download is over the file waits the full delay again.
    fs::remove(f.w / "film.mkv.aria2");
    // The last pass that saw the control file ran at 96 s, and the wait counts from there. At 125
    // s only 29 s have gone by and the file stays; at 127 s it is 31 s and the file goes.
    f.avancer(29);
    f.passe();
    EXPECT_TRUE(fs::exists(f.w / "film.mkv"));
    f.avancer(2);
    f.passe();
    EXPECT_FALSE(fs::exists(f.w / "film.mkv"));
}

TEST(AutoEngineRoad, SkipRulesLeaveFilesAloneAndUnseen) {
    AutoEngineFixture f;
    f.avancer(3);
    f.passe();
    // These are written after the first pass, so the snapshot does not protect them and only the
    // skip rules can. The mixed case in "b.PART", "e.TMP" and "THUMBS.DB" checks that names are
    // compared without regard to case.
    const std::vector<std::string> ignores = {"~$rapport.docx", ".cache", "a.crdownload", "b.PART", "c.partial",
                                              "d.download",     "e.TMP",  "f.opdownload", "g.!ut", "h.aria2",
                                              "Desktop.ini",    "THUMBS.DB", "cache_attr.txt", "system_attr.txt",
                                              "cloud.txt"};
    for (const auto& n : ignores) f.dir.write("W/" + n, "x");
    fs::create_directories(f.w / "sub");
    f.dir.write("elsewhere.txt", "x");
    // The link leads to a plain file that could be filed, so its staying out of the waits shows
    // that links are not followed. The subfolder above it is left out in the same way.
    fs::create_symlink(f.dir / "elsewhere.txt", f.w / "link.txt");
    f.dir.write("W/bad\xff.txt", "x");
    platform::OsFake os;
    // Three files with ordinary names are given attributes by the fake, so nothing but the
    // attributes can make the engine skip them. The other names get no answer from it.
    os.attributes = [](const fs::path& p) -> std::optional<std::uint32_t> {
        const std::string n = p.filename().string();
        if (n == "cache_attr.txt") return 2u;
        if (n == "system_attr.txt") return 4u;
        if (n == "cloud.txt") return 0x400000u;
        return std::nullopt;
    };
    platform::ScopedOsFake fake(os);
    for (int i = 0; i < 3; ++i) {
        f.passe();
        f.avancer(31);
    }
    // An empty table is a stronger check than files left in place: a skipped file must not even
    // begin a wait, or it would keep asking for passes.
    EXPECT_TRUE(f.engine->_auto_vus.empty());
    EXPECT_TRUE(f.engine->_auto_activite.empty());
    for (const auto& n : ignores) EXPECT_TRUE(fs::exists(f.w / n)) << n;
    EXPECT_TRUE(fs::exists(f.w / "bad\xff.txt"));
    // The name that cannot be filed is told once.
    ASSERT_EQ(f.host.alertes.size(), 1u);
    EXPECT_NE(f.host.alertes[0].message.find("UTF-8"), std::string::npos);
}

// A watched folder that is the very folder its files are filed into, named
// as such or reached through a bind mount, leaves them where they are
// instead of renaming them there at every pass.
TEST(AutoEngineRoad, AFileAlreadyInItsTargetFolderStaysThere) {
    // The direct case runs first, so it has been checked even where the mount is refused and the
    // rest of the test is skipped.
    for (const bool monte : {false, true}) {
        SCOPED_TRACE(monte ? "through a bind mount" : "the target folder itself");
        AutoEngineFixture f;
        test::FakeAutoHost& h = f.host;
        const fs::path cible = cible_de(f.d, f.w / "chanson.mp3", h);
        fs::create_directories(cible);
        fs::path surveille = cible;
        if (monte) {
            if (::mount(cible.c_str(), f.w.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                GTEST_SKIP() << "bind mounts are not allowed here";
            }
            surveille = f.w;
        }
        h.cfg.dossiers = {surveille.string()};
        f.regler();
        f.avancer(3);
        f.passe();  // the first pass photographs the empty folder
        // The writer takes paths relative to the test folder, while the watched path is absolute
        // here, hence the conversion.
        f.dir.write(fs::relative(surveille / "chanson.mp3", f.dir.path()), "ID3 chanson");
        for (int i = 0; i < 4; ++i) {
            f.passe();
            f.avancer(31);
        }
        // The listing has to be taken before the unmount below, since afterwards the watched path
        // shows the folder underneath and not the target.
        std::vector<std::string> noms;
        for (const auto& e : fs::directory_iterator(surveille)) noms.push_back(e.path().filename().string());
        if (monte) {
            ::umount2(f.w.c_str(), MNT_DETACH);
        }
        // The whole list is compared, so a file renamed to a numbered name such as "chanson
        // (2).mp3" fails the test as much as a missing one.
        EXPECT_EQ(noms, std::vector<std::string>{"chanson.mp3"});
        EXPECT_TRUE(f.engine->_auto_activite.empty());
    }
}

TEST(AutoEngineRoad, TwelveFailuresUnderOneSignatureLeaveAFileAloneUntilItChanges) {
    AutoEngineFixture f;
    f.avancer(3);
    f.passe();
    const fs::path p = f.dir.write("W/stuck.txt", "x");
    // A plain file where the target's first folder must be made.
    const fs::path cible = cible_de(f.d, p, f.host);
    // Only the first part of the path below D is taken: for a target D/A/B the plain file is put
    // at D/A. No folder can then be made there, and every move fails in the same way.
    const fs::path bouchon = f.d / fs::relative(cible, f.d).begin()->string();
    f.dir.write(fs::relative(bouchon, f.dir.path()), "in the way");
    f.passe();
    f.avancer(31);
    for (int essai = 1; essai <= 12; ++essai) {
        // The step is called directly, with the clock standing still, so the file keeps its
        // signature and its finished wait. Each call is therefore a new attempt, and the count
        // must rise by exactly one.
        f.engine->_auto_traiter();
        ASSERT_TRUE(f.engine->_auto_travail_en_cours) << "attempt " << essai;
        ASSERT_TRUE(AutoEngineFixture::pomper([&] { return !f.engine->_auto_travail_en_cours; }));
        EXPECT_EQ(f.engine->_auto_echecs.at(p.string()).nombre, essai);
    }
    // The count is 12 for this signature, so the file is no longer a candidate and no batch is
    // started.
    f.engine->_auto_traiter();
    EXPECT_FALSE(f.engine->_auto_travail_en_cours) << "a 13th attempt was made";
    // A change of the file makes it a new candidate after the full delay.
    ajouter(p, "y");
    fs::remove(bouchon);
    // The appended byte gives a new signature, so the twelve failures no longer count against the
    // file and its wait starts over. Once it is filed, its entry among the failures goes too.
    f.passe();
    f.avancer(31);
    f.passe();
    EXPECT_FALSE(fs::exists(p));
    EXPECT_FALSE(f.engine->_auto_echecs.count(p.string()));
}

TEST(AutoEngineRoad, ABatchHoldsAtMostFiftyFilesAndTheRestFollowSoon) {
    AutoEngineFixture f;
    f.avancer(3);
    f.passe();
    // Each file gets its own content, since equal bytes would be treated as duplicates and go to
    // another folder.
    for (int i = 0; i < 120; ++i) f.dir.write("W/f" + std::to_string(i) + ".txt", "content " + std::to_string(i));
    f.passe();
    f.avancer(31);
    const auto avant = f.t0 + f.decalage;
    f.engine->_auto_traiter();
    // A full batch leaves files behind that have already waited, so the next pass is asked for
    // within a second and not after the usual minute.
    EXPECT_LE(f.engine->_auto_prochain_scan, avant + std::chrono::seconds(1));
    ASSERT_TRUE(AutoEngineFixture::pomper([&] { return !f.engine->_auto_travail_en_cours; }));
    EXPECT_EQ(f.engine->_auto_activite.size(), 50u);
    // The clock is not moved between these passes: the 70 files left over finished their wait with
    // the first 50. The batches are therefore 50, 50 and 20.
    f.passe();
    EXPECT_EQ(f.engine->_auto_activite.size(), 100u);
    f.passe();
    EXPECT_EQ(f.engine->_auto_activite.size(), 120u);
    EXPECT_EQ(quenza::test::files_below(f.d).size(), 120u);
}

// Both directions of the duplicate rule are driven with chosen file dates in
// the worker's own tests; here the road through the pass.
TEST(AutoEngineRoad, DuplicatesAndFreeNamesThroughThePass) {
    AutoEngineFixture f;
    f.avancer(3);
    f.passe();
    // Same name, other content, filed one after the other.
    f.dir.write("W/a.txt", "first");
    f.passe();
    f.avancer(31);
    f.passe();
    f.dir.write("W/a.txt", "second");
    f.passe();
    f.avancer(31);
    f.passe();
    ASSERT_EQ(f.engine->_auto_activite.size(), 2u);
    // The journal holds the newest entry first, so after two files index 1 is the one filed first
    // and index 0 the one filed last.
    const fs::path premier(*f.engine->_auto_activite[1].dst);
    const fs::path second(*f.engine->_auto_activite[0].dst);
    EXPECT_EQ(second.parent_path(), premier.parent_path());
    // The name is taken by a file with other bytes, so the newcomer gets a number and the file
    // already there is left as it was.
    EXPECT_EQ(second.filename(), "a (2).txt");
    // The same content again, newer: to the duplicates folder.
    f.dir.write("W/copy.txt", "first");
    f.passe();
    f.avancer(31);
    f.passe();
    ASSERT_EQ(f.engine->_auto_activite.size(), 3u);
    // The copy has a name of its own, so it is recognised by its bytes alone, which are those of
    // the "a.txt" filed first.
    EXPECT_EQ(f.engine->_auto_activite[0].doublon, true);
    EXPECT_EQ(fs::path(*f.engine->_auto_activite[0].dst).parent_path(), f.d / "Doublons");
}

TEST(AutoEngineRoad, WhatWasThereWhenWatchingBeganStaysAndAnEmptyListingKeepsTheSnapshot) {
    AutoEngineFixture f;
    f.dir.write("W/old.txt", "was here");
    f.avancer(3);
    // This pass takes the snapshot with "old.txt" in it. The two passes after it, 31 s apart,
    // would file any name that is not recorded.
    f.passe();
    f.avancer(31);
    f.passe();
    f.avancer(31);
    f.passe();
    EXPECT_TRUE(fs::exists(f.w / "old.txt"));
    // The folder is emptied for a moment (a mount point not mounted).
    fs::rename(f.w / "old.txt", f.dir / "aside.txt");
    // This pass meets an empty listing. If it cleared the snapshot, the returning file would count
    // as new and be gone 31 s later.
    f.passe();
    fs::rename(f.dir / "aside.txt", f.w / "old.txt");
    f.passe();
    f.avancer(31);
    f.passe();
    EXPECT_TRUE(fs::exists(f.w / "old.txt"));
    // A name really gone from a listing that has other entries leaves the
    // snapshot; a new file of that name is then filed.
    f.dir.write("W/other.txt", "o");
    fs::remove(f.w / "old.txt");
    f.passe();
    EXPECT_FALSE(f.engine->_auto_deja_la.trouver(_auto_cle_dossier(f.w.string()))->contient("old.txt"));
}

TEST(AutoEngineRoad, NoPassWhileAManualOperationOrABatchOrAnUndoRuns) {
    AutoEngineFixture f;
    f.avancer(3);
    // A pass always sets the time of the next one, so an unchanged time shows that the tick
    // returned without a pass.
    const auto prevu = f.engine->_auto_prochain_scan;
    f.host.operation = true;
    f.engine->_auto_tick();
    EXPECT_EQ(f.engine->_auto_prochain_scan, prevu);
    f.host.operation = false;
    f.engine->_auto_annulation_en_cours = true;
    f.engine->_auto_tick();
    EXPECT_EQ(f.engine->_auto_prochain_scan, prevu);
    f.engine->_auto_annulation_en_cours = false;
    f.engine->_auto_tick();
    // With nothing waiting the next pass is set a minute ahead, which also shows that the two
    // flags alone had held the earlier ticks back.
    EXPECT_EQ(f.engine->_auto_prochain_scan, f.t0 + f.decalage + std::chrono::seconds(60));
}

// ---- end of a batch

TEST(AutoEngineEndOfBatch, CountsRecordsNewestFirstAndNotifiesOnce) {
    AutoEngineFixture f;
    auto entree = [](const std::string& id) {
        ActivityEntry e;
        e.id = id;
        e.src = "/w/" + id;
        e.nom = id + ".txt";
        return e;
    };
    // The end of a batch is called with a hand-made result, so its bookkeeping can be checked
    // without any real file. These two entries stand for an older journal.
    f.engine->_auto_activite = {entree("x"), entree("y")};
    AutoBatchItem occupe;
    occupe.src = "/w/busy";
    occupe.sig = {3, 9};
    // A failure entry is a signature and a count. The busy file comes back with the same signature
    // {3, 9}, so its count must go from 1 to 2.
    f.engine->_auto_echecs["/w/busy"] = {{3, 9}, 1};
    // Path "/w/p" has both failures and a wait on record. It is among the files done, so both must
    // be forgotten.
    f.engine->_auto_echecs["/w/p"] = {{1, 1}, 4};
    f.engine->_auto_vus["/w/p"] = {{1, 1}, f.t0};
    f.engine->_auto_travail_en_cours = true;
    ResultatLot r;
    r.faits = {entree("p"), entree("q"), entree("r")};
    r.occupes = {occupe};
    f.engine->_auto_fin_lot(r);
    EXPECT_FALSE(f.engine->_auto_travail_en_cours);
    std::vector<std::string> ids;
    for (const auto& e : f.engine->_auto_activite) ids.push_back(e.id_texte());
    // The batch filed p, q and r in that order. They go in front of the old entries with the last
    // one first, while x and y keep their order.
    EXPECT_EQ(ids, (std::vector<std::string>{"r", "q", "p", "x", "y"}));
    EXPECT_EQ(f.engine->_auto_echecs.at("/w/busy").nombre, 2);
    EXPECT_FALSE(f.engine->_auto_echecs.count("/w/p"));
    EXPECT_FALSE(f.engine->_auto_vus.count("/w/p"));
    // A busy file is worth another try soon, so the next pass comes within five seconds.
    EXPECT_LE(f.engine->_auto_prochain_scan, f.t0 + f.decalage + std::chrono::seconds(5));
    ASSERT_EQ(f.host.notifications.size(), 1u);
    // One message covers the whole batch: it gives the count and names the file filed last.
    EXPECT_EQ(f.host.notifications[0], std::make_pair(std::string("3 fichier(s) rangé(s)"), std::string("r.txt")));

    f.host.cfg.notifications = false;
    f.regler();
    r.occupes.clear();
    // The busy file now has the signature {4, 9} instead of {3, 9}. The two failures belonged to
    // the old one, so the count starts again at 1.
    occupe.sig = {4, 9};
    r.occupes = {occupe};
    r.faits = {entree("s")};
    f.engine->_auto_fin_lot(r);
    EXPECT_EQ(f.engine->_auto_echecs.at("/w/busy").nombre, 1);
    // With notifications off the user is told nothing more, but the "lot" event still goes out.
    EXPECT_EQ(f.host.notifications.size(), 1u);
    EXPECT_EQ(f.host.evenements.back(), "lot");
}

TEST(AutoEngineEndOfBatch, AnEmptyBatchOnlyReleasesTheEngine) {
    AutoEngineFixture f;
    // The flag is raised by hand, as if a batch were running. Clearing it is the one thing an
    // empty result may do: if it stayed up, no further batch could start.
    f.engine->_auto_travail_en_cours = true;
    const auto avant = f.engine->_auto_prochain_scan;
    f.engine->_auto_fin_lot({});
    EXPECT_FALSE(f.engine->_auto_travail_en_cours);
    EXPECT_EQ(f.engine->_auto_prochain_scan, avant);
    EXPECT_FALSE(fs::exists(f.host.fichier(RoleFichier::Activite)));
    EXPECT_TRUE(f.host.notifications.empty());
}

// Someone else (another station filing into a shared destination) puts a
// file of the same bytes at the very name a move was about to take: the
// move is refused, and the end of the batch never takes that file for the
// one filed nor removes the file in the watched folder for it.
TEST(AutoEngineEndOfBatch, AFileOfTheSameBytesTakingTheTargetFirstIsNeverTakenForTheFiledOne) {
    for (const bool autre_volume : {false, true}) {
        SCOPED_TRACE(autre_volume ? "across volumes" : "on one volume");
        AutoEngineFixture f;
        platform::OsFake os;
        const std::string dest = f.d.string();
        if (autre_volume) {
            // Paths under the destination answer 2 and all others 1, so the engine sees two
            // volumes although everything lies in one folder. This takes the move down its other
            // road.
            os.volume = [dest](const fs::path& p) -> std::optional<std::uint64_t> {
                return p.string().rfind(dest, 0) == 0 ? 2 : 1;
            };
        }
        platform::ScopedOsFake fake(os);
        fs::path pris;
        sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path& to) {
            // The hook acts once, and only for the final name inside the destination; a rename to
            // any other name passes untouched.
            if (pris.empty() && to.filename() == "a.pdf" && to.string().rfind(dest, 0) == 0) {
                pris = to;
                // The stream is a temporary that closes at the end of the statement, so the other
                // file is complete on disk before the rename goes on.
                std::ofstream(to, std::ios::binary) << "one scan";
            }
        };
        {
            // The hook is in force for this block only, so the later passes below move files
            // undisturbed.
            sorting::ScopedTransferFaults scoped(faults);
            f.avancer(3);
            f.passe();
            f.dir.write("W/a.pdf", "one scan");
            f.passe();
            f.avancer(31);
            f.passe();
        }
        // If the hook never fired, the checks below would say nothing about the case, so the test
        // stops here.
        ASSERT_FALSE(pris.empty());
        EXPECT_EQ(read_file(f.w / "a.pdf"), "one scan") << "the file in the watched folder was removed";
        EXPECT_EQ(read_file(pris), "one scan");
        EXPECT_TRUE(f.engine->_auto_activite.empty()) << "the other file was recorded as the one filed";
        EXPECT_FALSE(fs::exists(f.host.fichier(RoleFichier::EnCours)));

        // It is filed at a later pass as a twin of that file, each of the
        // two where its record says.
        for (int i = 0; i < 3 && fs::exists(f.w / "a.pdf"); ++i) {
            f.avancer(31);
            f.passe();
        }
        EXPECT_FALSE(fs::exists(f.w / "a.pdf"));
        bool range = false;
        // More than one record may be there, so the loop looks for one with the watched file as
        // its source, and checks that every recorded destination holds the bytes.
        for (const ActivityEntry& e : f.engine->_auto_activite) {
            range = range || e.src == (f.w / "a.pdf").string();
            EXPECT_EQ(read_file(*e.dst), "one scan") << *e.dst;
        }
        EXPECT_TRUE(range);
        // Two files, the other station's and the filed one: neither replaced the other.
        EXPECT_EQ(quenza::test::files_below(f.d).size(), 2u);
    }
}

// ---- start

TEST(AutoEngineStart, MovesACrashLeftUnrecordedGoIntoTheJournal) {
    // The engine is not made yet, so the files it reads when it starts can be put in place first.
    AutoEngineFixture f(false);
    f.dir.write("D/Docs/a.txt", "a");
    {
        // This is the state between a move and its record: the move is announced, the file is at
        // its destination and nothing is at its source. The inner block closes the journal object
        // before the engine starts.
        JournalAvance j(f.host.fichier(RoleFichier::EnCours));
        ActivityEntry e;
        e.id = "abcdef012345";
        e.t = "2025-06-30T11:00:00";
        e.src = (f.w / "a.txt").string();
        e.dst = (f.d / "Docs/a.txt").string();
        e.nom = "a.txt";
        e.taille = 1;
        e.racine = f.d.string();
        e.annule = false;
        e.doublon = false;
        j.annoncer(e);
    }
    f.creer();
    ASSERT_EQ(f.engine->_auto_activite.size(), 1u);
    EXPECT_EQ(f.engine->_auto_activite[0].id_texte(), "abcdef012345");
    EXPECT_EQ(entrees_depuis_json(Json::parse(read_file(f.host.fichier(RoleFichier::Activite)))).size(), 1u);
    // The write-ahead file may go only once the entry is in the journal on disk, which the check
    // above reads back. At the next start nothing is then taken in twice.
    EXPECT_FALSE(fs::exists(f.host.fichier(RoleFichier::EnCours)));
}

TEST(AutoEngineStart, ADamagedJournalIsSetAsideAndTheUserToldOnce) {
    AutoEngineFixture f(false);
    // The first text is cut off in the middle of an object and the second is no JSON at all. Each
    // damaged file brings one alert and one renamed copy, hence the two twos below.
    f.dir.write("data/activite_auto.json", "[{\"id\":");
    f.dir.write("data/auto_deja_presents.json", "not json");
    f.creer();
    EXPECT_TRUE(f.engine->_auto_activite.empty());
    EXPECT_EQ(f.host.alertes.size(), 2u);
    int mis_de_cote = 0;
    for (const auto& e : fs::directory_iterator(f.dir / "data")) {
        if (e.path().filename().string().find(".endommage-") != std::string::npos) ++mis_de_cote;
    }
    EXPECT_EQ(mis_de_cote, 2);
    // A damaged journal costs the history but does not stop the sorting.
    EXPECT_TRUE(f.engine->_auto_doit_tourner());
}

TEST(AutoEngineStart, RunConditionsNeedAFolderADestinationAndTheSwitch) {
    AutoEngineFixture f;
    EXPECT_TRUE(f.engine->_auto_doit_tourner());
    f.host.cfg.destination.clear();
    f.regler();
    EXPECT_FALSE(f.engine->_auto_doit_tourner());
    // Each condition is put right before the next one is broken, so every refusal has a single
    // cause.
    f.host.cfg.destination = f.d.string();
    f.host.cfg.dossiers.clear();
    f.regler();
    EXPECT_FALSE(f.engine->_auto_doit_tourner());
    f.host.cfg.dossiers = {f.w.string()};
    f.host.cfg.actif = false;
    f.regler();
    EXPECT_FALSE(f.engine->_auto_doit_tourner());
}

TEST(AutoEngineStart, TheOperationConfigurationCarriesThePlanAndAlwaysMoves) {
    sorting::CategoryMap cats;
    cats["Images & Photos"] = sorting::CategoryOptions::make(true, true, false);
    const auto c = _auto_config_operation("EN", "", cats, plan_tri_recommande());
    EXPECT_EQ(c.lang, "EN");
    EXPECT_EQ(c.format_mois, "chiffre_nom");
    EXPECT_FALSE(c.date_personnalisee_active);
    // No argument asks for a move: the engine's operations are moves whatever else is configured.
    EXPECT_TRUE(c.is_move);
    EXPECT_EQ(c.categories, cats);
    // The configuration holds the plan by pointer, so it is checked before the two lines that read
    // through it.
    ASSERT_NE(c.plan_rangement, nullptr);
    EXPECT_EQ(c.plan_rangement->sans_regle, "quenza");
    EXPECT_TRUE(c.plan_rangement->regles.empty());
}

// The plan told last, after the engine was made, is the one its next batch
// files with while it is on and has rules; otherwise the built-in sort.
TEST(AutoEngineStart, TheBatchFilesWithThePlanToldLast) {
    // Each folder becomes a rule on the same word, "facture", which is in the name of the test
    // file. Any plan that is followed therefore catches it, and the folder it lands in tells which
    // plan that was.
    auto avec = [](bool actif, std::string sans_regle, std::vector<std::string> dossiers) {
        sorting::SortingPlan p;
        p.actif = actif;
        p.sans_regle = std::move(sans_regle);
        for (auto& d : dossiers) {
            sorting::PlanRule r;
            r.dossier = std::move(d);
            r.mots = "facture";
            p.regles.push_back(std::move(r));
        }
        return p;
    };
    const struct {
        const char* cas;
        sorting::SortingPlan dit;
        bool suivi;  // filed by the told plan, else by the built-in sort
    } cas[] = {
        {"on with rules", avec(true, "quenza", {"Clients"}), true},
        {"off", avec(false, "quenza", {"Clients"}), false},
        {"on without rules", avec(true, "ignorer", {}), false},
    };
    for (const auto& c : cas) {
        AutoEngineFixture f;
        // A first plan that would also catch the file is told and then replaced. If it stayed in
        // force, the file would go to "Autre" and no case would pass.
        f.engine->prendre_plan(avec(true, "a_classer", {"Autre"}));
        f.engine->prendre_plan(c.dit);
        f.avancer(3);
        f.passe();  // the first pass photographs the empty folder
        f.dir.write("W/facture-12.txt", "12");
        // Where each sort puts it, worked out while it is still there.
        const fs::path fichier = f.w / "facture-12.txt";
        const fs::path integre = cible_de(f.d, fichier, f.host);
        test::FakeOperationContext ctx;
        // The expected folder is built from the normalised plan, whereas the engine is given the
        // plan as it was told.
        const auto config = f.host.config_operation(sorting::plan_normaliser(c.dit));
        const fs::path par_le_plan = sorting::_construire_chemin_destination(f.d, fichier, &config, ctx, "FR");
        const fs::path attendu = c.suivi ? par_le_plan : integre;
        f.passe();
        f.avancer(31);
        f.passe();
        ASSERT_EQ(f.engine->_auto_activite.size(), 1u) << c.cas;
        EXPECT_EQ(fs::path(f.engine->_auto_activite[0].dst.value_or("")).parent_path(), attendu) << c.cas;
        EXPECT_TRUE(fs::exists(attendu / "facture-12.txt")) << c.cas;
        EXPECT_FALSE(fs::exists(fichier)) << c.cas;
        // Both sorts naming the same folder would make the check above pass without proving which
        // one was used.
        if (c.suivi) {
            EXPECT_NE(par_le_plan, integre) << c.cas << ": the plan files it where the built-in sort does";
        }
    }
}

// ---- blocked files

TEST(AutoEngineBlocked, AnUndoneFileWaitsUntilItChanges) {
    AutoEngineFixture f;
    f.avancer(3);
    f.passe();
    const fs::path p = f.dir.write("W/back.txt", "put back");
    struct stat st {};
    ::lstat(p.c_str(), &st);
    // The signature is read from the file as it lies there, so the undone entry matches it until
    // the file changes.
    const FileSignature sig = _auto_signature(st);
    ActivityEntry e;
    e.id = "u1";
    e.t = "2025-06-30T10:00:00";
    e.src = p.string();
    e.annule = true;
    e.restaure = p.string();
    e.sig = std::vector<std::int64_t>{sig.taille, sig.mtime_ns};
    ActivityEntry plus_vieux = e;  // an older undo of the same path
    plus_vieux.id = "u0";
    plus_vieux.sig = std::vector<std::int64_t>{};
    f.engine->_auto_activite = {e, plus_vieux};
    f.engine->_auto_indexer_bloques();
    ASSERT_EQ(f.engine->_auto_bloques.size(), 1u);
    // The two undos name the same path, so the index holds one of them, the older. It has to be
    // released before the newer one can take its place.
    EXPECT_EQ(f.engine->_auto_bloques.begin()->second.id, "u0");
    for (int i = 0; i < 2; ++i) {
        f.passe();
        f.avancer(31);
    }
    // The older entry (empty signature) is released at once, the newer one
    // still holds the file.
    EXPECT_TRUE(fs::exists(p));
    EXPECT_EQ(f.engine->_auto_activite[1].bloque, false);
    // The flag of this entry was never set: an undone entry with a restored path blocks by
    // default, and only an explicit false releases it.
    EXPECT_TRUE(f.engine->_auto_activite[0].est_bloque());
    // Four states are passed through here: the file grows, the next pass releases the entry, the
    // wait begins, and the file is filed 31 s later.
    ajouter(p, " and changed");
    f.passe();
    EXPECT_EQ(f.engine->_auto_activite[0].bloque, false);
    f.avancer(31);
    f.passe();
    EXPECT_FALSE(fs::exists(p));
}

// A name left in the snapshot counts as having been there before and stays unfiled, so releasing
// the entry alone would not be enough.
TEST(AutoEngineBlocked, UnblockingRemovesTheNameFromItsSnapshot) {
    AutoEngineFixture f;
    f.engine->_auto_deja_la.remplacer(_auto_cle_dossier(f.w.string()), NameSet{"x.txt", "y.txt"});
    ActivityEntry e;
    e.id = "k";
    e.annule = true;
    e.restaure = (f.w / "x.txt").string();
    // The twin has the same identifier and another path. Only the first match is released, so the
    // twin's flag stays unset and "y.txt" stays in the snapshot.
    ActivityEntry jumeau = e;
    jumeau.restaure = (f.w / "y.txt").string();
    f.engine->_auto_activite = {e, jumeau};
    f.engine->_auto_debloquer("k");
    EXPECT_EQ(f.engine->_auto_activite[0].bloque, false);
    EXPECT_FALSE(f.engine->_auto_activite[1].bloque.has_value());
    EXPECT_EQ(f.engine->_auto_deja_la.trouver(_auto_cle_dossier(f.w.string()))->noms(),
              (std::vector<std::string>{"y.txt"}));
    EXPECT_TRUE(fs::exists(f.host.fichier(RoleFichier::Activite)));
}

// ---- watcher

TEST(AutoEngineWatcher, WatchesEachExistingFolderOnceAndNothingWhenOff) {
    AutoEngineFixture f;
    fs::create_directories(f.dir / "X");
    // Five entries make two watched folders: W is named three times, once as "W/.", the missing
    // one cannot be watched, and X counts once.
    f.host.cfg.dossiers = {f.w.string(), (f.w / ".").string(), (f.dir / "missing").string(), (f.dir / "X").string(),
                           f.w.string()};
    f.regler();
    f.engine->_auto_maj_surveillance();
    ASSERT_TRUE(f.engine->_auto_watcher);
    EXPECT_EQ(f.engine->_auto_watcher->directories().size(), 2);
    // Arming again with nothing changed must not add a folder a second time.
    f.engine->_auto_maj_surveillance();
    EXPECT_EQ(f.engine->_auto_watcher->directories().size(), 2);
    // The missing folder appears: the next pass arms again.
    fs::create_directories(f.dir / "missing");
    f.avancer(3);
    f.passe();
    EXPECT_EQ(f.engine->_auto_watcher->directories().size(), 3);
    f.host.cfg.actif = false;
    f.regler();
    f.engine->_auto_maj_surveillance();
    // Switching off empties the watcher but keeps the object, so it can still be asked for its
    // folders.
    EXPECT_TRUE(f.engine->_auto_watcher->directories().isEmpty());
}

TEST(AutoEngineWatcher, NoFolderMeansNoWatcherAndAChangeOnlyBringsThePassForward) {
    AutoEngineFixture f(false);
    f.host.cfg.dossiers = {(f.dir / "missing").string()};
    f.creer();
    EXPECT_FALSE(f.engine->_auto_watcher);
    const auto loin = f.t0 + std::chrono::seconds(100);
    // The next pass is put far away, at 100 s. A change brings it to 1.5 s, and a second change at
    // the same moment leaves it there.
    f.engine->_auto_prochain_scan = loin;
    f.engine->_auto_changement_detecte();
    EXPECT_EQ(f.engine->_auto_prochain_scan, f.t0 + std::chrono::milliseconds(1500));
    f.engine->_auto_changement_detecte();
    EXPECT_EQ(f.engine->_auto_prochain_scan, f.t0 + std::chrono::milliseconds(1500));
}

// ---- offer for files already there

TEST(AutoEngineOffer, CountsRecordedNamesAndAcceptingFilesThemAtTheNextPass) {
    AutoEngineFixture f;
    f.dir.write("W/one.txt", "1");
    f.dir.write("W/two.txt", "2");
    // The snapshot is taken by hand, with both files in place, since the offer counts the names
    // recorded in it.
    f.engine->_auto_photographier();
    f.engine->_auto_proposer_existants();
    ASSERT_EQ(f.host.alertes.size(), 1u);
    EXPECT_EQ(f.host.alertes[0].message,
              format_text(texts::_auto_textes_existants(texts::FR).message, {{"n", std::int64_t{2}}}));
    EXPECT_EQ(f.host.alertes[0].kind, "info");
    EXPECT_EQ(f.host.alertes[0].action_text, "Les ranger aussi");
    // Running the action stands for the user accepting. It empties the snapshot of that folder, so
    // both names stop being protected, and asks for a pass in half a second.
    f.host.alertes[0].action();
    EXPECT_TRUE(f.engine->_auto_deja_la.trouver(_auto_cle_dossier(f.w.string()))->empty());
    EXPECT_EQ(f.engine->_auto_prochain_scan, f.t0 + f.decalage + std::chrono::milliseconds(500));
    // The clock is not moved first: files accepted this way go at the very next pass, without the
    // wait of a newly dropped file.
    f.passe();
    EXPECT_FALSE(fs::exists(f.w / "one.txt"));
    EXPECT_FALSE(fs::exists(f.w / "two.txt"));
}

// The offer speaks the language the engine was told last, whatever the
// language it was made in.
TEST(AutoEngineOffer, TheOfferIsInTheToldLanguage) {
    for (const texts::Language lang : {texts::EN, texts::PT, texts::FR}) {
        AutoEngineFixture f;
        f.dir.write("W/one.txt", "1");
        // Italian is told first and is never the expected language, so an engine that kept the
        // first one it heard would fail in all three rounds.
        f.engine->prendre_langue(texts::IT);
        f.engine->prendre_langue(lang);
        f.engine->_auto_photographier();
        f.engine->_auto_proposer_existants();
        const texts::AutoExistingTexts& t = texts::_auto_textes_existants(lang);
        ASSERT_EQ(f.host.alertes.size(), 1u) << lang;
        EXPECT_EQ(f.host.alertes[0].titre, t.titre) << lang;
        EXPECT_EQ(f.host.alertes[0].message, format_text(t.message, {{"n", std::int64_t{1}}})) << lang;
        EXPECT_EQ(f.host.alertes[0].action_text, t.action) << lang;
    }
}

TEST(AutoEngineOffer, NothingRecordedOrEngineOffMeansNoDialog) {
    AutoEngineFixture f;
    // Two cases share the check at the end: first the snapshot is empty while the engine is on,
    // then a name is recorded while it is off.
    f.engine->_auto_photographier();
    f.engine->_auto_proposer_existants();
    f.dir.write("W/one.txt", "1");
    f.engine->_auto_photographier();
    f.host.cfg.actif = false;
    f.regler();
    f.engine->_auto_proposer_existants();
    EXPECT_TRUE(f.host.alertes.empty());
}

// ---- settings actions

TEST(AutoEngineSettings, SwitchingOnTakesSnapshotsForgetsWaitsAndOffersLast) {
    AutoEngineFixture f;
    f.host.cfg.actif = false;
    f.regler();
    f.dir.write("W/there.txt", "t");
    // A wait left from before the switch. Kept, it would count time that went by while the engine
    // was off.
    f.engine->_auto_vus["x"] = {};
    f.engine->_auto_basculer(true);
    EXPECT_TRUE(f.host.cfg.actif);
    EXPECT_TRUE(f.engine->_auto_vus.empty());
    EXPECT_TRUE(f.engine->_auto_deja_la.trouver(_auto_cle_dossier(f.w.string()))->contient("there.txt"));
    ASSERT_EQ(f.host.sauvees.size(), 1u);
    // The order matters: the offer comes last, when the tray and the page already show the engine
    // as on.
    EXPECT_EQ(f.host.evenements, (std::vector<std::string>{"tray", "page", "alerte"}));
    // Again while on: no snapshot, no offer.
    f.engine->_auto_basculer(true);
    EXPECT_EQ(f.host.alertes.size(), 1u);
    f.engine->_auto_basculer(false);
    EXPECT_FALSE(f.host.cfg.actif);
    EXPECT_TRUE(f.engine->_auto_watcher->directories().isEmpty());
}

// The host tells a failed save; the change holds for the session, so what
// depends on it follows.
TEST(AutoEngineSettings, AFailedSaveLeavesTheChangeInForceForTheSession) {
    AutoEngineFixture f;
    f.host.sauvegarde_reussit = false;
    f.engine->_auto_basculer(false);
    EXPECT_FALSE(f.host.cfg.actif);
    // The save was tried once and failed. The setting stays off all the same, and the watcher is
    // emptied as after a save that worked.
    EXPECT_EQ(f.host.sauvegardes, 1);
    EXPECT_TRUE(f.engine->_auto_watcher->directories().isEmpty());
    EXPECT_EQ(f.host.evenements, (std::vector<std::string>{"tray", "page"}));
}

TEST(AutoEngineSettings, OptionsAreStoredAndStartWithTheSessionApplied) {
    AutoEngineFixture f;
    f.engine->_auto_regler("delai", 300);
    EXPECT_EQ(f.host.cfg.delai, 300);
    // A delay of 45 is not accepted, and the 300 stored before it stays in place instead of being
    // rounded or reset.
    f.engine->_auto_regler("delai", 45);
    EXPECT_EQ(f.host.cfg.delai, 300);
    f.engine->_auto_regler("notifications", false);
    EXPECT_FALSE(f.host.cfg.notifications);
    // The start entry cannot be written here. The setting is kept even so, and the alert must
    // carry the reason the host gave.
    f.host.statut_demarrage = Status::failure("lecture seule");
    f.engine->_auto_regler("demarrage", true);
    EXPECT_TRUE(f.host.cfg.demarrage);
    EXPECT_NE(std::find(f.host.evenements.begin(), f.host.evenements.end(), "demarrage"), f.host.evenements.end());
    ASSERT_EQ(f.host.alertes.size(), 1u);
    EXPECT_NE(f.host.alertes[0].message.find("lecture seule"), std::string::npos);
    // None of these options rebuilds the page.
    EXPECT_EQ(std::count(f.host.evenements.begin(), f.host.evenements.end(), "page"), 0);
}

// The other engine as the session start sees it: its block says whether
// its box is ticked, and it keeps its own box whatever it is told.
struct AutreMoteur final : MoteurAuto {
    // The test sets the box here directly, and reglages_moteur hands out the address of this very
    // block, so the engine reads the value as it stands.
    AutoSortSettings bloc;
    void _auto_initialiser_etat() override {}
    void _auto_maj_surveillance() override {}
    void _auto_tick() override {}
    // This engine never runs: the session start has to depend on its ticked box and not on whether
    // it has work to do.
    bool _auto_doit_tourner() const override { return false; }
    int _auto_compte_aujourdhui() const override { return 0; }
    const AutoSortSettings* reglages_moteur() const override { return &bloc; }
};

// The entry follows both engines' boxes, from the engine itself: written
// for the program it was given while either box is ticked, gone when
// neither is.
TEST(AutoEngineSettings, TheSessionStartEntryFollowsBothEnginesBoxes) {
    const struct {
        bool propre;
        bool autre;
        bool entree;
    } cas[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto& c : cas) {
        AutoEngineFixture f(false);
        // The autostart folder is looked up below this variable, so the entry is written in the
        // test folder and the real session of whoever runs the tests is left alone.
        test::ScopedEnv xdg("XDG_CONFIG_HOME", (f.dir / "config").string());
        const fs::path entree = f.dir / "config/autostart/quenza.desktop";
        // An entry for another program is there beforehand. With no box ticked it must disappear,
        // and with a box ticked it must be rewritten, so an engine that did nothing fails every
        // row.
        f.dir.write("config/autostart/quenza.desktop", "[Desktop Entry]\nExec=/old/quenza --arriere-plan\n");
        AutoEngine moteur(f.host, {}, AutoLancement{"/opt/quenza/quenza", {}, {}, {}, f.host.chemins()});
        moteur.prendre_reglages(f.host.cfg);
        f.host.suivre(moteur);
        AutreMoteur autre;
        autre.bloc.demarrage = c.autre;
        moteur.set_autre_moteur(&autre);
        // The own box is set last, once the other engine is known. In the row {false, true, true}
        // it is unticked, yet the entry stays because the other engine still needs it.
        moteur._auto_regler("demarrage", c.propre);
        EXPECT_TRUE(f.host.alertes.empty()) << c.propre << c.autre;
        ASSERT_EQ(fs::exists(entree), c.entree) << c.propre << c.autre;
        if (c.entree) {
            EXPECT_EQ(read_file(entree), *contenu_entree_demarrage("/opt/quenza/quenza")) << c.propre << c.autre;
        }
    }
}

// The language is told, never asked: from the switch on, the next file
// goes under the folder names of the new language and the engine speaks it.
TEST(AutoEngineSettings, AToldLanguageNamesTheNextFileAndTheMessages) {
    AutoEngineFixture f;
    f.avancer(3);
    f.passe();  // the first pass photographs the empty folder
    // Works out the folder a file gets in a given language. The language goes in twice, in the
    // configuration and as the last argument, and the two must agree.
    auto cible = [&](const fs::path& fichier, texts::Language lang) {
        auto config = f.host.config_operation(f.host.plan);
        config.lang = lang.str();
        test::FakeOperationContext ctx;
        return sorting::_construire_chemin_destination(f.d, fichier, &config, ctx, lang.str());
    };
    const struct {
        texts::Language lang;
        const char* nom;
    } cas[] = {{texts::EN, "first.txt"}, {texts::IT, "second.txt"}, {texts::FR, "third.txt"}};
    texts::Language avant = texts::FR;
    for (const auto& c : cas) {
        f.engine->prendre_langue(c.lang);
        f.dir.write(std::string("W/") + c.nom, c.nom);
        const fs::path attendu = cible(f.w / c.nom, c.lang);
        // Each language is compared with the one before it: English with French, Italian with
        // English, French with Italian. If two gave the same folder, the file's place would not
        // show which was used.
        ASSERT_NE(attendu, cible(f.w / c.nom, avant)) << c.nom << ": the two languages name it alike";
        f.passe();
        f.avancer(31);
        f.passe();
        ASSERT_FALSE(f.engine->_auto_activite.empty()) << c.nom;
        EXPECT_EQ(f.engine->_auto_activite[0].nom.value_or(""), c.nom);
        EXPECT_EQ(fs::path(f.engine->_auto_activite[0].dst.value_or("")).parent_path(), attendu) << c.nom;
        EXPECT_TRUE(fs::exists(attendu / c.nom)) << c.nom;
        EXPECT_EQ(f.engine->libelle("auto_title"), texts::ent_texte(c.lang, "auto_title")) << c.nom;
        avant = c.lang;
    }
    // Shows that the title differs between two languages, so the checks in the loop could not pass
    // with a fixed text.
    EXPECT_NE(texts::ent_texte(texts::EN, "auto_title"), texts::ent_texte(texts::FR, "auto_title"));
}

TEST(AutoEngineSettings, AddingAFolderFollowsItsRules) {
    AutoEngineFixture f;
    std::string erreur;
    auto sur_erreur = [&](const std::string& e) { erreur = e; };
    const fs::path s = f.dir / "Shared";
    fs::create_directories(s / "QUENZA_Equipe/versions");
    fs::create_directories(s / "Documents");
    f.host.equipe = s.string();
    struct Row {
        fs::path choisi;
        const char* erreur_attendue;  // nullptr: accepted
    };
    // The shared folder itself and all that lies under its "QUENZA_Equipe" are refused, while
    // "Documents" beside it may be watched. The destination is refused along with anything inside
    // it, since filed files would be picked up again.
    const std::vector<Row> rows = {
        {s, "auto_err_common"},
        {s / "QUENZA_Equipe", "auto_err_common"},
        {s / "QUENZA_Equipe/versions", "auto_err_common"},
        {f.d, "auto_err_watch_dest"},
        {f.d / "Inside", "auto_err_watch_dest"},
        {"/etc", "auto_err_protected"},
        {s / "Documents", nullptr},
    };
    fs::create_directories(f.d / "Inside");
    for (const auto& r : rows) {
        // Cleared for each row, so the text checked below comes from this row and not from an
        // earlier refusal.
        erreur.clear();
        const auto avant = f.host.cfg.dossiers;
        f.ajouter(r.choisi, sur_erreur);
        if (r.erreur_attendue) {
            EXPECT_EQ(erreur, f.host.texte(r.erreur_attendue)) << r.choisi;
            EXPECT_EQ(f.host.cfg.dossiers, avant) << r.choisi;
        } else {
            EXPECT_TRUE(erreur.empty()) << r.choisi;
            EXPECT_EQ(f.host.cfg.dossiers.back(), r.choisi.string());
        }
    }
    // Already watched under another spelling: nothing added, page rebuilt.
    const auto n = f.host.cfg.dossiers.size();
    f.ajouter(f.w / ".", sur_erreur);
    EXPECT_EQ(f.host.cfg.dossiers.size(), n);
    EXPECT_EQ(f.host.evenements.back(), "page");
    // Cancelled: nothing at all.
    const auto evenements = f.host.evenements.size();
    f.ajouter("", sur_erreur);
    EXPECT_EQ(f.host.evenements.size(), evenements);
}

TEST(AutoEngineSettings, TheTwentyFirstFolderIsRefused) {
    AutoEngineFixture f;
    std::string erreur;
    // W is watched from the start, so F1 to F19 bring the count to 20 and F20 is the twenty-first.
    // It is the only one that sets the error.
    for (int i = 1; i <= 20; ++i) {
        const fs::path p = f.dir / ("F" + std::to_string(i));
        fs::create_directories(p);
        f.ajouter(p, [&](const std::string& e) { erreur = e; });
    }
    EXPECT_EQ(f.host.cfg.dossiers.size(), 20u);
    EXPECT_EQ(erreur, f.host.texte("auto_err_limit"));
}

TEST(AutoEngineSettings, AddingWhileOnOffersThatFolderAlone) {
    AutoEngineFixture f;
    fs::create_directories(f.dir / "New");
    f.dir.write("New/a.txt", "a");
    f.ajouter(f.dir / "New");
    // One alert with a count of 1: the offer covers the folder just added and is not repeated for
    // those watched before.
    ASSERT_EQ(f.host.alertes.size(), 1u);
    EXPECT_EQ(f.host.alertes[0].message,
              format_text(texts::_auto_textes_existants(texts::FR).message, {{"n", std::int64_t{1}}}));
    EXPECT_TRUE(f.engine->_auto_deja_la.contient(_auto_cle_dossier((f.dir / "New").string())));
}

TEST(AutoEngineSettings, RemovingAFolderDropsItAndItsSnapshot) {
    AutoEngineFixture f;
    // The snapshot is taken first, so there is something to drop. The file read at the end shows
    // the removal was saved at once and not left to the next pass.
    f.engine->_auto_photographier();
    f.engine->_auto_retirer_dossier(f.w.string());
    EXPECT_TRUE(f.host.cfg.dossiers.empty());
    EXPECT_FALSE(f.engine->_auto_deja_la.contient(_auto_cle_dossier(f.w.string())));
    EXPECT_EQ(read_file(f.host.fichier(RoleFichier::DejaLa)), "{}");
}

TEST(AutoEngineSettings, TheDestinationIsValidatedLikeAManualSorts) {
    AutoEngineFixture f;
    struct Row {
        fs::path choisi;
        const char* refus;
    };
    // The second row is the folder that holds W: filing there is refused although it is not
    // watched itself. The accepted row has to stay last, because the refused ones expect the
    // destination to be D still.
    const std::vector<Row> rows = {
        {f.w, "auto_err_dest_watched"},
        {f.dir.path(), "auto_err_dest_watched"},
        {"/usr", "auto_err_protected"},
        {f.dir / "Elsewhere", nullptr},
    };
    fs::create_directories(f.dir / "Elsewhere");
    for (const auto& r : rows) {
        f.host.alertes.clear();
        f.engine->_auto_choisir_destination(r.choisi.string());
        if (r.refus) {
            ASSERT_EQ(f.host.alertes.size(), 1u) << r.choisi;
            EXPECT_EQ(f.host.alertes[0].message, f.host.texte(r.refus));
            EXPECT_EQ(f.host.cfg.destination, f.d.string());
        } else {
            EXPECT_TRUE(f.host.alertes.empty());
            EXPECT_EQ(f.host.cfg.destination, r.choisi.string());
        }
    }
}

TEST(AutoEngineSettings, TheSharedDocumentsFolderBecomesTheDestination) {
    struct Row {
        const char* nom;
        std::function<void(const fs::path&)> preparer;
        bool separateur_final;
        bool accepte;
    };
    const std::vector<Row> rows = {
        {"Documents already there", [](const fs::path& s) { fs::create_directories(s / "Documents"); }, false, true},
        {"Documents made", [](const fs::path& s) { fs::create_directories(s); }, true, true},
        {"shared folder gone", [](const fs::path&) {}, false, false},
        {"a file named Documents",
         [](const fs::path& s) {
             fs::create_directories(s);
             std::ofstream(s / "Documents") << "x";
         },
         false, false},
        // Put there by whoever else writes the share: the files would go
        // wherever it leads.
        {"a link named Documents",
         [](const fs::path& s) {
             fs::create_directories(s);
             fs::create_directories(s.parent_path() / "elsewhere");
             fs::create_directory_symlink(s.parent_path() / "elsewhere", s / "Documents");
         },
         false, false},
    };
    for (const auto& r : rows) {
        AutoEngineFixture f;
        const fs::path s = f.dir / "Shared";
        r.preparer(s);
        // One row names the shared folder with a slash at its end; the stored destination must
        // still be "Shared/Documents" with a single separator.
        f.host.equipe = s.string() + (r.separateur_final ? "/" : "");
        f.engine->_auto_destination_commune(f.host.equipe);
        if (r.accepte) {
            EXPECT_EQ(f.host.cfg.destination, (s / "Documents").string()) << r.nom;
            EXPECT_TRUE(fs::is_directory(s / "Documents")) << r.nom;
            EXPECT_EQ(f.host.sauvees.size(), 1u) << r.nom;
            EXPECT_EQ(f.host.evenements.back(), "page") << r.nom;
        } else {
            EXPECT_EQ(f.host.cfg.destination, f.d.string()) << r.nom;
            // Every refusal gives the same message, keeps the old destination and saves nothing.
            ASSERT_EQ(f.host.questions.size(), 1u) << r.nom;
            EXPECT_EQ(f.host.questions[0].titre, f.host.texte("auto_dest")) << r.nom;
            EXPECT_EQ(f.host.questions[0].texte, f.host.texte("team_err_offline")) << r.nom;
            EXPECT_TRUE(f.host.sauvees.empty()) << r.nom;
            // Making "Documents" with all its missing parents would bring back a shared folder
            // that is merely out of reach, and files would then pile up in a local folder of that
            // name.
            if (std::string(r.nom) == "shared folder gone") {
                EXPECT_FALSE(fs::exists(s)) << "the vanished shared folder was made again";
            }
        }
    }
}

// ---- quit

// A batch held in a folder that no longer answers keeps the quit waiting
// only until its limit; once the folder answers it stops at its next
// checkpoint, the file in exactly one place.
TEST(AutoEngineQuit, ABatchStuckInAFolderDoesNotHoldTheQuitPastItsLimit) {
    AutoEngineFixture f;
    std::mutex m;
    std::condition_variable cv;
    bool dedans = false;
    bool libre = false;
    // Called by the batch at a checkpoint, this holds it there until the test lets go. Waiting on
    // the condition releases the lock, so the test can take it to read one flag and set the other.
    f.host.controle = [&] {
        std::unique_lock lock(m);
        dedans = true;
        cv.notify_all();
        cv.wait(lock, [&] { return libre; });
        return true;
    };
    f.avancer(3);
    f.passe();
    f.dir.write("W/note.txt", "hello");
    f.engine->_auto_changement_detecte();
    f.avancer(2);
    f.engine->_auto_tick();
    f.avancer(31);
    f.engine->_auto_tick();
    ASSERT_TRUE(f.engine->_auto_travail_en_cours);
    {
        std::unique_lock lock(m);
        // The quit may be tried only once the batch is really held. Before that it could still
        // finish in time, and the first check below would fail.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return dedans; }));
    }

    const auto avant = std::chrono::steady_clock::now();
    // The limit is a point in time and not a length. The engine gives up there with false, and not
    // before it.
    EXPECT_FALSE(f.engine->arreter_avant(avant + std::chrono::milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - avant, std::chrono::milliseconds(50));

    // A second thread opens the folder, so the release can come while the engine is already
    // waiting in the call below.
    std::thread ouvre([&] {
        std::lock_guard lock(m);
        libre = true;
        cv.notify_all();
    });
    EXPECT_TRUE(f.engine->arreter_avant(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    ouvre.join();
    // The engine goes while the lock and the condition its batch used are still alive, as they
    // would otherwise be destroyed before the fixture. After this nothing can move the file during
    // the count.
    f.engine.reset();
    const auto classes = quenza::test::files_below(f.d);
    // The two counts add up to one whether the file was moved or left: a sum of 0 would be a lost
    // file and 2 a copy in both places.
    EXPECT_EQ(classes.size() + (fs::exists(f.w / "note.txt") ? 1u : 0u), 1u);
}

TEST(AutoEngineQuit, AnIdleEngineStopsAtOnce) {
    AutoEngineFixture f;
    f.avancer(3);
    f.passe();
    // The limit given is long past, yet the answer is true: with no batch running there is nothing
    // to wait for, so the limit plays no part.
    EXPECT_TRUE(f.engine->arreter_avant(std::chrono::steady_clock::time_point{}));
}
