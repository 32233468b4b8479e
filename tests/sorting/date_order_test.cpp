/*
 * Checks the ordering of files from oldest to newest and the dates it leaves in an operation's
 * cache. The files are real ones in temporary folders with set modification times, while the fake
 * context answers creation readings, counts calls and asks for a stop at a chosen checkpoint. Long
 * lists go through two passes: a pool reads dates ahead, then the calling thread goes over the
 * list and dates what is missing. A stop gives nullopt instead of a list. Lists come as paths or
 * as texts, and are either left to the caller or handed over.
 */
#include "sorting/date_order.h"

#include "fake_operation_context.h"
#include "support/temp_dir.h"
#include "sorting/tables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace {

using namespace quenza;
using namespace quenza::sorting;
using test::day;
using Paths = std::vector<std::filesystem::path>;
using Progress = std::vector<std::pair<std::size_t, std::size_t>>;

// GoogleTest builds the fixture anew for each test, so the folder, the cache and the call counters
// start afresh; within one test they carry on from loop to loop unless replaced.
class DateOrderTest : public ::testing::Test {
protected:
    // Files named by index, each modified on its own day from 2020-01-01 on.
    Paths make_files(std::size_t n, const char* ext = ".jpg") {
        Paths out;
        for (std::size_t i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%05zu%s", i, ext);
            auto p = dir.write(name, "x");
            test::set_mtime(p, day(2020, 1, 1).add_days(static_cast<std::int64_t>(i)));
            out.push_back(p);
        }
        return out;
    }
    static std::size_t index_of(const std::filesystem::path& p) {
        // Relies on the names of make_files, one letter and five digits: "f00042.jpg" gives 42.
        return static_cast<std::size_t>(std::stoul(p.filename().string().substr(1, 5)));
    }
    // Dates every photo by the creation reading, which the fake answers.
    static OperationConfig by_creation() {
        OperationConfig c;
        c.date_personnalisee_active = true;
        c.categories.set(CAT_IMAGES, CategoryOptions::make(true, true, true, "creation"));
        return c;
    }
    // Passes the list on as a constant, so the caller's copy stays whole; the tests on lists
    // handed over call the function directly. Without a progress list the callback stays empty.
    std::optional<Paths> order(const Paths& files, const OperationConfig* c = nullptr, Progress* progress = nullptr) {
        DatingProgress cb;
        if (progress) cb = [progress](std::size_t a, std::size_t b) { progress->emplace_back(a, b); };
        return _trier_fichiers_par_date_ancienne(files, ctx, cb, c);
    }

    test::TempDir dir;
    test::FakeOperationContext ctx;
};

TEST_F(DateOrderTest, ProgressWithAndWithoutPool) {
    // Reports come at multiples of 250 and at the end of the list, and an empty list gives none.
    // 500 files report twice and not four times: the second pass stays silent when the pool has
    // supplied the dates.
    const std::pair<std::size_t, Progress> cases[] = {
        {0, {}},
        {199, {{199, 199}}},
        {200, {{200, 200}}},
        {500, {{250, 500}, {500, 500}}},
    };
    for (const auto& [n, expected] : cases) {
        test::TempDir local;
        Paths files;
        for (std::size_t i = 0; i < n; ++i) files.push_back(local.write("f" + std::to_string(i) + ".pdf", "x"));
        ctx.running = true;
        // A new cache per row, or the size checked below would add up the rows.
        ctx.cache = std::make_shared<DateCache>();
        Progress got;
        const OperationConfig c;
        auto result = order(files, &c, &got);
        ASSERT_TRUE(result.has_value()) << n;
        EXPECT_EQ(result->size(), n);
        EXPECT_EQ(got, expected) << n;
        EXPECT_EQ(ctx.cache->size(), n) << n;
    }
}

