// Civil time on the proleptic Gregorian calendar: a date, a time of day and the zone offset they
// are read in, converted to and from instants (microseconds since 1970-01-01 00:00:00 UTC), and
// the one date text of the system: Thu, 01 Jan 1970 00:00:00 +0000.
// Holds CalendarTime and its parts CalendarDate, TimeOfDay and ZoneOffset, the month and day
// tables, and the InvalidMonth and InvalidDay errors.
#pragma once

#include "foundation/core/DebuggableException.h"
#include "foundation/encoders/Numerals.h"
#include "foundation/streams/ByteWindow.h"
#include "foundation/streams/DataStreamErrors.h"
#include "foundation/time/Duration.h"

#include <cstdint>

// A month outside 1 to 12 reached a month table.
class InvalidMonth : public DebuggableException {};
// A weekday index above 6.
class InvalidDay : public DebuggableException {};
// A date or instant the calendar cannot hold: a UTC instant before year 0, a year beyond
// LastCalendarYear, or microseconds beyond 64 bits. Refused rather than wrapped; a kind of
// DataOverflow, like a year whose text does not fit.
class TimeOutOfRange : public DataOverflow {};

constexpr bool IsLeapYear(std::int32_t year) noexcept {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days of the year before the first of the month; days in the month.
std::uint32_t DaysBeforeMonth(std::int32_t month, bool leap);
std::uint32_t DaysInMonth(std::int32_t month, bool leap);
// The month (1 to 12) holding the zero-based day of the year.
std::int32_t MonthOfDayOfYear(std::uint32_t dayOfYear, bool leap) noexcept;
// "Sun" to "Sat" for 0 to 6; "Jan" to "Dec" for 1 to 12.
TextRange WeekDayAbbreviation(std::uint32_t index);
TextRange MonthAbbreviation(std::int32_t month);

inline constexpr std::uint32_t DayNumberOf1970 = 719528;
// The calendar runs from 1 January of year 0 to the end of this year: every instant of the
// microsecond range, read in any zone, falls inside, and its day numbers fit 32 bits.
inline constexpr std::int32_t LastCalendarYear = 999'999;

struct CalendarDate {
    std::uint8_t day = 1;
    std::int32_t month = 1;
    std::int32_t year = 1970;

    // Days since 1 January of year 0 (day 0); TimeOutOfRange for a year outside the calendar.
    std::uint32_t DayNumber() const;
    void SetDayNumber(std::uint32_t dayNumber) noexcept;
    // The zero-based day of the year `year`.
    void SetDayOfYear(std::uint32_t dayOfYear) noexcept;
    // TimeOutOfRange when the day would leave the calendar.
    void AddDays(std::int64_t days);
    // 0 = Sunday.
    std::uint32_t WeekDay() const;
    bool IsValid() const noexcept;

    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
    friend bool operator<(const CalendarDate& a, const CalendarDate& b) noexcept;
};

struct TimeOfDay {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;

    std::uint32_t Seconds() const noexcept { return hour * 3600u + minute * 60u + second; }
    void SetSeconds(std::uint32_t seconds) noexcept;
    // Move the time forward or back, wrapping around midnight.
    void AddSeconds(std::int64_t seconds) noexcept;
    void SubtractSeconds(std::int64_t seconds) noexcept;
    bool IsValid() const noexcept { return hour <= 23 && minute <= 59 && second <= 59; }

    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
    friend bool operator<(const TimeOfDay& a, const TimeOfDay& b) noexcept {
        return a.Seconds() < b.Seconds();
    }
};

// Seconds east of UTC, and the same in microseconds; always set together.
struct ZoneOffset {
    std::int32_t seconds = 0;
    std::int64_t microseconds = 0;

    static ZoneOffset FromSeconds(std::int32_t seconds) noexcept {
        return {seconds, std::int64_t{seconds} * MicrosecondsPerSecond};
    }
    friend bool operator==(const ZoneOffset&, const ZoneOffset&) = default;
};

// The date text: at most 31 bytes, NUL-terminated.
using CalendarTimeText = NumeralBuffer<31>;

struct CalendarTime {
    CalendarDate date{1, 1, 1970};
    TimeOfDay time{};
    ZoneOffset zone{};

    // The instant's wall-clock reading in the zone (whole seconds, truncated toward zero).
    // TimeOutOfRange for an instant before year 0 in UTC or a reading outside the calendar.
    static CalendarTime FromMicroseconds(Duration instant, ZoneOffset zone);
    // TimeOutOfRange when the instant lies before year 0 in UTC or beyond 64 bits.
    Duration ToMicroseconds() const;
    // Moves date and time, keeping the zone.
    void AddSeconds(std::int64_t seconds);
    // True when this instant is earlier than `other`'s, whatever their zones; TimeOutOfRange
    // only for a date outside the calendar.
    bool Compare(const CalendarTime& other) const;
    bool IsValid() const noexcept { return date.IsValid() && time.IsValid(); }
    // Throws DataOverflow for a year whose text does not fit (above 9999 or below 0).
    CalendarTimeText Format() const;
};

CalendarTimeText FormatTime(Duration instant, ZoneOffset zone);

// The current UTC instant in whole seconds.
Duration SystemTimeNow();

// Writers into an output window; each throws DataOverflow when the window is full.
void WriteCalendarTime(ByteWindow& out, const CalendarTime& time);
void WriteDate(ByteWindow& out, const CalendarDate& date);
void WriteTimeOfDay(ByteWindow& out, const TimeOfDay& time);
void WriteZone(ByteWindow& out, std::int32_t seconds);
void WriteMonthAbbreviation(ByteWindow& out, std::int32_t month);
void WriteWeekDayAbbreviation(ByteWindow& out, std::uint32_t index);
