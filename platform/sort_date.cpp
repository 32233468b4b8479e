/*
 * Turns calendar parts, POSIX time stamps and ISO text into one 64-bit count of microseconds since
 * 0001-01-01, and back again. Calendar parts, ISO text and local time stamps all end in
 * from_parts, which holds the range checks; from_utc_timestamp and add_micros work on the count
 * itself. The accessors cut the count up by division and remainder, which relies on it not being
 * negative. Day arithmetic counts from 1970 and is moved to year 1 by kEpochOffsetDays. Local
 * conversions depend on the time zone of the process.
 */
#include "platform/sort_date.h"

#include "platform/numeric.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <regex>

namespace quenza {

namespace {

constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;
constexpr std::int64_t kMicrosPerSecond = 1'000'000LL;

// Hinnant's civil algorithms, shifted to count from 0001-01-01.
std::int64_t days_from_civil_1970(std::int64_t y, unsigned m, unsigned d) {
    // The year is made to start in March, so the leap day comes last and one formula covers the
    // month lengths. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
    // 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // m is unsigned, so adding -3 wraps round to m - 3: March gives 0 and February 11.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days_1970(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    // A negative z is shifted down first because integer division truncates toward zero; doe then
    // stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next civil year.
    y = static_cast<int>(yy + (m <= 2));
}

// -719162, the day number of 0001-01-01 when 1970-01-01 is day 0.
const std::int64_t kEpochOffsetDays = days_from_civil_1970(1, 1, 1);  // negative

std::optional<SortDate> from_tm_and_micros(const std::tm& tm, int us) {
    // tm counts years from 1900 and months from 0. A leap second, 60, is folded into 59 because
    // from_parts refuses it.
    return SortDate::from_parts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                std::min(tm.tm_sec, 59), us);
}

// Splits seconds into whole seconds and microseconds rounded half to even.
bool split_seconds(double seconds, std::int64_t& whole, int& us) {
    // Refuses NaN and infinities, and keeps the value well inside what the cast to int64 can hold.
    // whole and us are not set on this path, so callers must test the result first.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) {
        return false;
    }
    double ip;
    double frac = std::modf(seconds, &ip);
    double usd = round_half_even(frac * 1e6);
    whole = static_cast<std::int64_t>(ip);
    std::int64_t u = static_cast<std::int64_t>(usd);
    // modf gives the fraction the sign of the input, and rounding can reach a full second, so both
    // ends are carried into whole. -0.25 gives u = -250000, then whole = -1 and us = 750000;
    // 1.9999999 gives u = 1000000, then whole = 2 and us = 0.
    if (u >= kMicrosPerSecond) {
        whole += 1;
        u -= kMicrosPerSecond;
    } else if (u < 0) {
        whole -= 1;
        u += kMicrosPerSecond;
    }
    us = static_cast<int>(u);
    return true;
}

}  // namespace

std::int64_t days_from_civil(int year, int month, int day) {
    return days_from_civil_1970(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffsetDays;
}

bool is_leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && is_leap_year(y)) {
        return 29;
    }
    return kDays[m - 1];
}

SortDate SortDate::max() { return *from_parts(9999, 12, 31, 23, 59, 59, 999999); }

std::optional<SortDate> SortDate::from_parts(int year, int month, int day, int hour, int minute, int second,
                                             int microsecond) {
    // The month is tested before days_in_month is called, since that function indexes its table
    // with the month and does not check it.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || microsecond < 0 ||
        microsecond > 999999) {
        return std::nullopt;
    }
    std::int64_t days = days_from_civil(year, month, day);
    std::int64_t us = days * kMicrosPerDay + ((hour * 60LL + minute) * 60LL + second) * kMicrosPerSecond + microsecond;
    return SortDate(us);
}

std::optional<SortDate> SortDate::from_timestamp(double seconds) {
    std::int64_t whole;
    int us;
    if (!split_seconds(seconds, whole, us)) {
        return std::nullopt;
    }
    std::time_t t = static_cast<std::time_t>(whole);
    std::tm tm{};
    // Two instants can give the same date: when the clocks go back, the repeated hour reads the
    // same twice.
    if (!localtime_r(&t, &tm)) {
        return std::nullopt;
    }
    return from_tm_and_micros(tm, us);
}

