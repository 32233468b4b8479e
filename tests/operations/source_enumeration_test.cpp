#include "operations/source_enumeration.h"

#include "platform/os.h"
#include "sorting/tables.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
namespace platform = quenza::platform;
using quenza::sorting::OperationConfig;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;

namespace {

using Calls = std::vector<std::pair<std::int64_t, std::int64_t>>;

std::shared_ptr<ops::OperationRun> make_run(const OperationConfig& config) {
    return std::make_shared<ops::OperationRun>(std::make_shared<const OperationConfig>(config), ops::UiPoster{},
                                               ops::OperationRun::Recorder{});
}

std::set<std::string> names_of(const std::vector<fs::path>& files, const fs::path& root) {
    std::set<std::string> out;
    for (const auto& f : files) {
        out.insert(f.lexically_relative(root).generic_string());
    }
    return out;
}

void set_old(const fs::path& p) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 25));
}

// A data folder of its own, so the protected set is known and the real one
// is never touched.
struct DataFolder {
    TempDir data;
    ScopedEnv env{"LOCALAPPDATA", data.path().string()};
};

}  // namespace

// One tree holding an example of every skip rule; each row says which files
// come out with "ignore_sys" on and off.
TEST(SourceEnumeration, SkipRulesWithAndWithoutIgnoreSys) {
    DataFolder df;
    TempDir dir;
    const fs::path src = dir / ".source";  // the root is listed whatever its name
    dir.write(".source/keep.txt", "k");
    for (const char* never : {"RECYCLER", "System Volume Information", "$RECYCLE.BIN", "$Recycle.Bin"}) {
        dir.write(std::string(".source/") + never + "/in.txt", "x");
    }
    dir.write(".source/.dotdir/in.txt", "x");
    dir.write(".source/hiddendir/in.txt", "x");
    dir.write(".source/systemdir/in.txt", "x");
    dir.write(".source/junction/in.txt", "x");
    dir.write(".source/hidden.txt", "x");
    dir.write(".source/system.txt", "x");
    dir.write(".source/online.txt", "x");
    dir.write(".source/online.exe", "x");  // a category left out below
    dir.write(".source/sub/deep.txt", "x");
    dir.write(".source/target/linked.txt", "x");
    fs::create_directory_symlink(src / "target", src / "dirlink");
    fs::create_symlink(src / "keep.txt", src / "filelink.txt");
    // Only the data folder itself is protected; the folder above it is walked.
    dir.write(".source/appdata/above.txt", "x");
    dir.write(".source/appdata/QUENZA/journal.txt", "x");
    ScopedEnv data_env("LOCALAPPDATA", (src / "appdata").string());

    const std::map<std::string, std::uint32_t> attributes = {
        {"hiddendir", quenza::ATTR_WINDOWS_CACHE}, {"systemdir", quenza::ATTR_WINDOWS_SYSTEME},
        {"hidden.txt", quenza::ATTR_WINDOWS_CACHE}, {"system.txt", quenza::ATTR_WINDOWS_SYSTEME},
        {"online.txt", 0x1000},                     {"online.exe", 0x400000},
    };
    platform::OsFake fake;
    fake.attributes = [&](const fs::path& p) -> std::optional<std::uint32_t> {
        auto it = attributes.find(p.filename().string());
        if (it == attributes.end()) return std::nullopt;
        return it->second;
    };
    fake.reparse_tag = [](const fs::path& p) -> std::optional<std::uint32_t> {
        if (p.filename() == "junction") return platform::REPARSE_TAG_MOUNT_POINT;
        return std::nullopt;
    };
    platform::ScopedOsFake scoped(fake);

    struct Row {
        bool ignore_sys;
        std::set<std::string> expected;
    };
    const std::vector<Row> rows = {
        {true, {"keep.txt", "sub/deep.txt", "target/linked.txt", "appdata/above.txt"}},
        {false,
         {"keep.txt", "sub/deep.txt", "target/linked.txt", "appdata/above.txt", ".dotdir/in.txt", "hiddendir/in.txt",
          "systemdir/in.txt", "hidden.txt", "system.txt"}},
    };
    for (const auto& r : rows) {
        OperationConfig config;
        config.source = src.string();
        config.ignore_sys = r.ignore_sys;
        config.categories.set(quenza::CAT_PROGRAMMES, quenza::sorting::CategoryOptions::make(false, false, false));
        auto run = make_run(config);
        const auto files = ops::_enumerer_fichiers_source(config, *run);
        EXPECT_EQ(names_of(files, src), r.expected) << "ignore_sys " << r.ignore_sys;
        EXPECT_EQ(run->donnees().cloud_ignores,
                  (std::set<std::string>{(src / "online.exe").string(), (src / "online.txt").string()}))
            << "ignore_sys " << r.ignore_sys;
        EXPECT_EQ(run->donnees().operation_tailles.size(), files.size());
    }
}

