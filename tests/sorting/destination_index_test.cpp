/*
 * Runs the destination indexer over real temporary folders and checks what comes back: the
 * hash-to-path index, the set of sizes, the hash cache, the list of unreadable files and the
 * progress calls. The options carry the tests' hooks into a run: avant_lecture fires before a file
 * is read, so a test can count reads or change the disk at that moment, and checkpoint ends the
 * run by returning false. The hash cache outlives a run on disk, so Fixture redirects its folder
 * before anything is indexed. The last test works in memory and compares DestinationIndex with a
 * std::unordered_map.
 */
#include "sorting/destination_index.h"

#include "platform/os.h"
#include "sorting/hash_cache.h"
#include "sorting/settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;
namespace sorting = quenza::sorting;
namespace platform = quenza::platform;

namespace {

// 32 lowercase hex digits, the length the temporary name form asks for; substr(1) gives 31, one
// short.
const std::string kHex = "0123456789abcdef0123456789abcdef";

// A destination and a data folder of the test's own (the hash cache lives
// there).
struct Fixture {
    // Declared before env because members are built in this order and env reads data.path().
    // Destruction runs the other way, so env goes while the folder still exists.
    TempDir data;
    ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    TempDir dest;

    // The body runs after the members are built, so LOCALAPPDATA already points at this fixture's
    // data folder when the application folders are created.
    Fixture() { platform::ensure_app_dirs(); }

    fs::path put(const std::string& rel, const std::string& content) const { return dest.write(rel, content); }
};

// Drops the hashes, so tests can compare paths without computing digests. A stopped run has no
// index and gives an empty set too, which is why tests that could confuse the two check arretee()
// as well.
std::set<fs::path> indexed_paths(const sorting::IndexationDestination& r) {
    std::set<fs::path> out;
    if (r.index) {
        for (const auto& [hash, path] : *r.index) {
            out.insert(path);
        }
    }
    return out;
}

using Call = std::pair<std::int64_t, std::int64_t>;

// Keeps the progress calls in the order they arrive. The callback captures this, so the Recorder
// must outlive the options that hold it and must not be copied or moved in between.
struct Recorder {
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    sorting::IndexProgress callback() {
        return [this](std::int64_t s, std::int64_t t) { calls.emplace_back(s, t); };
    }
};

}  // namespace