std::optional<SortDate> SortDate::from_timestamp_ns(std::int64_t ns) {
    // Floored so that the remainder stays at 0 or above before 1970. For ns = -1, whole is -1 and
    // rem 999999999; that rounds up to 1000000 microseconds, and the carry below gives whole 0 and
    // us 0.
    std::int64_t whole = floor_div(ns, 1'000'000'000LL);
    std::int64_t rem = floor_mod(ns, 1'000'000'000LL);
    // Nanoseconds to microseconds, half to even.
    std::int64_t us = rem / 1000;
    std::int64_t r = rem % 1000;
    // 1500 ns goes up to 2 microseconds because 1 is odd; 2500 ns stays at 2.
    if (r > 500 || (r == 500 && (us % 2) == 1)) {
        ++us;
    }
    if (us >= kMicrosPerSecond) {
        us -= kMicrosPerSecond;
        ++whole;
    }
    std::time_t t = static_cast<std::time_t>(whole);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) {
        return std::nullopt;
    }
    return from_tm_and_micros(tm, static_cast<int>(us));
}

std::optional<SortDate> SortDate::from_utc_timestamp(double seconds) {
    std::int64_t whole;
    int us;
    if (!split_seconds(seconds, whole, us)) {
        return std::nullopt;
    }
    std::int64_t days = floor_div(whole, 86400);
    std::int64_t secs = floor_mod(whole, 86400);
    std::int64_t micros = (days - kEpochOffsetDays) * kMicrosPerDay + secs * kMicrosPerSecond + us;
    if (micros < 0 || micros > max().micros_) {
        return std::nullopt;
    }
    return SortDate(micros);
}

SortDate SortDate::now() {
    auto now = std::chrono::system_clock::now();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    std::time_t t = static_cast<std::time_t>(floor_div(us, kMicrosPerSecond));
    std::tm tm{};
    localtime_r(&t, &tm);
    // A tm left zeroed has day 0, which from_parts refuses; the result is then the minimum date.
    auto d = from_tm_and_micros(tm, static_cast<int>(floor_mod(us, kMicrosPerSecond)));
    return d ? *d : SortDate();
}

std::optional<SortDate> SortDate::from_iso(const std::string& text) {
    // Seconds need minutes before them and a fraction needs seconds. The whole text must match, so
    // a zone suffix such as Z is refused.
    static const std::regex re(R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,6}))?)?)?$)");
    std::smatch m;
    if (!std::regex_match(text, m, re)) {
        return std::nullopt;
    }
    // A group that took no part counts as 0, so a bare date means midnight. Ranges are left to
    // from_parts: 24:00 fits the pattern but gives nullopt.
    auto num = [&](int i) { return m[i].matched ? std::stoi(m[i].str()) : 0; };
    int us = 0;
    if (m[7].matched) {
        std::string f = m[7].str();
        // Padded on the right because the digits are decimals: .5 becomes 500000, not 5.
        f.resize(6, '0');
        us = std::stoi(f);
    }
    return from_parts(num(1), num(2), num(3), num(4), num(5), num(6), us);
}

int SortDate::year() const {
    int y, m, d;
    civil_from_days_1970(micros_ / kMicrosPerDay + kEpochOffsetDays, y, m, d);
    return y;
}
int SortDate::month() const {
    int y, m, d;
    civil_from_days_1970(micros_ / kMicrosPerDay + kEpochOffsetDays, y, m, d);
    return m;
}
int SortDate::day() const {
    int y, m, d;
    civil_from_days_1970(micros_ / kMicrosPerDay + kEpochOffsetDays, y, m, d);
    return d;
}
int SortDate::hour() const { return static_cast<int>((micros_ % kMicrosPerDay) / (3600 * kMicrosPerSecond)); }
// The remainder drops the whole hours first: 13:45:10 leaves 45 minutes and 10 seconds, and the
// division gives 45.
int SortDate::minute() const { return static_cast<int>((micros_ % (3600 * kMicrosPerSecond)) / (60 * kMicrosPerSecond)); }
int SortDate::second() const { return static_cast<int>((micros_ % (60 * kMicrosPerSecond)) / kMicrosPerSecond); }
int SortDate::microsecond() const { return static_cast<int>(micros_ % kMicrosPerSecond); }
// 0001-01-01 was a Monday.
int SortDate::weekday() const { return static_cast<int>((micros_ / kMicrosPerDay) % 7); }

double SortDate::timestamp() const {
    std::tm tm{};
    tm.tm_year = year() - 1900;
    tm.tm_mon = month() - 1;
    tm.tm_mday = day();
    tm.tm_hour = hour();
    tm.tm_min = minute();
    tm.tm_sec = second();
    // Lets mktime work out whether summer time applies; 0 would declare standard time and shift
    // the stamp of a summer date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    return static_cast<double>(t) + microsecond() / 1e6;
}

std::string SortDate::isoformat(char sep) const {
    char buf[40];
    if (microsecond() != 0) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%02d:%02d:%02d.%06d", year(), month(), day(), sep, hour(),
                      minute(), second(), microsecond());
    } else {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%02d:%02d:%02d", year(), month(), day(), sep, hour(), minute(),
                      second());
    }
    return buf;
}

std::string SortDate::date_iso() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year(), month(), day());
    return buf;
}

SortDate SortDate::add_micros(std::int64_t us) const {
    // The sum is clamped, not refused: a day added to max() gives max(). Adding an amount and then
    // taking it away may therefore not lead back to the start.
    std::int64_t v = micros_ + us;
    if (v < 0) {
        v = 0;
    }
    if (v > max().micros_) {
        v = max().micros_;
    }
    return SortDate(v);
}

SortDate SortDate::date_only() const { return SortDate(micros_ - micros_ % kMicrosPerDay); }

}  // namespace quenza