TEST_F(DateOrderTest, OldestFirstStableWithMinimumDatesFirst) {
    for (std::size_t n : {std::size_t{12}, std::size_t{240}}) {
        test::TempDir local;
        Paths files;
        // Pairs of files share a date; list order is reversed against dates.
        for (std::size_t i = 0; i < n; ++i) {
            auto p = local.write("g" + std::to_string(i) + ".pdf", "x");
            // For n = 12 the offsets in days run 6, 5, 5, 4, 4 and so on down to 1, 1, 0: files 1
            // and 2 share a date, and file 0 shares its own with the second copy added below.
            test::set_mtime(p, day(2023, 1, 1).add_days(static_cast<std::int64_t>((n - i) / 2)));
            files.push_back(p);
        }
        // This file is never created, so there is no date to read and it gets the minimum one,
        // which sorts first.
        const auto vanished = local.path() / "vanished.pdf";
        files.push_back(vanished);
        files.push_back(files.front());  // listed twice, returned twice

        auto result = order(files);
        ASSERT_TRUE(result.has_value());
        ASSERT_EQ(result->size(), files.size());
        EXPECT_EQ(result->front(), vanished) << n;
        Paths expected = {vanished};
        // Dates ascend; equal dates keep list order.
        std::vector<std::pair<std::int64_t, std::size_t>> keys;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i] == vanished) continue;
            // Position n is the vanished file, skipped above; position n + 1 is the second copy of
            // file 0 and takes its date.
            const std::size_t orig = i < n ? i : 0;
            keys.emplace_back(static_cast<std::int64_t>((n - orig) / 2), i);
        }
        std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (const auto& k : keys) expected.push_back(files[k.second]);
        EXPECT_EQ(*result, expected) << n;
    }
}

TEST_F(DateOrderTest, CustomPeriodBounds) {
    struct Row {
        const char* debut;
        const char* fin;
        std::vector<SortDate> kept;
    };
    // The end bound reaches 23:59:59 of its day, so b is kept while a, 0.4 second later, is
    // dropped.
    const SortDate a = day(2024, 5, 31, 23, 59, 59, 400000);
    const SortDate b = day(2024, 5, 31, 23, 59, 59);
    const SortDate c = day(2024, 5, 1);
    // Blanks around a bound are ignored, the start day itself is included, and a bound not written
    // year-month-day counts as absent. A start after the end keeps nothing, yet the result is an
    // empty list and not nullopt.
    const Row rows[] = {
        {"", "2024-05-31", {c, b}},
        {"  2024-05-01  ", "", {c, b, a}},
        {"2024-05-02", "2024-05-31", {b}},
        {"2024-06-01", "2024-05-31", {}},
        {"", "", {c, b, a}},
        {"garbage", "31/05/2024", {c, b, a}},
    };
    const Paths files = {dir.write("a.pdf", "x"), dir.write("b.pdf", "x"), dir.write("c.pdf", "x")};
    test::set_mtime(files[0], a);
    test::set_mtime(files[1], b);
    test::set_mtime(files[2], c);
    for (const auto& r : rows) {
        OperationConfig cfg;
        cfg.period_idx = 4;
        cfg.date_debut = r.debut;
        cfg.date_fin = r.fin;
        auto result = order(files, &cfg);
        ASSERT_TRUE(result.has_value());
        std::vector<SortDate> got;
        for (const auto& p : *result) got.push_back(p == files[0] ? a : p == files[1] ? b : c);
        EXPECT_EQ(got, r.kept) << "'" << r.debut << "' '" << r.fin << "'";
    }
}

TEST_F(DateOrderTest, StopWhileThePoolRunsCancelsUnstartedWork) {
    const Paths files = make_files(2000);
    // The callbacks hold these three by reference, so none may run once the test body has
    // returned.
    std::mutex m;
    std::condition_variable cv;
    bool stopped = false;
    ctx.running = true;
    ctx.stop_on_call = 1;
    ctx.on_stop = [&] {
        // The flag is set under the mutex so that a thread between its check and its wait cannot
        // miss the notification.
        std::lock_guard lock(m);
        stopped = true;
        cv.notify_all();
    };
    // Files from index 300 on wait for the stop, so no thread can race to
    // the end of the list before the first checkpoint; once released they
    // stay slow, so the pool's cancellation is what ends the work, not a
    // race between woken threads and the caller's return.
    ctx.creation = [&](const std::filesystem::path& p) -> std::optional<std::int64_t> {
        if (index_of(p) >= 300) {
            {
                // The lock ends with this inner block, before the sleep; held longer, it would
                // make the released threads sleep in turn instead of together.
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return stopped; });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 1'600'000'000LL * 1'000'000'000LL;
    };
    const OperationConfig c = by_creation();
    Progress got;
    EXPECT_FALSE(order(files, &c, &got).has_value());
    EXPECT_TRUE(got.empty());
    // At most the files before 300, one blocked file per thread, and what
    // the released threads start while the caller is slow to return.
    EXPECT_LT(ctx.creation_calls.load(), 300 + 8 * 3 + 1);
    // Dates the pool had read before the stop are not left in the cache.
    EXPECT_EQ(ctx.cache->size(), 0u);
}

