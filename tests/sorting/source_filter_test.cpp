/*
 * Checks which source files a sort leaves out, by name, system file rules, size and period.
 * _est_fichier_exclu returns true for a file to leave out, and most tests turn on one filter in an
 * otherwise default OperationConfig and try it on real files in a temporary folder. The name is
 * tested before size and date, so a file refused by name is not looked at on disk. A null
 * configuration means the context's snapshot, or the start-up settings when there is none.
 */
#include "sorting/source_filter.h"

#include "fake_operation_context.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace quenza;
using namespace quenza::sorting;
using test::day;

class SourceFilterTest : public ::testing::Test {
protected:
    std::filesystem::path file(const std::string& name, std::size_t size = 1) {
        return dir.write(name, std::string(size, 'x'));
    }
    // True means the file is left out of the sort, not kept.
    bool excluded(const std::filesystem::path& p, const OperationConfig& c) { return _est_fichier_exclu(p, &c, ctx); }

    test::TempDir dir;
    test::FakeOperationContext ctx;
};

TEST_F(SourceFilterTest, NameFilter) {
    struct Row {
        bool enabled;
        const char* mode;
        const char* query;
        const char* name;
        bool out;
    };
    // The query is trimmed and compared without regard to case, so "  IMG " keeps img_2.png. A
    // query that is blank after trimming filters nothing, even when the filter is on. The
    // extension belongs to the name: ".pdf" finds report.pdf but not pdf_notes.txt.
    const Row rows[] = {
        {true, "starts_with", "  IMG ", "IMG_0001.jpg", false},
        {true, "starts_with", "  IMG ", "img_2.png", false},
        {true, "starts_with", "  IMG ", "Holiday_IMG.jpg", true},
        {true, "contains", "vacances", "Photos_Vacances_2023.jpg", false},
        {true, "contains", "vacances", "IMG_0001.jpg", true},
        {true, "contains", ".pdf", "report.pdf", false},
        {true, "contains", ".pdf", "pdf_notes.txt", true},
        {true, "other", "rep", "report.pdf", false},  // any mode but "contains" starts with
        {true, "other", "port", "report.pdf", true},
        {true, "contains", "", "anything.txt", false},
        {true, "contains", "   ", "anything.txt", false},
        {false, "contains", "zzz", "anything.txt", false},
        {true, "contains", "été", "Photo_ÉTÉ.jpg", false},  // case ignored beyond ASCII
    };
    for (const auto& r : rows) {
        OperationConfig c;
        c.filter_name_enabled = r.enabled;
        c.filter_name_mode = r.mode;
        c.filter_name_query = r.query;
        EXPECT_EQ(excluded(file(r.name), c), r.out) << r.mode << " '" << r.query << "' " << r.name;
    }
}

TEST_F(SourceFilterTest, SystemFiles) {
    // The capitals in DESKTOP.INI and notes.TMP show that case is ignored. "Icon\r" really ends in
    // a carriage return, which POSIX file systems accept in a name.
    const char* names[] = {"Thumbs.db", "DESKTOP.INI",  "pagefile.sys", ".hidden", "notes.TMP",
                           "setup.crdownload", "shortcut.lnk", "Icon\r", "$Recycle.Bin"};
    OperationConfig on;
    OperationConfig off;
    off.ignore_sys = false;
    for (const char* n : names) {
        const auto p = file(n);
        EXPECT_TRUE(excluded(p, on)) << n;
        EXPECT_FALSE(excluded(p, off)) << n;
    }
    EXPECT_FALSE(excluded(file("photo.jpg"), on));
}

TEST_F(SourceFilterTest, MinimumSize) {
    OperationConfig c;
    c.min_size_kb = 1;
    // The limit is 1024 bytes for 1 KB and is itself allowed: 1023 bytes is left out, 1024 is
    // kept.
    EXPECT_TRUE(excluded(file("small.bin", 1023), c));
    EXPECT_FALSE(excluded(file("exact.bin", 1024), c));
    // A size that cannot be read counts as too small while a minimum is set. With a minimum of 0
    // the size plays no part, and the same path is kept.
    EXPECT_TRUE(excluded(dir / "vanished.bin", c));
    c.min_size_kb = 0;
    EXPECT_FALSE(excluded(dir / "vanished.bin", c));
}

TEST_F(SourceFilterTest, RollingPeriodsAndYear) {
    // Read once so that the rows share one reference. The rolling rows stay a day clear of the
    // limit on each side, 29 and 31 days or 89 and 91, so the time the test takes does not matter.
    const SortDate now = SortDate::now();
    struct Row {
        int period;
        SortDate date;
        bool out;
    };
    // Period 1 has no upper end, so a date a week ahead is kept. Period 3 is the current calendar
    // year and refuses the last second of the year before as well as the first day of the next.
    // Periods 0 and 9 filter nothing, not even the minimum date.
    const Row rows[] = {
        {1, now.add_days(-29), false}, {1, now.add_days(-31), true}, {1, now.add_days(7), false},
        {2, now.add_days(-89), false}, {2, now.add_days(-91), true}, {1, SortDate::min(), true},
        {2, SortDate::min(), true},    {3, SortDate::min(), true},   {0, SortDate::min(), false},
        {3, day(now.year(), 1, 1), false}, {3, day(now.year() - 1, 12, 31, 23, 59, 59), true},
        {3, day(now.year() + 1, 1, 1), true}, {9, SortDate::min(), false},
    };
    const auto p = file("photo.jpg");
    for (const auto& r : rows) {
        test::set_mtime(p, r.date);
        OperationConfig c;
        c.period_idx = r.period;
        EXPECT_EQ(excluded(p, c), r.out) << r.period << " " << r.date.isoformat();
    }
}

