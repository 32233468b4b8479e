#include "operations/content_ends.h"

#include "operations/hash_ahead.h"
#include "operations/simulation_worker.h"
#include "operations/sort_worker.h"
#include "platform/worker_thread.h"
#include "sorting/hash_cache.h"
#include "sorting/settings.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using namespace quenza::test;
using ops::BoutsContenus;
using quenza::SortDate;

namespace {

constexpr std::size_t B = BoutsContenus::BLOC;

// `n` bytes that differ from those of any other seed.
std::string bytes(std::size_t n, std::uint64_t seed) {
    std::string s(n, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 56);
    }
    return s;
}

std::string with_byte(std::string s, std::size_t at, char c) {
    s.at(at) = c;
    return s;
}

// A new file with `content` in the place of `p`.
fs::path replace(const fs::path& p, const std::string& content) {
    const fs::path nouveau = p.string() + ".new";
    std::ofstream(nouveau, std::ios::binary) << content;
    fs::rename(nouveau, p);
    return p;
}

// A source and an empty destination; each file's date is its day.
struct BareTree {
    TempDir dir;
    TempDir data;
    ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    fs::path src = dir / "source";
    fs::path dst = dir / "destination";
    std::map<std::string, SortDate> dates;
    std::map<std::string, std::int64_t> creation;

    BareTree() {
        quenza::sorting::init_date_reader();
        fs::create_directories(src);
        fs::create_directories(dst);
        // As the program does at start-up: the hash cache is saved there.
        fs::create_directories(quenza::CACHE_HASHES_FILE().parent_path());
    }
    void put(const std::string& name, const std::string& content, const SortDate& date) {
        set_mtime(dir.write("source/" + name, content), date);
        dates.insert_or_assign(name, date);
    }
    // New content, the same date; a new file in its place, so that its
    // status differs however soon after the last change.
    void rewrite(const std::string& name, const std::string& content) {
        set_mtime(replace(src / name, content), dates.at(name));
    }
    static std::int64_t ns(const SortDate& d) { return static_cast<std::int64_t>(d.timestamp()) * 1'000'000'000LL; }
    quenza::sorting::OperationConfig config() const { return tree_config(src, dst, true); }
};

// A run that calls `avant_les_bouts` at its second checkpoint, once the
// source is listed and the destination indexed, before any block is read.
class RunWithHook : public TestRun {
public:
    using TestRun::TestRun;
    std::function<void()> avant_les_bouts;
    mutable int taken = 0;
    quenza::sorting::Checkpoint checkpoint() const override {
        if (++taken == 2 && avant_les_bouts) avant_les_bouts();
        return TestRun::checkpoint();
    }
};

Ends run_on(const Worker& worker, const BareTree& t, std::function<void()> avant_les_bouts = {}) {
    auto inbox = std::make_shared<ops::UiInbox>();
    auto run = std::make_shared<RunWithHook>(std::make_shared<const quenza::sorting::OperationConfig>(t.config()),
                                             ops::UiPoster(inbox), ops::OperationRun::Recorder{});
    run->creation = t.creation;
    run->avant_les_bouts = std::move(avant_les_bouts);
    return run_headless(worker, run, inbox);
}

// (group, file name) of every record.
std::set<std::pair<std::string, std::string>> placements(const ops::ResultatOperation& r) {
    std::set<std::pair<std::string, std::string>> out;
    for (const auto& d : r.details->liste) out.emplace(d.groupe, fs::path(d.src).filename().string());
    return out;
}

// The files the run's data folder has a hash of.
std::set<std::string> hashed() {
    std::set<std::string> out;
    for (const auto& [key, _] : quenza::sorting::charger_cache_hashes_depuis(quenza::CACHE_HASHES_FILE())) {
        out.insert(fs::path(key).filename().string());
    }
    return out;
}

struct File {
    std::string name;
    std::string content;
    int day;  // of January 2020: the files are taken in that order
};

// A change made to a listed file: removed or put in place of by a folder
// before the blocks are read, or rewritten (same date) once they are.
struct Change {
    enum Kind { Remove, Folder, Rewrite } kind;
    std::string name;
    std::string content;
};

void apply(BareTree& t, const Change& c) {
    const fs::path p = t.src / c.name;
    switch (c.kind) {
        case Change::Remove: fs::remove(p); break;
        case Change::Folder:
            fs::remove(p);
            fs::create_directories(p);
            break;
        case Change::Rewrite: t.rewrite(c.name, c.content); break;
    }
}

}  // namespace