TEST(SourceEnumeration, NamesThatAreNotUtf8AreSkippedAndListed) {
    DataFolder df;
    TempDir dir;
    dir.write("good.txt", "g");
    dir.write(std::string("bad\xff.txt"), "b");
    dir.write(std::string(".hidden\xff"), "h");
    dir.write(std::string("dir\xfe/inner.txt"), "i");
    OperationConfig config;
    config.source = dir.path().string();
    auto run = make_run(config);
    const auto files = ops::_enumerer_fichiers_source(config, *run);
    EXPECT_EQ(names_of(files, dir.path()), (std::set<std::string>{"good.txt"}));
    const auto& invalides = run->donnees().noms_invalides;
    EXPECT_EQ(std::set<fs::path>(invalides.begin(), invalides.end()),
              (std::set<fs::path>{dir / std::string("bad\xff.txt"), dir / std::string("dir\xfe")}));
    // Nothing renamed on disk.
    EXPECT_TRUE(fs::exists(dir / std::string("bad\xff.txt")));
}

TEST(SourceEnumeration, FilesOfAFolderComeFirstThenSubTreesLastListedFirst) {
    DataFolder df;
    TempDir dir;
    dir.write("a.txt", "1");
    dir.write("b.txt", "1");
    dir.write("X/x1.txt", "1");
    dir.write("X/x2.txt", "1");
    dir.write("X/Z/z.txt", "1");
    dir.write("Y/y.txt", "1");
    OperationConfig config;
    config.source = dir.path().string();
    auto run = make_run(config);
    const auto files = ops::_enumerer_fichiers_source(config, *run);
    std::vector<std::string> rel;
    for (const auto& f : files) rel.push_back(f.lexically_relative(dir.path()).generic_string());
    ASSERT_EQ(rel.size(), 6u);

    std::vector<std::string> root_dirs;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        if (e.is_directory()) root_dirs.push_back(e.path().filename().string());
    }
    EXPECT_EQ((std::set<std::string>{rel[0], rel[1]}), (std::set<std::string>{"a.txt", "b.txt"}));
    // The sub-folder listed last is walked first, each sub-tree whole, and
    // X's own files before those of X/Z.
    const std::vector<std::string> x_tree = {"X/x1.txt", "X/x2.txt", "X/Z/z.txt"};
    const bool y_first = root_dirs.back() == "Y";
    const std::size_t x_at = y_first ? 3 : 2;
    EXPECT_EQ(rel[y_first ? 2 : 5], "Y/y.txt");
    EXPECT_EQ((std::set<std::string>{rel[x_at], rel[x_at + 1]}), (std::set<std::string>{"X/x1.txt", "X/x2.txt"}));
    EXPECT_EQ(rel[x_at + 2], "X/Z/z.txt");
}

TEST(SourceEnumeration, ProgressCallsAndSizes) {
    struct Row {
        const char* name;
        int recent, old;
        bool period;
        bool missing_source;
        Calls expected;
    };
    const std::vector<Row> rows = {
        {"empty source", 0, 0, false, false, {{0, 0}, {0, 0}}},
        {"source that cannot be listed", 0, 0, true, true, {{0, 0}, {0, 0}}},
        {"no period: collect every 100 and at the total", 250, 0, false, false,
         {{0, 250}, {100, 250}, {200, 250}, {250, 250}, {250, 250}}},
        {"period: count pass reports against the fast denominator", 20, 10, true, false,
         {{20, 30}, {30, 30}, {0, 20}, {20, 20}, {20, 20}}},
    };
    for (const auto& r : rows) {
        DataFolder df;
        TempDir dir;
        for (int i = 0; i < r.recent; ++i) dir.write("r" + std::to_string(i) + ".txt", std::string(i % 7, 'x'));
        for (int i = 0; i < r.old; ++i) set_old(dir.write("o" + std::to_string(i) + ".txt", "old"));
        OperationConfig config;
        config.source = r.missing_source ? (dir / "absent").string() : dir.path().string();
        if (r.period) {
            config.period_idx = 4;
            config.date_debut = "2020-01-01";
            config.date_fin = "2099-12-31";
        }
        auto run = make_run(config);
        Calls calls;
        const auto files =
            ops::_enumerer_fichiers_source(config, *run, [&](std::int64_t c, std::int64_t t) { calls.emplace_back(c, t); });
        EXPECT_EQ(calls, r.expected) << r.name;
        EXPECT_EQ(files.size(), static_cast<std::size_t>(r.recent)) << r.name;
        ASSERT_EQ(run->donnees().operation_tailles.size(), files.size()) << r.name;
        for (const auto& f : files) {
            EXPECT_EQ(run->donnees().operation_tailles.at(f.string()), fs::file_size(f)) << r.name;
        }
    }
}