TEST_F(DateOrderTest, StopInTheChronologicalPass) {
    const Paths files = make_files(500, ".pdf");
    ctx.running = true;
    ctx.stop_on_call = 3;  // two in the pool's pass, the third at file 250 of the second
    const OperationConfig c;
    EXPECT_FALSE(order(files, &c).has_value());
    EXPECT_EQ(ctx.checkpoint_calls.load(), 3);
}

// Handing the list over moves its paths into the result: the same order,
// and a stop leaves the list whole.
TEST_F(DateOrderTest, ListTakenOverGivesTheSameOrder) {
    for (std::size_t n : {std::size_t{12}, std::size_t{240}}) {
        test::TempDir local;
        Paths files;
        for (std::size_t i = 0; i < n; ++i) {
            auto p = local.write("h" + std::to_string(i) + ".pdf", "x");
            // Multiplying by 7 modulo 31 scatters the dates: 0, 7, 14, 21, 28, 4 and so on. The
            // first 12 all differ, while 240 files go round the cycle several times, which brings
            // equal dates.
            test::set_mtime(p, day(2021, 1, 1).add_days(static_cast<std::int64_t>((i * 7) % 31)));
            files.push_back(p);
        }
        files.push_back(local.path() / "vanished.pdf");
        const auto expected = order(files);
        ASSERT_TRUE(expected.has_value());
        Paths handed = files;
        const auto got = _trier_fichiers_par_date_ancienne(std::move(handed), ctx);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, *expected) << n;
    }
    const Paths files = make_files(500, ".pdf");
    ctx.running = true;
    // The loop above ran outside an operation, where no checkpoint is made, so the third call is
    // counted from here.
    ctx.stop_on_call = 3;
    const OperationConfig c;
    Paths handed = files;
    EXPECT_FALSE(_trier_fichiers_par_date_ancienne(std::move(handed), ctx, {}, &c).has_value());
    // std::move is only a cast, so handed can still be read here: after a stop it must hold every
    // path it held before.
    EXPECT_EQ(handed, files);
}