// Files of one size whose blocks may agree where their contents do not, or
// change between the reading of their blocks and their turns: the forecast
// finds exactly the duplicates that hashing every file of a shared size
// finds, which the move sort of the same final tree does.
TEST(ContentEnds, SameDuplicatesAsHashingEveryFileOfASharedSize) {
    const std::string big = bytes(3 * B + 100, 1);
    const std::string big_other_end = big.substr(0, big.size() - 50) + bytes(50, 2);
    const std::string big_other_middle = with_byte(big, B + B / 2, static_cast<char>(~big[B + B / 2]));
    const std::string big_other_start = bytes(1, 3) + big.substr(1);
    const std::string small = bytes(B / 2, 4);
    const std::string small_other = bytes(B / 2, 5);
    const std::string mid = bytes(B + 10, 6);  // two blocks overlap: read whole
    const std::string mid_other = with_byte(mid, B + 5, static_cast<char>(~mid[B + 5]));
    struct Row {
        const char* name;
        std::vector<File> files;
        std::vector<Change> before_blocks;
        std::vector<Change> between;
        std::map<std::string, int> created;  // creation day of January 2019, for the older-copy rule
        int duplicates;
        int errors;
        std::set<std::string> not_read_in_full;
    };
    const std::vector<Row> rows = {
        {"same size, same first block, different end",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}}, {}, {}, {}, 0, 0, {"a.bin", "b.bin"}},
        {"same size, same first and last blocks, different middle",
         {{"a.bin", big, 1}, {"b.bin", big_other_middle, 2}}, {}, {}, {}, 0, 0, {}},
        {"same size, different first block",
         {{"a.bin", big, 1}, {"b.bin", big_other_start, 2}}, {}, {}, {}, 0, 0, {"a.bin", "b.bin"}},
        {"two copies and a file that differs at its end",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}, {"c.bin", big, 3}}, {}, {}, {}, 1, 0, {"b.bin"}},
        {"empty files",
         {{"a.bin", "", 1}, {"b.bin", "", 2}, {"c.bin", "", 3}}, {}, {}, {}, 2, 0, {}},
        {"smaller than a block",
         {{"a.bin", small, 1}, {"b.bin", small_other, 2}, {"c.bin", small, 3}}, {}, {}, {}, 1, 0, {"b.bin"}},
        {"between one and two blocks, one byte apart",
         {{"a.bin", mid, 1}, {"b.bin", mid_other, 2}}, {}, {}, {}, 0, 0, {"a.bin", "b.bin"}},
        {"a file of the size removed before its blocks are read",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}, {"c.bin", big, 3}},
         {{Change::Remove, "b.bin", ""}}, {}, {}, 1, 1, {"b.bin"}},
        {"a file of the size that cannot be read (a folder in its place)",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}},
         {{Change::Folder, "b.bin", ""}}, {}, {}, 0, 1, {"b.bin"}},
        {"a later file rewritten with an earlier one's content",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}, {"c.bin", big_other_start, 3}},
         {}, {{Change::Rewrite, "c.bin", big}}, {}, 1, 0, {}},
        {"an earlier file rewritten with a later one's content",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}, {"c.bin", big_other_start, 3}},
         {}, {{Change::Rewrite, "a.bin", big_other_start}}, {}, 1, 0, {}},
        {"a later file rewritten with an earlier one's content, itself created first",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}, {"c.bin", big_other_start, 3}},
         {}, {{Change::Rewrite, "c.bin", big}}, {{"a.bin", 20}, {"c.bin", 10}}, 1, 0, {}},
        {"a file of another size grown into an earlier one's content",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}, {"c.bin", small, 3}},
         {}, {{Change::Rewrite, "c.bin", big}}, {}, 1, 0, {}},
        {"one of two copies changed at its end",
         {{"a.bin", big, 1}, {"b.bin", big, 2}}, {}, {{Change::Rewrite, "b.bin", big_other_end}}, {}, 0, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        BareTree simulated;
        for (const File& f : r.files) simulated.put(f.name, f.content, on_day(2020, 1, f.day));
        for (const auto& [name, d] : r.created) simulated.creation[name] = BareTree::ns(on_day(2019, 1, d));
        bool read = false;
        const ops::ScopedApresBouts between([&] {
            read = true;
            for (const Change& c : r.between) apply(simulated, c);
        });
        const Ends sim = run_on(ops::_worker_simulation, simulated, [&] {
            for (const Change& c : r.before_blocks) apply(simulated, c);
        });
        ASSERT_TRUE(sim.resultat);
        EXPECT_TRUE(read) << "the blocks were never read";
        EXPECT_EQ(sim.resultat->doublons, r.duplicates);
        EXPECT_EQ(sim.resultat->erreurs, r.errors);
        const std::set<std::string> full = hashed();
        for (const File& f : r.files) {
            EXPECT_EQ(full.count(f.name) == 0, r.not_read_in_full.count(f.name) != 0) << f.name;
        }
        if (!r.before_blocks.empty()) continue;

        // The sort of the final tree hashes every file of a shared size.
        BareTree sorted;
        for (const File& f : r.files) sorted.put(f.name, f.content, on_day(2020, 1, f.day));
        for (const Change& c : r.between) sorted.rewrite(c.name, c.content);
        sorted.creation = simulated.creation;
        const Ends real = run_on(ops::_worker_tri, sorted);
        ASSERT_TRUE(real.resultat);
        EXPECT_EQ(sim.resultat->doublons, real.resultat->doublons);
        EXPECT_EQ(sim.resultat->fichiers_valides, real.resultat->fichiers_valides);
        EXPECT_EQ(sim.resultat->repartition, real.resultat->repartition);
        EXPECT_EQ(placements(*sim.resultat), placements(*real.resultat));
    }
}