// The accepted form is a leading dot, a name of at least one character, the marker, 32 lowercase
// hex digits and a final .tmp. The fourth row has nothing between its first dot and the marker, so
// it is refused, while ".a" is just long enough.
TEST(EstCopieTemporaire, RecognisesOnlyTheExactForm) {
    struct Row {
        std::string name;
        bool expected;
    };
    const std::vector<Row> rows = {
        {".photo.jpg.QUENZA-copy-" + kHex + ".tmp", true},
        {".a.QUENZA-copy-" + kHex + ".tmp", true},
        {"photo.jpg.QUENZA-copy-" + kHex + ".tmp", false},
        {"..QUENZA-copy-" + kHex + ".tmp", false},
        {".photo.jpg.QUENZA-copy-" + kHex.substr(1) + ".tmp", false},
        {".photo.jpg.QUENZA-copy-" + std::string(32, 'A') + ".tmp", false},
        {".photo.jpg.QUENZA-copy-" + kHex + ".tmp.jpg", false},
        {".photo.jpg", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(sorting::est_copie_temporaire(r.name), r.expected) << r.name;
    }
}

// One tree holds both the entries to leave out and their near misses. The duplicates folders match
// by exact case, so a/doublons is indexed, while the system folders match in any case, as
// $RECYCLE.BIN and $Recycle.Bin show. The name ending in "g" has 32 characters after the marker,
// but one is not a hex digit, so it counts as an ordinary file.
TEST(DestinationIndex, LeavesOutPrunedFoldersLinksTemporariesAndPlaceholders) {
    Fixture f;
    TempDir outside;
    outside.write("foreign.txt", "foreign");
    struct Row {
        std::string rel;
        bool indexed;
    };
    const std::vector<Row> rows = {
        {"top.txt", true},
        {"Doublons/d.txt", false},
        {"a/Duplicates/d.txt", false},
        {"a/b/_QUENZA_Duplicates/d.txt", false},
        {"a/b/c/Duplicati_Isolati/d.txt", false},
        {"a/doublons/other-case.txt", true},
        {"$RECYCLE.BIN/r.txt", false},
        {"a/$Recycle.Bin/r.txt", false},
        {"SYSTEM VOLUME INFORMATION/s.txt", false},
        {"a/found.000/s.txt", false},
        {"a/b/deep.txt", true},
        {".hidden-but-real.txt", true},
        {"a/.photo.jpg.QUENZA-copy-" + kHex + ".tmp", false},
        {"a/.photo.jpg.QUENZA-copy-" + kHex.substr(1) + "g.tmp", true},
        {"a/photo.jpg.QUENZA-copy-" + kHex + ".tmp", true},
        {"junction/j.txt", false},
        {"cloud.docx", false},
    };
    int n = 0;
    for (const auto& r : rows) {
        // Distinct contents, so every indexed file has its own hash.
        f.put(r.rel, "content " + std::to_string(n++));
    }
    // The link leads to a real file outside the destination; following it would add foreign.txt to
    // the index.
    fs::create_directory_symlink(outside.path(), f.dest / "link-out");
    // This link points back at the root, so a walk that followed it would meet the same tree again
    // inside itself.
    fs::create_directory_symlink(f.dest.path(), f.dest / "a/loop");
    // Opening a pipe for reading blocks until a writer appears, so an indexer that treated it as a
    // file would hang here. The folder a exists by now because the rows above wrote into it.
    ASSERT_EQ(::mkfifo((f.dest / "a/pipe").c_str(), 0600), 0);
    const fs::path junction = f.dest / "junction";
    const fs::path cloud = f.dest / "cloud.docx";
    platform::OsFake fake;
    // On disk junction is a plain folder with a readable file in it, so the faked mount-point tag
    // is the one thing that can keep j.txt out.
    fake.reparse_tag = [&](const fs::path& p) -> std::optional<std::uint32_t> {
        if (p == junction) {
            return platform::REPARSE_TAG_MOUNT_POINT;
        }
        return std::nullopt;
    };
    // cloud.docx likewise has real content on disk; the faked attribute alone marks it as a
    // placeholder.
    fake.attributes = [&](const fs::path& p) -> std::optional<std::uint32_t> {
        if (p == cloud) {
            return 0x1000u;
        }
        return std::nullopt;
    };
    // Installed after the tree is written and before the run. The two lambdas capture junction and
    // cloud by reference, so those paths have to live as long as the fake.
    platform::ScopedOsFake scoped(fake);

    Recorder progress;
    sorting::IndexationOptions opt;
    opt.progress_callback = progress.callback();
    const auto r = sorting::_obtenir_indexation_destination(f.dest.path(), opt);

    ASSERT_FALSE(r.arretee());
    std::set<fs::path> expected;
    for (const auto& row : rows) {
        if (row.indexed) {
            expected.insert(f.dest / row.rel);
        }
    }
    EXPECT_EQ(indexed_paths(r), expected);
    // The placeholder is counted but never read, so the work ends below the
    // count; the leftover temporary is counted nowhere.
    ASSERT_FALSE(progress.calls.empty());
    const auto indexed = static_cast<std::int64_t>(expected.size());
    // Six rows are marked as indexed, so the last call is (6, 7): six files hashed out of seven
    // counted, the seventh being cloud.docx.
    EXPECT_EQ(progress.calls.back(), Call(indexed, indexed + 1));
    // Entries left out by rule are not failures and must not be listed as unreadable.
    EXPECT_TRUE(r.fichiers_illisibles.empty());
}

// The index is keyed by content hash, so two files with the same bytes share one entry. The file
// in the root is met before the one two folders down, and the later path replaces the earlier.
TEST(DestinationIndex, SameContentKeepsTheFileMetLast) {
    Fixture f;
    f.put("first.txt", "same bytes");
    const auto last = f.put("sub/deeper/second.txt", "same bytes");
    const auto r = sorting::_obtenir_indexation_destination(f.dest.path());
    ASSERT_TRUE(r.index);
    ASSERT_EQ(r.index->size(), 1u);
    EXPECT_EQ(r.index->begin()->second, last);
}

// Each content is as long as its name, giving sizes 1, 2 and 3. No filter and an empty filter are
// opposites: nullopt hashes all three files, an empty set hashes none. The recorded sizes stay {1,
// 2, 3} in both cases, since they come from the walk and not from the reading.
TEST(DestinationIndex, SizeFilterHashesOnlyUsefulSizesButRecordsEverySize) {
    struct Row {
        const char* name;
        std::optional<std::unordered_set<std::uint64_t>> useful;
        std::set<std::string> indexed;
    };
    const std::vector<Row> rows = {
        {"no filter", std::nullopt, {"a", "bb", "ccc"}},
        {"one useful size", std::unordered_set<std::uint64_t>{2}, {"bb"}},
        {"empty set", std::unordered_set<std::uint64_t>{}, {}},
    };
    for (const auto& row : rows) {
        // A new fixture per row gives a new cache; with a shared one, hashes saved by an earlier
        // row could lower the read count of the next.
        Fixture f;
        for (const char* c : {"a", "bb", "ccc"}) {
            f.put(std::string(c) + ".txt", c);
        }
        int reads = 0;
        sorting::IndexationOptions opt;
        opt.tailles_utiles = row.useful;
        opt.avant_lecture = [&](const fs::path&) { ++reads; };
        const auto r = sorting::_obtenir_indexation_destination(f.dest.path(), opt);
        ASSERT_FALSE(r.arretee()) << row.name;
        std::set<fs::path> expected;
        for (const auto& c : row.indexed) {
            expected.insert(f.dest / (c + ".txt"));
        }
        EXPECT_EQ(indexed_paths(r), expected) << row.name;
        // With {2} as the filter, bb.txt is the single file read, so filtering happens before the
        // read and not on its result.
        EXPECT_EQ(reads, static_cast<int>(row.indexed.size())) << row.name;
        EXPECT_EQ(r.tailles_destination, (std::unordered_set<std::uint64_t>{1, 2, 3})) << row.name;
    }
}

// Three runs share one destination and one cache on disk: the first fills the cache, the second
// must be answered from it, and the third must notice a single change.
TEST(DestinationIndex, SecondRunOverUnchangedDestinationReadsNoFile) {
    Fixture f;
    f.put("a.jpg", "jpeg");
    f.put("x/b.mp4", "video");
    f.put("x/y/c.pdf", "pdf");
    std::vector<fs::path> reads;
    sorting::IndexationOptions opt;
    opt.avant_lecture = [&](const fs::path& p) { reads.push_back(p); };

    const auto first = sorting::_obtenir_indexation_destination(f.dest.path(), opt);
    ASSERT_TRUE(first.index);
    EXPECT_EQ(reads.size(), 3u);
    // The cache went to disk, so the next run is a new load, not this copy.
    EXPECT_EQ(sorting::_charger_cache_hashes().size(), 3u);

    reads.clear();
    const auto second = sorting::_obtenir_indexation_destination(f.dest.path(), opt);
    ASSERT_TRUE(second.index);
    EXPECT_TRUE(reads.empty());
    // Equal contents show that cached hashes give the same index as freshly computed ones.
    EXPECT_EQ(*second.index, *first.index);

    // A changed file is read again, and only that one.
    f.put("x/b.mp4", "another video");
    // The text grew from 5 to 13 bytes, so the change shows in the size even if both writes fall
    // within the same timestamp.
    const auto third = sorting::_obtenir_indexation_destination(f.dest.path(), opt);
    ASSERT_TRUE(third.index);
    EXPECT_EQ(reads, std::vector<fs::path>{f.dest / "x/b.mp4"});
}

// A file that vanishes or turns into a folder between its stat and its
// reading is left out; the rest of the destination is still indexed.
TEST(DestinationIndex, UnreadableFileIsSkippedNotFatal) {
    enum class Fault { Vanish, BecomesFolder };
    for (Fault fault : {Fault::Vanish, Fault::BecomesFolder}) {
        Fixture f;
        const auto good = f.put("good.txt", "good");
        const auto bad = f.put("sub/bad.txt", "bad");
        sorting::IndexationOptions opt;
        // The hook runs once the file has been listed and just before it is opened, which makes
        // the race happen at the same point in each run.
        opt.avant_lecture = [&](const fs::path& p) {
            if (p == bad) {
                fs::remove(bad);
                if (fault == Fault::BecomesFolder) {
                    // The path exists again but cannot be read as a file, so a check for existence
                    // alone would not catch this case.
                    fs::create_directory(bad);
                }
            }
        };
        const auto r = sorting::_obtenir_indexation_destination(f.dest.path(), opt);
        ASSERT_FALSE(r.arretee());
        EXPECT_EQ(indexed_paths(r), std::set<fs::path>{good});
        EXPECT_EQ(r.fichiers_illisibles, std::vector<fs::path>{bad});
        // A file that could not be read must leave no hash behind, or a later run could index it
        // from the cache.
        EXPECT_EQ(r.cache.count(bad.string()), 0u);
    }
}

TEST(DestinationIndex, ProgressRunsFromCountToWork) {
    Fixture f;
    for (int i = 0; i < 5; ++i) {
        // Files 0, 2 and 4 go to d0, files 1 and 3 to d1. Their contents differ, so the index
        // keeps all five.
        f.put("d" + std::to_string(i % 2) + "/f" + std::to_string(i), std::to_string(i));
    }
    Recorder progress;
    sorting::IndexationOptions opt;
    opt.progress_callback = progress.callback();
    ASSERT_TRUE(sorting::_obtenir_indexation_destination(f.dest.path(), opt).index);

    // Whatever the throttle lets through: first the growing count with 0 as
    // total, then (0, 5) once, then the work, ending forced at (5, 5).
    const auto& c = progress.calls;
    // The three calls that must get through are the first count, the (0, 5) that opens the work
    // and the forced last one.
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c.front(), Call(1, 0));
    std::size_t i = 0;
    std::int64_t last = 0;
    // Walks the counting phase, recognised by its total of 0; the count has to grow strictly from
    // call to call.
    for (; i < c.size() && c[i].second == 0; ++i) {
        EXPECT_GT(c[i].first, last);
        last = c[i].first;
    }
    // Guards the access below: had the total never changed from 0, i would be past the end.
    ASSERT_LT(i, c.size());
    EXPECT_EQ(c[i], Call(0, 5));
    last = 0;
    // Steps over (0, 5) first. Equal neighbours are accepted here, as the forced last call may
    // repeat the one before it.
    for (++i; i < c.size(); ++i) {
        EXPECT_EQ(c[i].second, 5);
        EXPECT_GE(c[i].first, last);
        last = c[i].first;
    }
    EXPECT_EQ(c.back(), Call(5, 5));
}