// A list held as the paths' texts gives the same order and leaves the same
// dates in the operation's cache, with and without the pool, for the
// ordering and for the dating of the scan; a stop leaves it whole.
TEST_F(DateOrderTest, ListOfTextsGivesWhatTheListOfPathsGives) {
    for (std::size_t n : {std::size_t{12}, std::size_t{240}}) {
        SCOPED_TRACE(n);
        test::TempDir local;
        Paths files;
        for (std::size_t i = 0; i < n; ++i) {
            // Odd files are photos dated by the creation answer, even ones documents for which it
            // has none, so both ways of dating are mixed in one list.
            auto p = local.write("t" + std::to_string(i) + (i % 2 ? ".jpg" : ".pdf"), "x");
            test::set_mtime(p, day(2021, 1, 1).add_days(static_cast<std::int64_t>((i * 11) % 37)));
            files.push_back(p);
        }
        files.push_back(local.path() / "vanished.pdf");
        std::vector<std::string> texts;
        for (const auto& f : files) texts.push_back(f.native());
        const auto creation = [](const std::filesystem::path& p) -> std::optional<std::int64_t> {
            if (p.extension() != ".jpg") return std::nullopt;
            // The date depends on the length of the name, "t1.jpg" adding 6 days and "t11.jpg" 7,
            // so many photos tie and list order has to settle them.
            return (1'500'000'000LL + static_cast<std::int64_t>(p.filename().native().size()) * 86400) *
                   1'000'000'000LL;
        };
        const OperationConfig c = by_creation();

        // Each run has a context of its own; with a shared cache the second run would find the
        // first one's dates and the comparison would prove nothing.
        test::FakeOperationContext by_paths;
        by_paths.running = true;
        by_paths.creation = creation;
        const auto expected = _trier_fichiers_par_date_ancienne(files, by_paths, {}, &c);
        ASSERT_TRUE(expected.has_value());
        test::FakeOperationContext by_texts;
        by_texts.running = true;
        by_texts.creation = creation;
        std::vector<std::string> handed = texts;
        const auto got = _trier_fichiers_par_date_ancienne(std::move(handed), by_texts, {}, &c);
        ASSERT_TRUE(got.has_value());
        ASSERT_EQ(got->size(), expected->size());
        for (std::size_t i = 0; i < got->size(); ++i) EXPECT_EQ((*got)[i], (*expected)[i].native()) << i;
        EXPECT_EQ(by_texts.cache->size(), by_paths.cache->size());
        for (const auto& f : files) EXPECT_EQ(by_texts.cache->find(f.native()), by_paths.cache->find(f.native()));

        test::FakeOperationContext scan_paths;
        scan_paths.running = true;
        scan_paths.creation = creation;
        test::FakeOperationContext scan_texts;
        scan_texts.running = true;
        scan_texts.creation = creation;
        EXPECT_EQ(_dater_fichiers_operation(texts, scan_texts, {}, &c), _dater_fichiers_operation(files, scan_paths, {}, &c));
        EXPECT_EQ(scan_texts.cache->size(), scan_paths.cache->size());
        for (const auto& f : files) EXPECT_EQ(scan_texts.cache->find(f.native()), scan_paths.cache->find(f.native()));
    }
    std::vector<std::string> texts;
    for (const auto& f : make_files(500, ".pdf")) texts.push_back(f.native());
    ctx.running = true;
    ctx.stop_on_call = 3;
    const OperationConfig c;
    std::vector<std::string> handed = texts;
    EXPECT_FALSE(_trier_fichiers_par_date_ancienne(std::move(handed), ctx, {}, &c).has_value());
    EXPECT_EQ(handed, texts);
}

TEST_F(DateOrderTest, DateAlreadyUsedByTheOperationIsKept) {
    const Paths files = make_files(300);
    ctx.running = true;
    // The scan's period filter dated the last file first.
    ctx.cache->insert_if_absent(files.back().native(), day(1999, 1, 1));
    ctx.creation = [](const std::filesystem::path& p) -> std::optional<std::int64_t> {
        // By this answer the last file would be the newest, so its place at the front has to come
        // from the cached 1999 date.
        return (1'600'000'000LL + static_cast<std::int64_t>(index_of(p)) * 86400) * 1'000'000'000LL;
    };
    const OperationConfig c = by_creation();
    auto result = order(files, &c);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->front(), files.back());
    EXPECT_EQ(ctx.cache->find(files.back().native()), day(1999, 1, 1));
    // 300 files less the one already dated, which is not read again.
    EXPECT_EQ(ctx.creation_calls.load(), 299);
    EXPECT_EQ(ctx.cache->size(), 300u);
}

TEST_F(DateOrderTest, OutsideAnOperation) {
    const Paths files = make_files(250);
    auto result = order(files);
    ASSERT_TRUE(result.has_value());
    // make_files lists its files oldest first, so the sorted order equals the list.
    EXPECT_EQ(*result, files);
    EXPECT_EQ(ctx.cache->size(), 0u);
    EXPECT_EQ(ctx.checkpoint_calls.load(), 0);
}

TEST_F(DateOrderTest, FailedPoolTasksAreDatedAgain) {
    const Paths files = make_files(500);
    const auto caller = std::this_thread::get_id();
    ctx.running = true;
    ctx.creation = [caller](const std::filesystem::path& p) -> std::optional<std::int64_t> {
        // Throws on the pool's threads and answers on the calling one, so the dates have to come
        // from the second pass, and a failed task must not end the ordering.
        if (std::this_thread::get_id() != caller) throw std::runtime_error("pool failure");
        // The minus sign reverses the dates against the list: index 499 is the oldest.
        return (1'600'000'000LL - static_cast<std::int64_t>(index_of(p)) * 86400) * 1'000'000'000LL;
    };
    const OperationConfig c = by_creation();
    Progress got;
    auto result = order(files, &c, &got);
    ASSERT_TRUE(result.has_value());
    // No date came from the pool, so both passes report.
    EXPECT_EQ(got, (Progress{{250, 500}, {500, 500}, {250, 500}, {500, 500}}));
    ASSERT_EQ(result->size(), 500u);
    EXPECT_EQ(result->front(), files.back());  // dated on the calling thread, newest index oldest
    EXPECT_EQ(ctx.cache->size(), 500u);
}

TEST(DatingPoolSize, WithinTwoAndEight) {
    EXPECT_GE(dating_pool_size(), 2u);
    // StopWhileThePoolRunsCancelsUnstartedWork counts on this limit in its bound of 300 + 8 * 3 +
    // 1 = 325 readings, so a larger pool has to change both.
    EXPECT_LE(dating_pool_size(), 8u);
}

}  // namespace