// Which files of a list are spared a full read, from their blocks alone.
TEST(ContentEnds, OnlyFilesWhoseBlocksMeetNoOtherAreSpared) {
    const std::string big = bytes(2 * B + 1, 7);
    const std::string other_end = with_byte(big, 2 * B, static_cast<char>(~big[2 * B]));
    const std::string other_start = with_byte(big, 0, static_cast<char>(~big[0]));
    const std::string other_middle = with_byte(big, B, static_cast<char>(~big[B]));
    struct Row {
        const char* name;
        std::vector<std::string> contents;
        std::set<std::uint64_t> destination;
        std::set<std::size_t> cached;
        std::set<std::size_t> missing;
        bool stop;
        std::vector<bool> spared;
        std::size_t read;
    };
    // More files of one first block than are kept open between two reads:
    // each is opened again for its last block. Files 3 and 17 are copies.
    std::vector<std::string> many;
    std::vector<bool> many_spared;
    for (int i = 0; i < 20; ++i) {
        many.push_back(big.substr(0, big.size() - B) + bytes(B, i == 17 ? 103 : 100 + i));
        many_spared.push_back(i != 3 && i != 17);
    }
    const std::vector<Row> rows = {
        {"many files of one first block", many, {}, {}, {}, false, many_spared, many.size()},
        {"blocks differ at the end", {big, other_end}, {}, {}, {}, false, {true, true}, 2},
        {"blocks differ at the start", {big, other_start}, {}, {}, {}, false, {true, true}, 2},
        {"only the middle differs", {big, other_middle}, {}, {}, {}, false, {false, false}, 2},
        {"two copies and another", {big, other_start, big}, {}, {}, {}, false, {false, true, false}, 3},
        {"a size the destination has", {big, other_end}, {big.size()}, {}, {}, false, {false, false}, 0},
        // Alone of its size: its first block proves it readable, and its
        // turn reads nothing.
        {"no other file of the size", {big, "x"}, {}, {}, {}, false, {true, true}, 2},
        {"every file of the size cached", {big, other_end}, {}, {0, 1}, {}, false, {false, false}, 0},
        {"one file of the size cached", {big, other_end}, {}, {0}, {}, false, {true, true}, 2},
        {"one file of the size cannot be read", {big, other_end, other_start}, {}, {}, {1}, false,
         {false, false, false}, 1},
        {"stopped", {big, other_end}, {}, {}, {}, true, {false, false}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        std::vector<std::string> files;
        std::vector<ops::TailleEnregistree> sizes;
        quenza::sorting::HashCache cache;
        for (std::size_t i = 0; i < r.contents.size(); ++i) {
            const fs::path p = dir.write("f" + std::to_string(i) + ".bin", r.contents[i]);
            files.push_back(p.string());
            sizes.emplace_back(r.contents[i].size());
            if (r.cached.count(i)) {
                std::error_code ec;
                quenza::sorting::hash_cache_update(cache, p.string(), *quenza::sorting::file_status(p, ec),
                                                   std::string(64, 'a'));
            }
            if (r.missing.count(i)) fs::remove(p);
        }
        ops::DonneesOperation donnees;
        ops::preparer_tailles_enregistrees(donnees, sizes);
        donnees.operation_tailles_destination = ops::SizeSet(r.destination.begin(), r.destination.end());
        const quenza::sorting::Checkpoint checkpoint = [stop = r.stop] { return !stop; };
        const BoutsContenus bouts(files, sizes, donnees, cache, checkpoint, 0);
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(bouts.seul_de_ses_bouts(i), r.spared[i]) << "file " << i;
        }
        EXPECT_EQ(bouts.lus(), r.read);
    }
}