TEST(DestinationIndex, MissingDestinationReportsOnceAndStillPrunesTheCache) {
    Fixture f;
    const auto kept = f.put("kept.txt", "kept");
    // One entry belongs to an existing file, the other to a path that was never created. The
    // second borrows the first one's status, having no file of its own to take it from.
    sorting::HashCache seeded;
    std::error_code ec;
    const auto st = sorting::file_status(kept, ec);
    ASSERT_TRUE(st);
    sorting::hash_cache_update(seeded, kept.string(), *st, std::string(64, 'a'));
    sorting::hash_cache_update(seeded, (f.data / "gone.txt").string(), *st, std::string(64, 'b'));
    sorting::_sauvegarder_cache_hashes(seeded);

    Recorder progress;
    sorting::IndexationOptions opt;
    opt.progress_callback = progress.callback();
    // A missing folder is not a stop: the index is present and empty, and progress is told (0, 0)
    // a single time.
    const auto r = sorting::_obtenir_indexation_destination(f.dest / "no-such-folder", opt);
    ASSERT_TRUE(r.index);
    EXPECT_TRUE(r.index->empty());
    EXPECT_EQ(progress.calls, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}}));
    const auto on_disk = sorting::_charger_cache_hashes();
    // kept.txt survives although it lies outside the folder asked for, so pruning goes by whether
    // a file still exists and not by where it is.
    EXPECT_EQ(on_disk.size(), 1u);
    EXPECT_EQ(on_disk.count(kept.string()), 1u);
}