TEST_F(SourceFilterTest, CustomRangeEndsAt235959) {
    struct Row {
        const char* debut;
        const char* fin;
        SortDate date;
        bool out;
    };
    // Both bounds are inclusive, but the end is the whole second 23:59:59, so half a second later
    // is already out. An empty bound leaves its side open: without a start even the minimum date
    // is kept.
    const Row rows[] = {
        {"2024-03-01", "2024-03-31", day(2024, 3, 1), false},
        {"2024-03-01", "2024-03-31", day(2024, 3, 31, 23, 59, 59), false},
        {"2024-03-01", "2024-03-31", day(2024, 2, 29, 23, 59, 59), true},
        {"2024-03-01", "2024-03-31", day(2024, 3, 31, 23, 59, 59, 500000), true},
        {"2024-3-1", "2024-3-31", day(2024, 3, 1), false},
        {"2024-3-1", "2024-3-31", day(2024, 3, 31, 23, 59, 59, 500000), true},
        {"2024-03-01", "", day(2030, 1, 1), false},
        {"2024-03-01", "", SortDate::min(), true},
        {"", "2024-03-31", SortDate::min(), false},
        {"", "", SortDate::min(), false},
    };
    const auto p = file("photo.jpg");
    for (const auto& r : rows) {
        test::set_mtime(p, r.date);
        OperationConfig c;
        c.period_idx = 4;
        c.date_debut = r.debut;
        c.date_fin = r.fin;
        EXPECT_EQ(excluded(p, c), r.out) << r.debut << ".." << r.fin << " " << r.date.isoformat();
    }
}

TEST_F(SourceFilterTest, UnreadableCustomBoundIsTheCallersError) {
    OperationConfig c;
    c.period_idx = 4;
    // A day that is not in the calendar is reported by an exception, unlike an empty bound, which
    // means no limit.
    c.date_debut = "2024-02-30";
    EXPECT_THROW(excluded(file("a.jpg"), c), std::invalid_argument);
    c.period_idx = 1;  // bounds are read for the custom period only
    EXPECT_NO_THROW(excluded(file("a.jpg"), c));
}

TEST_F(SourceFilterTest, DayReader) {
    // One-digit months and days are accepted, but the year needs four digits, no part may be
    // longer than its usual width, and spaces around the text are refused. The calendar is checked
    // too: 29 February exists in 2024 and not in 2023.
    const std::pair<const char*, std::optional<SortDate>> cases[] = {
        {"2024-03-01", day(2024, 3, 1)}, {"2024-3-1", day(2024, 3, 1)}, {"2024-02-29", day(2024, 2, 29)},
        {"2023-02-29", std::nullopt},    {"24-03-01", std::nullopt},    {"2024-13-01", std::nullopt},
        {"2024-03-01 ", std::nullopt},   {" 2024-03-01", std::nullopt}, {"2024-003-01", std::nullopt},
        {"2024/03/01", std::nullopt},    {"", std::nullopt},            {"2024-03-0a", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(lire_jour(text), expected) << "'" << text << "'";
}

TEST_F(SourceFilterTest, CheapTestsComeFirst) {
    ctx.running = true;
    OperationConfig c;
    c.filter_name_enabled = true;
    c.filter_name_query = "keep";
    c.min_size_kb = 1;
    c.period_idx = 1;
    // Left out by name: neither the size (the file does not exist) nor the
    // date is looked at.
    EXPECT_TRUE(excluded(dir / "other.jpg", c));
    // An operation is running, so a request for the file's date would have left a note.
    EXPECT_TRUE(ctx.noted().empty());
    // With ignorer_periode no date is obtained.
    const auto kept = file("keep.jpg", 2048);
    EXPECT_FALSE(_est_fichier_exclu(kept, &c, ctx, true));
    EXPECT_EQ(ctx.cache->size(), 0u);
    c.period_idx = 4;
    EXPECT_FALSE(_est_fichier_exclu(kept, &c, ctx, true));
}

TEST_F(SourceFilterTest, WithoutConfigUsesSnapshotElseTheStartUpSettings) {
    const auto p = file("small.bin", 10);
    // Outside an operation the caller passes the filters it means.
    OperationConfig controls;
    controls.min_size_kb = 1;
    EXPECT_TRUE(_est_fichier_exclu(p, &controls, ctx));
    // Given none, no filter of anyone's: the start-up settings keep the file.
    EXPECT_FALSE(_est_fichier_exclu(p, nullptr, ctx));
    // During an operation the running snapshot decides, either way.
    ctx.snapshot = std::make_shared<OperationConfig>(controls);
    EXPECT_TRUE(_est_fichier_exclu(p, nullptr, ctx));
    // A default snapshot has no minimum size, so the same 10-byte file is now kept.
    ctx.snapshot = std::make_shared<OperationConfig>();
    EXPECT_FALSE(_est_fichier_exclu(p, nullptr, ctx));
}

}  // namespace