// Many files of one size read by several threads: each file's verdict is
// its own, whichever thread read it. A read the system gives fewer threads
// than it asks for, or none, runs with those it got and gives the same
// verdicts.
TEST(ContentEnds, ThreadsGiveTheVerdictsOfOneThread) {
    TempDir dir;
    std::vector<std::string> files;
    std::vector<ops::TailleEnregistree> sizes;
    for (int i = 0; i < 700; ++i) {
        // A hundred sizes; files 10 and 610 are copies, the others differ
        // from the start.
        const std::string content = bytes(3 * B + i % 100, i == 610 ? 10 : static_cast<std::uint64_t>(i));
        files.push_back(dir.write("f" + std::to_string(i) + ".bin", content).string());
        sizes.emplace_back(content.size());
    }
    ops::DonneesOperation donnees;
    ops::preparer_tailles_enregistrees(donnees, sizes);
    donnees.operation_tailles_destination = ops::SizeSet{};
    // Starts the system allows (none: any), of the two the read asks for.
    for (const std::optional<std::size_t> allowed : {std::optional<std::size_t>{}, std::optional<std::size_t>{0},
                                                     std::optional<std::size_t>{1}}) {
        SCOPED_TRACE(allowed ? std::to_string(*allowed) + " threads allowed" : "threads as asked");
        std::optional<quenza::platform::ScopedWorkerStartFaults> faults;
        if (allowed) faults.emplace(*allowed);
        const BoutsContenus bouts(files, sizes, donnees, {}, {}, 3);
        if (faults) EXPECT_EQ(faults->refusees(), 1u);
        EXPECT_EQ(bouts.lus(), files.size());
        EXPECT_EQ(bouts.sans_hachage(), files.size() - 2);
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(bouts.seul_de_ses_bouts(i), i != 10 && i != 610) << "file " << i;
        }
    }
}

// A file changed once its blocks were read is hashed at its turn; the
// files of its size passed before are handed back with their notes, and
// the later ones are hashed at their turns.
TEST(ContentEnds, AChangedFileHandsBackTheFilesOfItsSize) {
    TempDir dir;
    std::vector<std::string> files;
    std::vector<ops::TailleEnregistree> sizes;
    for (int i = 0; i < 4; ++i) {
        files.push_back(dir.write("f" + std::to_string(i) + ".bin", bytes(3 * B, 20 + i)).string());
        sizes.emplace_back(3 * B);
    }
    ops::DonneesOperation donnees;
    ops::preparer_tailles_enregistrees(donnees, sizes);
    donnees.operation_tailles_destination = ops::SizeSet{};
    quenza::sorting::HashCache cache;
    BoutsContenus bouts(files, sizes, donnees, cache, {}, 0);
    for (std::size_t i = 0; i < 2; ++i) {
        const BoutsContenus::Tour t = bouts.tour(i, files[i], sizes[i], cache, donnees, {}, nullptr);
        EXPECT_TRUE(t.empreinte.lisible);
        EXPECT_FALSE(t.empreinte.hash) << "file " << i;
        EXPECT_TRUE(t.a_hacher.empty());
    }
    bouts.noter_passe(0, 7);
    replace(files[2], bytes(3 * B, 99));
    const BoutsContenus::Tour changed = bouts.tour(2, files[2], sizes[2], cache, donnees, {}, nullptr);
    ASSERT_TRUE(changed.empreinte.hash);
    ASSERT_EQ(changed.a_hacher.size(), 2u);
    EXPECT_EQ(changed.a_hacher[0].position, 0u);
    EXPECT_EQ(changed.a_hacher[0].note, 7u);
    EXPECT_EQ(changed.a_hacher[1].position, 1u);
    EXPECT_EQ(changed.a_hacher[1].note, BoutsContenus::SANS_NOTE);
    const BoutsContenus::Tour later = bouts.tour(3, files[3], sizes[3], cache, donnees, {}, nullptr);
    EXPECT_TRUE(later.empreinte.hash) << "an unchanged file of that size is hashed from then on";
    EXPECT_TRUE(later.a_hacher.empty());
}