// A stop gives no index at all (never an empty one a caller could trust),
// leaves the sizes untouched and neither prunes nor saves the cache.
TEST(DestinationIndex, StopIsNeverAnEmptyIndex) {
    enum class When { BeforeAnything, WhileHashing };
    for (When when : {When::BeforeAnything, When::WhileHashing}) {
        Fixture f;
        f.put("a.txt", "a");
        f.put("s/b.txt", "b");
        f.put("s/c.txt", "c");
        sorting::HashCache seeded;
        // This entry names a file that does not exist, so pruning would drop it. The byte
        // comparison with the saved text below therefore catches a prune as well as a save.
        sorting::hash_cache_update(seeded, (f.data / "gone.txt").string(), sorting::FileStatus{}, std::string(64, 'b'));
        sorting::_sauvegarder_cache_hashes(seeded);
        const std::string before = read_file(quenza::CACHE_HASHES_FILE());

        std::atomic<bool> stop{when == When::BeforeAnything};
        int reads = 0;
        sorting::IndexationOptions opt;
        // True lets the run go on, false stops it.
        opt.checkpoint = [&] { return !stop.load(); };
        opt.avant_lecture = [&](const fs::path&) {
            // The stop is raised just before the second read, when one hash is complete. With the
            // seeded entry that makes the two cache entries expected below; the file being read at
            // the stop adds none.
            if (++reads == 2) {
                stop = true;
            }
        };
        const auto r = sorting::_obtenir_indexation_destination(f.dest.path(), opt);
        EXPECT_TRUE(r.arretee());
        EXPECT_TRUE(r.tailles_destination.empty());
        EXPECT_EQ(read_file(quenza::CACHE_HASHES_FILE()), before);
        if (when == When::WhileHashing) {
            // The entry computed before the stop is handed back in memory.
            EXPECT_EQ(r.cache.size(), 2u);
        } else {
            EXPECT_EQ(reads, 0);
        }
    }
}

