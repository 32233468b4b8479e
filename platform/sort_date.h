#pragma once

// A local calendar date and time without time zone, to the microsecond.
// Qt's date types stop at milliseconds; dates read from file content are
// wall-clock times, so no zone is attached.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace quenza {

class SortDate {
public:
    // 0001-01-01 00:00:00: stands for a missing date and sorts first.
    constexpr SortDate() = default;
    static constexpr SortDate min() { return SortDate(); }
    static SortDate max();

    // nullopt when a component is out of range (month 13, 30 February...).
    static std::optional<SortDate> from_parts(int year, int month, int day, int hour = 0, int minute = 0,
                                              int second = 0, int microsecond = 0);
    // Local time of a POSIX time stamp in seconds; the fraction is rounded
    // half to even to the microsecond. nullopt when out of range.
    static std::optional<SortDate> from_timestamp(double seconds);
    static std::optional<SortDate> from_timestamp_ns(std::int64_t ns);
    // Wall-clock time of a POSIX time stamp read as UTC.
    static std::optional<SortDate> from_utc_timestamp(double seconds);
    static SortDate now();
    // "YYYY-MM-DD", "YYYY-MM-DDTHH:MM:SS" or with a space, optional
    // ".ffffff" (1 to 6 digits); nullopt otherwise.
    static std::optional<SortDate> from_iso(const std::string& text);

    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int microsecond() const;
    // Monday 0 ... Sunday 6.
    int weekday() const;

    bool is_min() const { return micros_ == 0; }
    // Local POSIX time stamp of this wall-clock time.
    double timestamp() const;
    // "YYYY-MM-DDTHH:MM:SS" with ".ffffff" only when the microseconds are not 0.
    std::string isoformat(char sep = 'T') const;
    std::string date_iso() const;

    SortDate add_micros(std::int64_t us) const;
    SortDate add_days(std::int64_t days) const { return add_micros(days * 86'400'000'000LL); }
    // Start of the same day.
    SortDate date_only() const;
    std::int64_t micros_since_epoch() const { return micros_; }

    auto operator<=>(const SortDate&) const = default;

private:
    explicit constexpr SortDate(std::int64_t micros) : micros_(micros) {}
    std::int64_t micros_ = 0;  // since 0001-01-01 00:00:00
};

// Days since 0001-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(int year, int month, int day);
bool is_leap_year(int year);
int days_in_month(int year, int month);

}  // namespace quenza