// What the walk listed may change before the sizes are taken: each file is
// then looked at as its path shows it now, links in its folders followed,
// never the link that took its place.
TEST(SourceEnumeration, SizesAreTakenAsEachPathNowShowsIt) {
    struct Row {
        const char* name;
        std::function<void(const fs::path& root)> change;
        std::map<std::string, std::uintmax_t> expected;  // kept files and their sizes
    };
    const std::vector<Row> rows = {
        {"nothing changed", [](const fs::path&) {}, {{"a/one.txt", 1}, {"a/two.txt", 2}, {"b/three.txt", 3}}},
        {"a file removed", [](const fs::path& r) { fs::remove(r / "a/one.txt"); },
         {{"a/two.txt", 2}, {"b/three.txt", 3}}},
        {"a file grown", [](const fs::path& r) { std::ofstream(r / "a/two.txt") << "22222"; },
         {{"a/one.txt", 1}, {"a/two.txt", 5}, {"b/three.txt", 3}}},
        {"a file swapped for a link",
         [](const fs::path& r) {
             fs::remove(r / "a/one.txt");
             fs::create_symlink(r / "b/three.txt", r / "a/one.txt");
         },
         {{"a/two.txt", 2}, {"b/three.txt", 3}}},
        {"a folder swapped for a link to another with the same names",
         [](const fs::path& r) {
             fs::create_directories(r.parent_path() / "elsewhere");
             std::ofstream(r.parent_path() / "elsewhere/one.txt") << "1111111";
             std::ofstream(r.parent_path() / "elsewhere/two.txt") << "22222222";
             fs::remove_all(r / "a");
             fs::create_directory_symlink(r.parent_path() / "elsewhere", r / "a");
         },
         {{"a/one.txt", 7}, {"a/two.txt", 8}, {"b/three.txt", 3}}},
        {"a folder removed", [](const fs::path& r) { fs::remove_all(r / "a"); }, {{"b/three.txt", 3}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        DataFolder df;
        TempDir dir;
        const fs::path root = dir / "source";
        fs::create_directories(root / "a");
        fs::create_directories(root / "b");
        std::ofstream(root / "a/one.txt") << "1";
        std::ofstream(root / "a/two.txt") << "22";
        std::ofstream(root / "b/three.txt") << "333";
        OperationConfig config;
        config.source = root.string();
        auto run = make_run(config);
        // The first call, (0, total), comes between the walk and the sizes.
        bool changed = false;
        const auto files = ops::_enumerer_fichiers_source(config, *run, [&](std::int64_t, std::int64_t) {
            if (!changed) {
                changed = true;
                r.change(root);
            }
        });
        std::map<std::string, std::uintmax_t> got;
        for (const auto& f : files) {
            got[f.lexically_relative(root).generic_string()] = run->donnees().operation_tailles.at(f.string());
        }
        EXPECT_EQ(got, r.expected);
    }
}

TEST(SourceEnumeration, StopEndsTheWalkPromptly) {
    struct Row {
        const char* name;
        bool period;
        std::int64_t stop_at_count;  // the progress call that presses Stop
        std::size_t kept;
    };
    const std::vector<Row> rows = {
        {"stop during the count pass gives nothing", true, 20, 0},
        {"stop during the collect pass keeps what was collected", false, 100, 100},
    };
    for (const auto& r : rows) {
        DataFolder df;
        TempDir dir;
        for (int i = 0; i < 250; ++i) dir.write("f" + std::to_string(i) + ".txt", "x");
        OperationConfig config;
        config.source = dir.path().string();
        if (r.period) {
            config.period_idx = 4;
            config.date_debut = "2020-01-01";
            config.date_fin = "2099-12-31";
        }
        auto run = make_run(config);
        Calls calls;
        auto cb = [&](std::int64_t c, std::int64_t t) {
            calls.emplace_back(c, t);
            if (c == r.stop_at_count) {
                run->stop_event().set();
            }
        };
        const auto files = ops::_charger_fichiers_source(config, *run, cb);
        EXPECT_EQ(files.size(), r.kept) << r.name;
        ASSERT_GE(calls.size(), 2u) << r.name;
        if (r.period) {
            // The count pass stopped at its 20th file: its partial total is 20.
            EXPECT_EQ(calls, (Calls{{20, 250}, {0, 20}, {0, 20}})) << r.name;
        } else {
            EXPECT_EQ(calls.back(), (std::pair<std::int64_t, std::int64_t>{100, 250})) << r.name;
        }
    }
}

TEST(SourceEnumeration, LoadingOrdersOldestFirstAndReportsDates) {
    DataFolder df;
    TempDir dir;
    const auto now = fs::file_time_type::clock::now();
    const std::vector<std::pair<std::string, int>> ages = {{"mid.txt", 20}, {"new.txt", 1}, {"old.txt", 300}};
    for (const auto& [name, days] : ages) {
        fs::last_write_time(dir.write(name, "x"), now - std::chrono::hours(24 * days));
    }
    OperationConfig config;
    config.source = dir.path().string();
    auto run = make_run(config);
    Calls dates;
    const auto files = ops::_charger_fichiers_source(
        config, *run, {}, [&](std::int64_t c, std::int64_t t) { dates.emplace_back(c, t); });
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].filename(), "old.txt");
    EXPECT_EQ(files[1].filename(), "mid.txt");
    EXPECT_EQ(files[2].filename(), "new.txt");
    ASSERT_FALSE(dates.empty());
    EXPECT_EQ(dates.back(), (std::pair<std::int64_t, std::int64_t>{3, 3}));
}