// Exclusion covers the files directly inside the folder and does not pass down: arrival.txt is
// dropped, Inbox/Docs/filed.txt stays.
TEST(DestinationIndex, ExcludedFoldersLoseTheirOwnFilesButNotTheirSubFolders) {
    Fixture f;
    f.put("top.txt", "t");
    f.put("Inbox/arrival.txt", "a");
    const auto filed = f.put("Inbox/Docs/filed.txt", "f");
    // The link lives outside the destination, so it serves as another spelling of Inbox without
    // being part of the tree that is walked.
    TempDir ailleurs;
    fs::create_directory_symlink(f.dest / "Inbox", ailleurs / "lien");
    sorting::IndexationOptions opt;
    // Matched by the folder itself, whatever the spelling.
    opt.fichiers_exclus_de = {ailleurs / "lien"};
    const auto r = sorting::_obtenir_indexation_destination(f.dest.path(), opt);
    EXPECT_EQ(indexed_paths(r), (std::set<fs::path>{f.dest / "top.txt", filed}));
}

// The run fills the caller's map in place, which must therefore outlive the call, and returns its
// own cache member empty. The fixture starts without a cache file, so finding none afterwards
// shows that nothing was saved.
TEST(DestinationIndex, ACacheGivenByTheCallerIsUsedAndNeitherLoadedNorSaved) {
    Fixture f;
    f.put("a.txt", "a");
    sorting::HashCache cache;
    sorting::IndexationOptions opt;
    opt.cache = &cache;
    const auto r = sorting::_obtenir_indexation_destination(f.dest.path(), opt);
    ASSERT_TRUE(r.index);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(r.cache.empty());
    EXPECT_FALSE(fs::exists(quenza::CACHE_HASHES_FILE()));
}