// After a forecast, a file rewritten with another's first and last blocks
// (same size, same date) is not a copy of it for the sort nor for the next
// forecast, which find what its content says.
TEST(ContentEnds, AFileChangedAfterTheForecastIsNeverACopyOfAnotherContent) {
    const std::string big = bytes(3 * B, 30);
    const std::string other_end = big.substr(0, big.size() - 1) + "!";
    const std::string other_middle = with_byte(big, B + 3, static_cast<char>(~big[B + 3]));
    for (const std::string& first : {other_end, big}) {
        SCOPED_TRACE(first == big ? "copies at first" : "different ends at first");
        BareTree t;
        t.put("a.bin", big, on_day(2020, 1, 1));
        t.put("b.bin", first, on_day(2020, 1, 2));
        const Ends forecast = run_on(ops::_worker_simulation, t);
        ASSERT_TRUE(forecast.resultat);
        EXPECT_EQ(forecast.resultat->doublons, first == big ? 1 : 0);
        t.rewrite("b.bin", other_middle);
        const Ends again = run_on(ops::_worker_simulation, t);
        ASSERT_TRUE(again.resultat);
        EXPECT_EQ(again.resultat->doublons, 0);
        const Ends sort = run_on(ops::_worker_tri, t);
        ASSERT_TRUE(sort.resultat);
        EXPECT_EQ(sort.resultat->doublons, 0);
        EXPECT_EQ(contents(tree(t.dst)), (std::multiset<std::string>{big, other_middle}));
    }
}

// A move sort within one volume spares the full read of the files whose
// blocks meet no other's; it still finds the duplicates, and leaves the
// tree, that a copy sort (which hashes every file it copies) does, and its
// undo gives the source back.
TEST(ContentEnds, MoveSortFindsWhatHashingEveryFileFinds) {
    const std::string big = bytes(3 * B + 100, 41);
    const std::string big_other_end = big.substr(0, big.size() - 50) + bytes(50, 42);
    const std::string big_other_middle = with_byte(big, B + B / 2, static_cast<char>(~big[B + B / 2]));
    const std::string big_other_start = bytes(1, 43) + big.substr(1);
    struct Row {
        const char* name;
        std::vector<File> files;
        std::map<std::string, std::string> in_destination;  // there before the sort
        std::vector<Change> between;
        std::map<std::string, int> created;  // creation day of January 2019, for the older-copy rule
        int duplicates;
        std::set<std::string> not_read_in_full;
    };
    const std::vector<Row> rows = {
        {"same first block, different end",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}, {"c.bin", big, 3}}, {}, {}, {}, 1, {"b.bin"}},
        {"same first and last blocks, different middle",
         {{"a.bin", big, 1}, {"b.bin", big_other_middle, 2}}, {}, {}, {}, 0, {}},
        {"a destination file of the size with the same content",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}}, {{"old.bin", big}}, {}, {}, 1, {}},
        {"a destination file of the size with the same blocks, another middle",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}}, {{"old.bin", big_other_middle}}, {}, {}, 0, {}},
        {"a later file rewritten with an earlier one's content after the blocks are read",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}, {"c.bin", big_other_start, 3}},
         {}, {{Change::Rewrite, "c.bin", big}}, {}, 1, {}},
        {"the same, the rewritten file created first: the earlier one goes aside",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}, {"c.bin", big_other_start, 3}},
         {}, {{Change::Rewrite, "c.bin", big}}, {{"a.bin", 20}, {"c.bin", 10}}, 1, {}},
        {"an earlier file rewritten with a later one's content after the blocks are read",
         {{"a.bin", big, 1}, {"b.bin", big_other_end, 2}, {"c.bin", big_other_start, 3}},
         {}, {{Change::Rewrite, "a.bin", big_other_start}}, {}, 1, {}},
        {"one of two copies changed at its end after the blocks are read",
         {{"a.bin", big, 1}, {"b.bin", big, 2}}, {}, {{Change::Rewrite, "b.bin", big_other_end}}, {}, 0, {}},
    };
    const auto fill = [](BareTree& t, const Row& r) {
        for (const File& f : r.files) t.put(f.name, f.content, on_day(2020, 1, f.day));
        for (const auto& [name, content] : r.in_destination) t.dir.write("destination/old/" + name, content);
        for (const auto& [name, d] : r.created) t.creation[name] = BareTree::ns(on_day(2019, 1, d));
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::map<std::string, std::string> source_before;
        std::map<std::string, std::string> moved;
        std::optional<ops::ResultatOperation> move_result;
        {
            BareTree t;
            fill(t, r);
            bool read = false;
            const ops::ScopedApresBouts between([&] {
                read = true;
                for (const Change& c : r.between) apply(t, c);
            });
            std::map<std::string, std::string> destination_before = tree(t.dst);
            Ends sort = run_on(ops::_worker_tri, t);
            ASSERT_TRUE(sort.resultat);
            EXPECT_TRUE(read) << "the blocks were never read";
            EXPECT_EQ(sort.resultat->doublons, r.duplicates);
            EXPECT_EQ(sort.resultat->erreurs, 0);
            const std::set<std::string> full = hashed();
            for (const File& f : r.files) {
                EXPECT_EQ(full.count(f.name) == 0, r.not_read_in_full.count(f.name) != 0) << f.name;
            }
            moved = tree(t.dst);
            move_result = std::move(sort.resultat);
            EXPECT_TRUE(tree(t.src).empty());

            // The source as the sort found it, changes included.
            for (const File& f : r.files) source_before[f.name] = f.content;
            for (const Change& c : r.between) source_before[c.name] = c.content;
            const ops::UndoRunResult undo = undo_last_sort();
            EXPECT_EQ(undo.erreurs, 0);
            EXPECT_EQ(undo.conflits, 0);
            EXPECT_EQ(tree(t.src), source_before);
            EXPECT_EQ(tree(t.dst), destination_before);
        }

        // A copy sort of the tree the move sort met.
        BareTree copied;
        fill(copied, r);
        for (const Change& c : r.between) copied.rewrite(c.name, c.content);
        auto config = std::make_shared<quenza::sorting::OperationConfig>(copied.config());
        config->is_move = false;
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = std::make_shared<RunWithHook>(config, ops::UiPoster(inbox), ops::OperationRun::Recorder{});
        run->creation = copied.creation;
        const Ends copy = run_headless(ops::_worker_tri, run, inbox);
        ASSERT_TRUE(copy.resultat);
        EXPECT_EQ(move_result->doublons, copy.resultat->doublons);
        EXPECT_EQ(move_result->fichiers_valides, copy.resultat->fichiers_valides);
        EXPECT_EQ(move_result->repartition, copy.resultat->repartition);
        EXPECT_EQ(placements(*move_result), placements(*copy.resultat));
        EXPECT_EQ(moved, tree(copied.dst));
    }
}

