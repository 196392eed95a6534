#include "foundation/time/CalendarTime.h"

#include "foundation/streams/DataStreamErrors.h"
#include "win32/Clocks.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<std::uint32_t, 12> kDaysBeforeMonth = {0,   31,  59,  90,  120, 151,
                                                            181, 212, 243, 273, 304, 334};
constexpr std::array<std::uint32_t, 12> kDaysInMonth = {31, 28, 31, 30, 31, 30,
                                                        31, 31, 30, 31, 30, 31};
constexpr std::array<const char*, 7> kWeekDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr std::int64_t kSecondsPerDay = 86400;

std::size_t MonthIndex(std::int32_t month) {
    if (month < 1 || month > 12)
        throw InvalidMonth();
    return static_cast<std::size_t>(month - 1);
}

// Days from 1 January of year 0 to 1 January of `year`, in unsigned 32-bit arithmetic.
constexpr std::uint32_t DaysBeforeYear(std::uint32_t year) noexcept {
    if (year == 0)
        return 0;
    const std::uint32_t y = year - 1;
    return 365 * year + y / 4 - y / 100 + y / 400 + 1;
}

// The first day after the calendar.
constexpr std::uint32_t kDayNumberLimit = DaysBeforeYear(LastCalendarYear + 1);
// 0000-01-01 00:00:00 UTC.
constexpr Duration kFirstInstant = -std::int64_t{DayNumberOf1970} * kSecondsPerDay * 1'000'000;

// Never beyond 64 bits: under 2^32 days, and zone offsets of 32 bits.
std::int64_t UTCSecondsSinceDayZero(const CalendarTime& time) {
    return std::int64_t{time.date.DayNumber()} * kSecondsPerDay + time.time.Seconds() -
           time.zone.seconds;
}

void Put(ByteWindow& out, TextRange text) {
    if (out.Room() < text.Length())
        throw DataOverflow();
    std::memcpy(out.position, text.begin, text.Length());
    out.position += text.Length();
}

void PutNumber(ByteWindow& out, std::uint32_t value, std::uint32_t minimumDigits) {
    Put(out, FormatUInt32(value, minimumDigits));
}

} // namespace

std::uint32_t DaysBeforeMonth(std::int32_t month, bool leap) {
    const std::size_t index = MonthIndex(month);
    return kDaysBeforeMonth[index] + (leap && index >= 2 ? 1 : 0);
}

std::uint32_t DaysInMonth(std::int32_t month, bool leap) {
    const std::size_t index = MonthIndex(month);
    return kDaysInMonth[index] + (leap && index == 1 ? 1 : 0);
}

std::int32_t MonthOfDayOfYear(std::uint32_t dayOfYear, bool leap) noexcept {
    // In a leap year, 29 February (day 59) and every later day are looked up one day earlier
    // in the common-year table, so 29 February stays in February.
    if (leap && dayOfYear >= 59)
        --dayOfYear;
    std::int32_t month = 1;
    while (month < 12 && kDaysBeforeMonth[static_cast<std::size_t>(month)] <= dayOfYear)
        ++month;
    return month;
}

TextRange WeekDayAbbreviation(std::uint32_t index) {
    if (index > 6)
        throw InvalidDay();
    return kWeekDays[index];
}

TextRange MonthAbbreviation(std::int32_t month) {
    return kMonths[MonthIndex(month)];
}

std::uint32_t CalendarDate::DayNumber() const {
    if (year < 0 || year > LastCalendarYear)
        throw TimeOutOfRange();
    const auto y = static_cast<std::uint32_t>(year);
    return DaysBeforeYear(y) + DaysBeforeMonth(month, IsLeapYear(year)) + day - 1;
}

void CalendarDate::SetDayNumber(std::uint32_t dayNumber) noexcept {
    const std::uint32_t m = dayNumber > 0 ? dayNumber - 1 : 0;
    std::uint32_t y = m - m / 146097;
    y += y / 36524;
    y -= y / 1461;
    y /= 365;
    year = static_cast<std::int32_t>(y);
    SetDayOfYear(dayNumber - DaysBeforeYear(y));
}

void CalendarDate::SetDayOfYear(std::uint32_t dayOfYear) noexcept {
    const bool leap = IsLeapYear(year);
    month = MonthOfDayOfYear(dayOfYear, leap);
    day = static_cast<std::uint8_t>(dayOfYear - DaysBeforeMonth(month, leap) + 1);
}

void CalendarDate::AddDays(std::int64_t days) {
    std::int64_t number = 0;
    if (__builtin_add_overflow(std::int64_t{DayNumber()}, days, &number) || number < 0 ||
        number >= kDayNumberLimit)
        throw TimeOutOfRange();
    SetDayNumber(static_cast<std::uint32_t>(number));
}

std::uint32_t CalendarDate::WeekDay() const {
    return (DayNumber() + 6) % 7;
}

bool CalendarDate::IsValid() const noexcept {
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, IsLeapYear(year));
}

bool operator<(const CalendarDate& a, const CalendarDate& b) noexcept {
    if (a.year != b.year)
        return a.year < b.year;
    if (a.month != b.month)
        return a.month < b.month;
    return a.day < b.day;
}