// The index answers as a map of texts would through every kind of change:
// hashes of the usual form and others, paths given again, entries replaced
// and removed (their slots then reused), enough entries to grow it often.
TEST(DestinationIndex, AnswersAsAMapOfTextsThroughEveryChange) {
    // Four groups of 16 digits make 64 characters plus the terminator, hence 65. The products wrap
    // as unsigned arithmetic does, but the second group is n itself, so different n always give
    // different keys.
    const auto hex = [](unsigned n) {
        char buf[65];
        std::snprintf(buf, sizeof buf, "%016x%016x%016x%016x", n * 2654435761u, n, n ^ 0xABCDu, n * 7u);
        return std::string(buf);
    };
    // Seven folders and 1500 file names: 5 and 1505 share IMG_5.jpg but lie in 2005 and 2000, so
    // folder and name repeat independently.
    const auto chemin = [](unsigned n) {
        return "/d/" + std::to_string(2000 + n % 7) + "/Photos/IMG_" + std::to_string(n % 1500) + ".jpg";
    };
    sorting::DestinationIndex index;
    std::unordered_map<std::string, std::string> modele;
    // Walks the whole index into a plain map; an emplace that fails means the iteration gave the
    // same hash twice. The ASSERT leaves this lambda and not the test, so the loop goes on after a
    // failure.
    const auto verifier = [&](const std::string& trace) {
        SCOPED_TRACE(trace);
        ASSERT_EQ(index.size(), modele.size());
        std::unordered_map<std::string, std::string> lu;
        for (const auto& [h, p] : index) EXPECT_TRUE(lu.emplace(h, p).second) << h;
        EXPECT_EQ(lu, modele);
    };
    for (unsigned n = 0; n < 3000; ++n) {
        // Keys of another form: capitals, another length, empty.
        const std::string cle = n % 97 == 0 ? "AB" + hex(n).substr(2) : n % 101 == 0 ? hex(n).substr(1) : n == 7 ? "" : hex(n % 2200);
        const std::string p = chemin(n);
        switch (n % 5) {
            case 0:
                index[cle] = p;
                modele[cle] = p;
                break;
            case 1: {
                const bool neuf = index.emplace(cle, p).second;
                EXPECT_EQ(neuf, modele.emplace(cle, p).second) << n;
                break;
            }
            case 2:
                index.insert_or_assign(cle, p);
                modele.insert_or_assign(cle, p);
                break;
            case 3:
                // Below 1800 the key erased has not been stored yet, so both sides return 0. From
                // then on it hits older entries: n = 1803 removes hex(3), and the fall through
                // inserts hex(1803) straight after, while a slot is free.
                EXPECT_EQ(index.erase(hex(n % 1800)), modele.erase(hex(n % 1800))) << n;
                [[fallthrough]];
            default:
                index.insert_or_assign(cle, p);
                modele.insert_or_assign(cle, p);
        }
        // Looks up the key just written, an older one that may have been erased, and one from 5000
        // up that is never inserted, so hits and misses are both tried at each step.
        for (const std::string& k : {cle, hex(n / 2), hex(n + 5000)}) {
            const auto it = index.find(k);
            const auto m = modele.find(k);
            ASSERT_EQ(it == index.end(), m == modele.end()) << n << " " << k;
            if (m != modele.end()) EXPECT_EQ(it->second, m->second) << k;
            EXPECT_EQ(index.count(k), modele.count(k));
        }
        if (n % 1000 == 999) verifier("after " + std::to_string(n));
    }
    verifier("at the end");
    sorting::DestinationIndex copie = index;
    EXPECT_EQ(copie, index);
    // If the copy shared storage with the original, this erase would reach both and they would
    // still compare equal.
    copie.erase(modele.begin()->first);
    EXPECT_FALSE(copie == index);
    // The temporary takes the entries away and is destroyed at once; index is left with the state
    // of a new object, which must iterate as empty.
    sorting::DestinationIndex().swap(index);
    EXPECT_TRUE(index.empty());
    EXPECT_TRUE(index.begin() == index.end());
}