// A file alone of its size is spared its turn's read only while it is as its
// first block found it: gone since, it is not readable; written since (same
// size, a new time), its turn proves it readable again; a size that no longer
// matches is hashed, as any file whose size changed.
TEST(ContentEnds, AFileAloneOfItsSizeIsSparedItsReadOnlyWhileUnchanged) {
    struct Row {
        const char* name;
        std::function<void(const std::string&)> meanwhile;
        bool readable;
        bool hashed;
    };
    const std::vector<Row> rows = {
        {"unchanged", [](const std::string&) {}, true, false},
        {"gone", [](const std::string& p) { fs::remove(p); }, false, false},
        {"written again, same size", [](const std::string& p) { replace(p, bytes(3 * B, 77)); }, true, false},
        {"grown", [](const std::string& p) { replace(p, bytes(3 * B + 1, 77)); }, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        const std::vector<std::string> files = {dir.write("alone.bin", bytes(3 * B, 40)).string(),
                                                dir.write("other.bin", bytes(2 * B, 41)).string()};
        const std::vector<ops::TailleEnregistree> sizes = {3 * B, 2 * B};
        ops::DonneesOperation donnees;
        ops::preparer_tailles_enregistrees(donnees, sizes);
        donnees.operation_tailles_destination = ops::SizeSet{};
        quenza::sorting::HashCache cache;
        BoutsContenus bouts(files, sizes, donnees, cache, {}, 0);
        ASSERT_TRUE(bouts.seul_de_ses_bouts(0));
        r.meanwhile(files[0]);
        const BoutsContenus::Tour t = bouts.tour(0, files[0], sizes[0], cache, donnees, {}, nullptr);
        EXPECT_EQ(t.empreinte.lisible, r.readable);
        EXPECT_EQ(t.empreinte.hash.has_value(), r.hashed);
    }
}
