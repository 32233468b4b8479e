/*
 * Checks SortDate, a date and time with microseconds that is built from parts, timestamps or ISO
 * text and compared, shifted and printed. The builders from parts and ISO text return an empty
 * result for input that is not a real date, so a test asserts or dereferences before reading
 * fields. Tests of local timestamps fix the time zone through ScopedTz, as their results would
 * otherwise depend on the machine.
 */
#include "platform/sort_date.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>

using quenza::SortDate;

namespace {

// Runs a block with the process time zone set, restoring it after.
struct ScopedTz {
    quenza::test::ScopedEnv env;
    // The member is initialised before the body runs, so tzset already sees the new TZ value.
    explicit ScopedTz(const char* tz) : env("TZ", tz) { tzset(); }
    ~ScopedTz() { tzset(); }
};

}  // namespace

TEST(SortDate, MinimumIsFirstAndMissing) {
    auto d = SortDate::from_parts(1, 1, 1);
    ASSERT_TRUE(d);
    // A date given as 0001-01-01 cannot be told from min().
    EXPECT_EQ(*d, SortDate::min());
    EXPECT_TRUE(SortDate::min().is_min());
    EXPECT_LT(SortDate::min(), *SortDate::from_parts(1970, 1, 1));
    EXPECT_EQ(SortDate::min().year(), 1);
    EXPECT_EQ(SortDate::min().month(), 1);
}

TEST(SortDate, RejectsImpossibleDates) {
    EXPECT_FALSE(SortDate::from_parts(2023, 2, 29));
    EXPECT_TRUE(SortDate::from_parts(2024, 2, 29));
    // 1900 is divisible by 100 but not by 400, so it is no leap year; 2000 is divisible by 400 and
    // is one.
    EXPECT_FALSE(SortDate::from_parts(1900, 2, 29));
    EXPECT_TRUE(SortDate::from_parts(2000, 2, 29));
    EXPECT_FALSE(SortDate::from_parts(2024, 13, 1));
    EXPECT_FALSE(SortDate::from_parts(2024, 4, 31));
    EXPECT_FALSE(SortDate::from_parts(0, 1, 1));
    // The fourth argument is the hour, which stops at 23.
    EXPECT_FALSE(SortDate::from_parts(2024, 1, 1, 24));
}

TEST(SortDate, ComponentsRoundTrip) {
    auto d = SortDate::from_parts(2024, 3, 5, 14, 7, 9, 123456);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->year(), 2024);
    EXPECT_EQ(d->month(), 3);
    EXPECT_EQ(d->day(), 5);
    EXPECT_EQ(d->hour(), 14);
    EXPECT_EQ(d->minute(), 7);
    EXPECT_EQ(d->second(), 9);
    EXPECT_EQ(d->microsecond(), 123456);
    // Days count from Monday as 0.
    EXPECT_EQ(d->weekday(), 1);  // a Tuesday
    EXPECT_EQ(d->isoformat(), "2024-03-05T14:07:09.123456");
    // A zero fraction is not printed; the argument replaces the "T" separator.
    EXPECT_EQ(SortDate::from_parts(2024, 3, 5)->isoformat(' '), "2024-03-05 00:00:00");
}

TEST(SortDate, LocalTimestampsUseTheZone) {
    ScopedTz tz("Europe/Paris");
    auto d = SortDate::from_timestamp(1704067200.0);  // 2024-01-01 00:00 UTC
    ASSERT_TRUE(d);
    // Paris is one hour ahead of UTC in January.
    EXPECT_EQ(d->isoformat(), "2024-01-01T01:00:00");
    auto u = SortDate::from_utc_timestamp(1704067200.0);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->isoformat(), "2024-01-01T00:00:00");
    EXPECT_DOUBLE_EQ(d->timestamp(), 1704067200.0);
}

TEST(SortDate, MicrosecondsRoundHalfToEven) {
    ScopedTz tz("UTC");
    // 0.5 us is a tie and goes to the even 0. Below, 1.5 and 2.5 both go to 2, while 2.501 is past
    // the tie and gives 3.
    EXPECT_EQ(SortDate::from_timestamp(0.0000005)->microsecond(), 0);
    EXPECT_EQ(SortDate::from_timestamp_ns(1500)->microsecond(), 2);
    EXPECT_EQ(SortDate::from_timestamp_ns(2500)->microsecond(), 2);
    EXPECT_EQ(SortDate::from_timestamp_ns(2501)->microsecond(), 3);
    // 999999.5 us rounds up into the next second.
    auto d = SortDate::from_timestamp_ns(999'999'500);
    EXPECT_EQ(d->second(), 1);
    EXPECT_EQ(d->microsecond(), 0);
    // Before the epoch the fraction still counts forward from the second.
    auto n = SortDate::from_timestamp_ns(-1);
    // -1 ns is second -1 plus 999,999,999 ns; that fraction rounds to 1,000,000 us and carries
    // into second 0.
    EXPECT_EQ(n->isoformat(), "1970-01-01T00:00:00");
}

TEST(SortDate, IsoParsing) {
    EXPECT_EQ(SortDate::from_iso("2024-03-05")->isoformat(), "2024-03-05T00:00:00");
    // Fraction digits count from the left, so ".5" is 500,000 us, not 5.
    EXPECT_EQ(SortDate::from_iso("2024-03-05 10:11:12.5")->microsecond(), 500000);
    EXPECT_FALSE(SortDate::from_iso("2024-3-5"));
    EXPECT_FALSE(SortDate::from_iso("2024-02-30"));
    EXPECT_FALSE(SortDate::from_iso("2024-03-05X"));
}

TEST(SortDate, ArithmeticStaysInRange) {
    auto d = *SortDate::from_parts(2024, 2, 28, 23, 59, 59);
    EXPECT_EQ(d.add_days(1).isoformat(), "2024-02-29T23:59:59");
    EXPECT_EQ(d.date_only().isoformat(), "2024-02-28T00:00:00");
    // Going below the minimum stops there instead of wrapping or failing.
    EXPECT_EQ(SortDate::min().add_days(-1), SortDate::min());
}
