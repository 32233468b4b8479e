#include "autosort/auto_worker.h"

#include "autosort/auto_fixture.h"
#include "autosort/auto_wal.h"
#include "platform/os.h"
#include "sorting/hash_cache.h"
#include "sorting/transfer.h"
#include "support/swap_loop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::autosort;
using quenza::test::AutoLotFixture;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace {

std::int64_t ns(int jour) { return (1'700'000'000LL + jour * 86'400LL) * 1'000'000'000LL; }

// Everything below `root` on a volume of its own: a move out of it is a
// verified copy, then the source's removal.
platform::OsFake volume_a_part(const fs::path& root) {
    platform::OsFake os;
    os.volume = [r = root.string()](const fs::path& p) -> std::optional<std::uint64_t> {
        return p.string().rfind(r, 0) == 0 ? 1 : 2;
    };
    return os;
}

}  // namespace

TEST(AutoNomLibre, TakesTheNameOrTheFirstFreeNumberBeforeTheExtension) {
    struct Row {
        std::vector<std::string> presents;
        std::string nom;
        std::string attendu;
    };
    const std::vector<Row> rows = {
        {{}, "Photo.jpg", "Photo.jpg"},
        {{"Photo.jpg"}, "Photo.jpg", "Photo (2).jpg"},
        {{"Photo.jpg", "Photo (2).jpg"}, "Photo.jpg", "Photo (3).jpg"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar (2).gz"},
        {{".profile"}, ".profile", ".profile (2)"},
        {{"noext"}, "noext", "noext (2)"},
    };
    for (const auto& r : rows) {
        TempDir dir;
        for (const auto& p : r.presents) dir.write(p, "x");
        EXPECT_EQ(_auto_nom_libre(dir / r.nom), dir / r.attendu) << r.nom;
    }
}

TEST(AutoNomLibre, ADanglingLinkIsTakenAndAllNumbersTakenGiveSixHexDigits) {
    TempDir dir;
    fs::create_symlink(dir / "nowhere", dir / "a.txt");
    EXPECT_EQ(_auto_nom_libre(dir / "a.txt"), dir / "a (2).txt");

    dir.write("b.txt", "x");
    for (int i = 2; i <= 999; ++i) dir.write("b (" + std::to_string(i) + ").txt", "x");
    const std::string nom = _auto_nom_libre(dir / "b.txt").filename().string();
    ASSERT_EQ(nom.size(), std::string("b (123456).txt").size()) << nom;
    EXPECT_EQ(nom.substr(0, 3), "b (");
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

// The twin's folder swapped for a link, between the look at the twin and
// its move aside, to a folder of the destination where the user keeps the
// same bytes under the same name: the twin is reached beneath the root with
// no link, so the user's file is never moved aside in its place.
TEST(AutoWorker, ATwinWhoseFolderIsSwappedForALinkToTheSameBytesIsNeverTakenThroughIt) {
    AutoLotFixture f;
    f.dir.write("D/Old/x.bin", "same");
    f.dir.write("D/Archives/x.bin", "same");
    f.creations["x.bin"] = ns(5);
    const auto it = f.item("y.bin", "same");
    f.creations["y.bin"] = ns(1);
    const auto dates = f.ctx.creation;
    bool swapped = false;
    f.ctx.creation = [&](const fs::path& p) {
        if (!swapped && p == f.d / "Old/x.bin") {
            swapped = true;
            fs::rename(f.d / "Old", f.dir / "ailleurs");
            fs::create_directory_symlink(f.d / "Archives", f.d / "Old");
        }
        return dates(p);
    };
    const ResultatLot r = _auto_worker_lot({it}, f.options());
    ASSERT_TRUE(swapped);
    EXPECT_EQ(read_file(f.d / "Archives/x.bin"), "same") << "the user's file was moved aside through the link";
    EXPECT_FALSE(fs::exists(f.d / "Doublons/x.bin"));
    EXPECT_EQ(read_file(f.dir / "ailleurs/x.bin"), "same");
    for (const auto& fait : r.faits) EXPECT_NE(fait.src, (f.d / "Old/x.bin").string());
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
    EXPECT_EQ(r.faits[0].dst, (f.d / "Docs/a.bin").string());
    EXPECT_EQ(r.faits[1].src, (f.d / "Docs/a.bin").string());
    EXPECT_EQ(r.faits[1].dst, (f.d / "Doublons/a.bin").string());
    EXPECT_EQ(r.faits[2].dst, (f.d / "Docs/b.bin").string());
    EXPECT_TRUE(fs::exists(f.d / "Docs/b.bin"));
    EXPECT_TRUE(fs::exists(f.d / "Doublons/a.bin"));
}

TEST(AutoWorker, AWatchedFolderInsideTheRootNeverMakesAFileItsOwnDuplicate) {
    for (const bool egal : {false, true}) {
        SCOPED_TRACE(egal ? "watched folder is the root" : "watched folder inside the root");
        AutoLotFixture f;
        const fs::path w = egal ? f.d : f.d / "Inbox";
        fs::create_directories(w);
        auto opts = f.options();
        opts.dossiers_surveilles = {w.string()};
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
        EXPECT_FALSE(fs::exists(f.d / "Doublons"));
    }
}

TEST(AutoWorker, GoneChangedOpenAndUnmovableFilesAreToldApart) {
    AutoLotFixture f;
    const auto gone = f.item("gone.txt", "g");
    fs::remove(gone.src);
    auto changed = f.item("changed.txt", "c");
    f.dir.write("W/changed.txt", "grown since");
    const auto open = f.item("open.txt", "o");
    const int fd = ::open(open.src.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto blocked = f.item("blocked.txt", "b", "Blocked");
    f.dir.write("D/Blocked", "a file where the target folder should be");

    const ResultatLot r = _auto_worker_lot({gone, changed, open, blocked}, f.options());
    ::close(fd);
    EXPECT_TRUE(r.faits.empty());
    ASSERT_EQ(r.disparus.size(), 1u);
    EXPECT_EQ(r.disparus[0].src, gone.src);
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
    opts.arret = [&] { return ++appels > 1; };
    const ResultatLot r = _auto_worker_lot({a, b}, opts);
    EXPECT_EQ(r.faits.size(), 1u);
    EXPECT_TRUE(fs::exists(b.src));
}

TEST(SonderAcces, AnotherOpenDescriptorMeansOpenNotBusy) {
    TempDir dir;
    const auto p = dir.write("f.txt", "x");
    EXPECT_EQ(sonder_acces(p), Acces::Libre);
    const int fd = ::open(p.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sonder_acces(p), Acces::Ouvert);
    ::close(fd);
    EXPECT_EQ(sonder_acces(p), Acces::Libre);
    fs::create_symlink(p, dir / "lien");
    EXPECT_EQ(sonder_acces(dir / "lien"), Acces::Occupe);
}

namespace {

// What a swap race may leave, and what it must never: the destination holds
// no link and nothing of the private file; the private file, the link and
// the chosen file's bytes are all still somewhere. Returns whether the
// chosen file arrived in the destination.
bool check_after_swap_race(const fs::path& watched, const fs::path& destination, const fs::path& secret,
                           const std::string& bait_content, const std::string& secret_content) {
    std::size_t baits = 0;
    bool filed = false;
    for (auto it = fs::recursive_directory_iterator(destination); it != fs::recursive_directory_iterator(); ++it) {
        const auto s = fs::symlink_status(it->path());
        EXPECT_FALSE(fs::is_symlink(s)) << "a link was moved into the destination: " << it->path();
        if (!fs::is_regular_file(s)) continue;
        const std::string content = read_file(it->path());
        EXPECT_NE(content, secret_content) << "the private file reached the destination: " << it->path();
        if (content == bait_content) {
            ++baits;
            filed = true;
        }
    }
    EXPECT_LE(baits, 1u) << "the chosen file arrived twice";
    const std::size_t in_destination = baits;
    std::size_t links = 0;
    for (const auto& e : fs::directory_iterator(watched)) {
        const auto s = fs::symlink_status(e.path());
        if (fs::is_symlink(s)) {
            ++links;
            EXPECT_EQ(fs::read_symlink(e.path()), secret);
        } else if (fs::is_regular_file(s) && read_file(e.path()) == bait_content) {
            ++baits;
        }
    }
    EXPECT_EQ(links, 1u) << "the link left the watched folder";
    // Once, or, when the name changed in the instant between a verified
    // copy and the source's deletion, at both places (as when a deletion
    // fails): never lost.
    EXPECT_GE(baits, 1u) << "the chosen file is lost";
    EXPECT_LE(baits - in_destination, 1u);
    EXPECT_EQ(read_file(secret), secret_content);
    return filed;
}

}  // namespace

// Someone who can write a watched folder swaps the file the pass chose with
// a link to another user's private file, over and over, while the batch
// files it; on one volume (a rename) and across volumes (a copy).
TEST(AutoWorker, AFileSwappedWithALinkIsFiledOrLeftButNeverItsTargetNorTheLink) {
    for (const bool cross_volume : {false, true}) {
        SCOPED_TRACE(cross_volume ? "across volumes" : "on one volume");
        AutoLotFixture f;
        TempDir outside;
        const std::string secret_content = "PRIVATE: the user's own letter";
        const std::string bait_content = "bait of the same length, 30 b";
        const fs::path secret = outside.write("secret.txt", secret_content);
        fs::path watched = f.w;
        std::optional<platform::ScopedOsFake> fake;
        struct Cleanup {
            fs::path p;
            ~Cleanup() {
                std::error_code ec;
                if (!p.empty()) fs::remove_all(p, ec);
            }
        } cleanup;
        if (cross_volume) {
            if (const fs::path shm = quenza::test::other_volume_than(f.dir.path()); !shm.empty()) {
                watched = shm / ("quenza-swap-" + f.dir.path().filename().string());
                fs::create_directories(watched);
                cleanup.p = watched;
            } else {
                fake.emplace(volume_a_part(watched));
            }
        }
        OptionsLot options = f.options();
        options.dossiers_surveilles = {watched.string()};
        int filed = 0;
        // A loaded machine may let the swap win every round: the race runs on
        // (bounded), then in races of a few swaps, until the file was filed
        // once, so the case is never empty.
        for (int round = 0; round < 150 || (filed == 0 && round < 1500); ++round) {
            SCOPED_TRACE(round);
            std::error_code ec;
            fs::remove_all(f.d, ec);
            fs::remove_all(f.dir / "data", ec);
            for (const auto& e : fs::directory_iterator(watched)) fs::remove(e.path());
            fs::create_directories(f.d);
            const fs::path bait = watched / "photo.jpg";
            { std::ofstream(bait, std::ios::binary) << bait_content; }
            fs::create_symlink(secret, watched / "lien");
            // The pass chose the file before the race began.
            const AutoBatchItem item = f.item_de(bait);
            ResultatLot r;
            {
                quenza::test::SwapLoop swap(bait, watched / "lien", round < 150 ? 0 : 2 * (round - 149));
                ASSERT_TRUE(swap.running());
                r = _auto_worker_lot({item}, options);
            }
            const bool arrived = check_after_swap_race(watched, f.d, secret, bait_content, secret_content);
            if (!r.faits.empty()) {
                EXPECT_TRUE(arrived) << "filed, yet not in the destination";
                EXPECT_EQ(read_file(*r.faits[0].dst), bait_content);
                ++filed;
            }
            if (HasFailure()) break;
        }
        EXPECT_GT(filed, 0) << "the race left no chance to file the file at all";
    }
}

// The same race stopped at the worst moment, deterministically: the link
// takes the file's name just before the rename, or once a cross-volume copy
// is written. The link goes back to its name, nothing of the private file
// is copied, and the item is looked at again; the file itself is not lost.
TEST(AutoWorker, ALinkSwappedInAtTheLastMomentIsPutBackAndNeverCopied) {
    for (const bool cross_volume : {false, true}) {
        SCOPED_TRACE(cross_volume ? "across volumes" : "on one volume");
        AutoLotFixture f;
        TempDir outside;
        const fs::path secret = outside.write("secret.txt", "PRIVATE");
        const auto item = f.item("photo.jpg", "the bait");
        fs::create_symlink(secret, f.w / "lien");
        std::optional<platform::ScopedOsFake> fake;
        if (cross_volume) {
            fake.emplace(volume_a_part(f.w));
        }
        bool swapped = false;
        auto swap_once = [&] {
            if (swapped) return;
            swapped = true;
            ASSERT_EQ(::renameat2(AT_FDCWD, item.src.c_str(), AT_FDCWD, (f.w / "lien").c_str(), RENAME_EXCHANGE), 0);
        };
        sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path& from, const fs::path&) {
            if (from == fs::path(item.src)) swap_once();
        };
        faults.temp_complete = [&](const fs::path&, const fs::path&) { swap_once(); };
        sorting::ScopedTransferFaults seam(faults);
        const ResultatLot r = _auto_worker_lot({item}, f.options());
        ASSERT_TRUE(swapped);
        EXPECT_TRUE(r.faits.empty());
        check_after_swap_race(f.w, f.d, secret, "the bait", "PRIVATE");
        EXPECT_TRUE(fs::is_symlink(f.w / "photo.jpg")) << "the link is back under the name it had";
        EXPECT_EQ(read_file(f.w / "lien"), "the bait");
    }
}

// Another program appends to the file while it is copied to another volume
// (a download resumed): what it wrote must still be somewhere once the batch
// is done, never lost with a source deleted after a copy made before.
TEST(AutoWorker, BytesAddedToAFileDuringItsCopyToAnotherVolumeAreNeverLost) {
    AutoLotFixture f;
    const auto item = f.item("video.mp4", "first part");
    platform::ScopedOsFake fake(volume_a_part(f.w));
    bool appended = false;
    sorting::TransferFaults faults;
    faults.temp_complete = [&](const fs::path&, const fs::path&) {
        if (appended) return;
        appended = true;
        std::ofstream(item.src, std::ios::app | std::ios::binary) << ", then the rest";
    };
    sorting::ScopedTransferFaults seam(faults);
    const ResultatLot r = _auto_worker_lot({item}, f.options());
    ASSERT_TRUE(appended);
    EXPECT_TRUE(r.faits.empty());
    ASSERT_EQ(r.a_revoir.size(), 1u) << "a file that changed is looked at again, not counted as failed";
    ASSERT_TRUE(fs::exists(item.src)) << "the source went with only part of its bytes copied";
    EXPECT_EQ(read_file(item.src), "first part, then the rest");
    EXPECT_TRUE(quenza::test::files_below(f.d).empty()) << "a copy missing the new bytes was filed";
}

TEST(AutoWorker, BytesAddedWhileTheCopyTakesItsPlaceAreNeverLost) {
    // Once the copy stands under its final name and before the source goes,
    // another program writes into the file: its folder made durable, or the
    // source's last look before its deletion.
    for (const bool au_dernier_moment : {false, true}) {
        AutoLotFixture f;
        const auto item = f.item("journal.log", "first lines");
        platform::ScopedOsFake fake(volume_a_part(f.w));
        bool ecrit = false;
        auto ecrire = [&] {
            if (ecrit || !fs::exists(f.d / "Docs/journal.log")) return;
            ecrit = true;
            std::ofstream(item.src, std::ios::app | std::ios::binary) << ", then more";
        };
        sorting::TransferFaults faults;
        if (au_dernier_moment) {
            faults.delete_source = [&](const fs::path&) {
                ecrire();
                return std::error_code{};
            };
        } else {
            faults.folder_sync = [&](const fs::path&) { ecrire(); };
        }
        sorting::ScopedTransferFaults seam(faults);
        const ResultatLot r = _auto_worker_lot({item}, f.options());
        ASSERT_TRUE(ecrit) << au_dernier_moment;
        EXPECT_TRUE(r.faits.empty()) << au_dernier_moment;
        EXPECT_EQ(r.a_revoir.size(), 1u) << au_dernier_moment << ": a file that changed is looked at again";
        EXPECT_TRUE(fs::exists(item.src)) << au_dernier_moment << ": the source went";
        EXPECT_EQ(read_file(item.src), "first lines, then more") << au_dernier_moment;
        EXPECT_TRUE(quenza::test::files_below(f.d).empty()) << au_dernier_moment << ": a copy missing the new bytes stayed";
        // Nor does the next start record the move.
        EXPECT_TRUE(_auto_reconcilier(f.dir / "data/activite_auto_en_cours.jsonl", {}).faits.empty())
            << au_dernier_moment;
    }
}

TEST(AutoWorker, AMoveWhoseSourceWasRenamedAwayIsNeverRecordedByTheNextStart) {
    // Once the copy stands under its final name, another program renames
    // the source within the watched folder: the move fails with the file
    // kept under its new name, and the next start must not read the copy
    // at the target and nothing at the source as a move that was made.
    AutoLotFixture f;
    const auto item = f.item("notes.txt", "the notes");
    const fs::path renomme = f.w / "notes renamed.txt";
    platform::ScopedOsFake fake(volume_a_part(f.w));
    bool renamed = false;
    sorting::TransferFaults faults;
    faults.delete_source = [&](const fs::path&) {
        if (!renamed) {
            renamed = true;
            fs::rename(item.src, renomme);
        }
        return std::error_code{};
    };
    sorting::ScopedTransferFaults seam(faults);
    const ResultatLot r = _auto_worker_lot({item}, f.options());
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(r.faits.empty());
    EXPECT_EQ(read_file(renomme), "the notes");
    EXPECT_TRUE(_auto_reconcilier(f.dir / "data/activite_auto_en_cours.jsonl", {}).faits.empty())
        << "a move that failed was recorded as made: its undo would bring back a stale copy";
}

// The destination is a folder others write too (the team's shared
// documents): one of them removes a folder the batch just made there and
// puts a link to a place of their own under its name, after its last look
// and before the rename. No file of the user's, the one filed nor a twin
// moved aside, ever goes through the link; each stays where it was and the
// next start records no move.
TEST(AutoWorker, ADestinationFolderSwappedForALinkBeforeTheRenameNeverReceivesAFile) {
    struct Row {
        const char* nom;
        const char* dossier;
    };
    for (const Row row : {Row{"the file filed", "Docs"}, Row{"the twin moved aside", "Doublons"}}) {
        SCOPED_TRACE(row.nom);
        AutoLotFixture f;
        TempDir outside;
        f.dir.write("D/Old/x.bin", "same bytes");
        f.creations["x.bin"] = ns(5);
        const auto item = f.item("y.bin", row.dossier == std::string("Docs") ? "other bytes" : "same bytes");
        f.creations["y.bin"] = ns(1);
        const fs::path folder = f.d / row.dossier;
        bool swapped = false;
        sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path& to) {
            if (swapped || to.parent_path() != folder) return;
            swapped = true;
            fs::remove(folder);
            fs::create_directory_symlink(outside.path(), folder);
        };
        ResultatLot r;
        {
            sorting::ScopedTransferFaults seam(faults);
            r = _auto_worker_lot({item}, f.options());
        }
        ASSERT_TRUE(swapped);
        EXPECT_TRUE(quenza::test::files_below(outside.path()).empty()) << "a file went through the link";
        EXPECT_TRUE(r.faits.empty());
        EXPECT_EQ(read_file(item.src), row.dossier == std::string("Docs") ? "other bytes" : "same bytes");
        EXPECT_EQ(read_file(f.d / "Old/x.bin"), "same bytes");
        EXPECT_TRUE(_auto_reconcilier(f.dir / "data/activite_auto_en_cours.jsonl", {}).faits.empty());
    }
}