void TimeOfDay::SetSeconds(std::uint32_t seconds) noexcept {
    hour = static_cast<std::uint8_t>(seconds / 3600);
    minute = static_cast<std::uint8_t>(seconds / 60 % 60);
    second = static_cast<std::uint8_t>(seconds % 60);
}

void TimeOfDay::AddSeconds(std::int64_t seconds) noexcept {
    const std::int64_t t = (seconds % kSecondsPerDay + Seconds()) % kSecondsPerDay;
    SetSeconds(static_cast<std::uint32_t>(t < 0 ? t + kSecondsPerDay : t));
}

void TimeOfDay::SubtractSeconds(std::int64_t seconds) noexcept {
    const std::int64_t t = (Seconds() - seconds % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
    SetSeconds(static_cast<std::uint32_t>(t < 0 ? t + kSecondsPerDay : t));
}

void CalendarTime::AddSeconds(std::int64_t seconds) {
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t rest = seconds % kSecondsPerDay;
    if (rest < 0) {
        --days;
        rest += kSecondsPerDay;
    }
    if (time.Seconds() + rest >= kSecondsPerDay) {
        date.AddDays(days + 1);
        time.SubtractSeconds(kSecondsPerDay - rest);
    } else {
        date.AddDays(days);
        time.AddSeconds(rest);
    }
}

CalendarTime CalendarTime::FromMicroseconds(Duration instant, ZoneOffset zone) {
    CalendarTime result;
    result.AddSeconds(instant / MicrosecondsPerSecond);
    result.AddSeconds(zone.seconds);
    result.zone = zone;
    return result;
}

Duration CalendarTime::ToMicroseconds() const {
    const std::int64_t seconds =
        (std::int64_t{date.DayNumber()} - DayNumberOf1970) * kSecondsPerDay + time.Seconds();
    // The zone goes in whole seconds first, so that a reading just past the last instant in a
    // zone east of UTC converts exactly.
    const std::int64_t utcSeconds = seconds - zone.microseconds / MicrosecondsPerSecond;
    Duration instant = 0;
    if (__builtin_mul_overflow(utcSeconds, MicrosecondsPerSecond, &instant) ||
        __builtin_sub_overflow(instant, zone.microseconds % MicrosecondsPerSecond, &instant) ||
        instant < kFirstInstant)
        throw TimeOutOfRange();
    return instant;
}

bool CalendarTime::Compare(const CalendarTime& other) const {
    // Both read as UTC seconds since the calendar's first day, without moving either into the
    // other's zone: that reading can lie outside the calendar (00:00 UTC on its first day read
    // west of UTC) although both instants lie in it.
    return UTCSecondsSinceDayZero(*this) < UTCSecondsSinceDayZero(other);
}

CalendarTimeText CalendarTime::Format() const {
    CalendarTimeText text;
    ByteWindow out(text.text, text.text + sizeof text.text - 2);
    WriteCalendarTime(out, *this);
    text.length = static_cast<std::uint64_t>(out.position - out.origin);
    return text;
}

CalendarTimeText FormatTime(Duration instant, ZoneOffset zone) {
    return CalendarTime::FromMicroseconds(instant, zone).Format();
}

Duration SystemTimeNow() {
    win32::SYSTEMTIME now{};
    win32::GetSystemTime(&now);
    CalendarTime time;
    time.date = {static_cast<std::uint8_t>(now.wDay), now.wMonth, now.wYear};
    time.time = {static_cast<std::uint8_t>(now.wHour), static_cast<std::uint8_t>(now.wMinute),
                 static_cast<std::uint8_t>(now.wSecond)};
    return time.ToMicroseconds();
}

void WriteCalendarTime(ByteWindow& out, const CalendarTime& time) {
    WriteDate(out, time.date);
    Put(out, " ");
    WriteTimeOfDay(out, time.time);
    Put(out, " ");
    WriteZone(out, time.zone.seconds);
}

void WriteDate(ByteWindow& out, const CalendarDate& date) {
    WriteWeekDayAbbreviation(out, date.WeekDay());
    Put(out, ", ");
    PutNumber(out, date.day, 2);
    Put(out, " ");
    WriteMonthAbbreviation(out, date.month);
    Put(out, " ");
    if (date.year < 0)
        throw DataOverflow(); // "-" and four digits would not fit
    PutNumber(out, static_cast<std::uint32_t>(date.year), 4);
}

void WriteTimeOfDay(ByteWindow& out, const TimeOfDay& time) {
    PutNumber(out, time.hour, 2);
    Put(out, ":");
    PutNumber(out, time.minute, 2);
    Put(out, ":");
    PutNumber(out, time.second, 2);
}

void WriteZone(ByteWindow& out, std::int32_t seconds) {
    const std::int64_t magnitude = seconds < 0 ? -std::int64_t{seconds} : seconds;
    Put(out, seconds < 0 ? "-" : "+");
    PutNumber(out, static_cast<std::uint32_t>(magnitude / 3600), 2);
    PutNumber(out, static_cast<std::uint32_t>(magnitude / 60 % 60), 2);
}

void WriteMonthAbbreviation(ByteWindow& out, std::int32_t month) {
    Put(out, MonthAbbreviation(month));
}

void WriteWeekDayAbbreviation(ByteWindow& out, std::uint32_t index) {
    Put(out, WeekDayAbbreviation(index));
}
