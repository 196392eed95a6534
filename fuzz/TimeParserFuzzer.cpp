// Date texts of any bytes through the date parser. A text gives a time or one of the parser's own
// errors, the same for the text with its letters in the other case and with its tokens set apart
// by blanks; ParseTimeText and ParseCalendarTime agree. An accepted time is valid, names an
// instant that reads back as the same time in its zone, and its one date text parses back to the
// same time and instant (unless its zone, of a hundred hours or more, has no two-digit form).
// Dates written from fields taken from the input must parse to those fields, or fail as the
// standard calendar says they must. UndefinedBehaviorSanitizer watches the arithmetic on years,
// days and zones.
#include "foundation/streams/DataStreamErrors.h"
#include "foundation/time/CalendarTime.h"
#include "foundation/time/TimeParser.h"
#include "fuzz/Require.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>

namespace {

bool SameTime(const CalendarTime& a, const CalendarTime& b) {
    return a.date == b.date && a.time == b.time && a.zone == b.zone;
}

// What ParseCalendarTime makes of a text: the time, or the name of the error it throws.
struct Outcome {
    CalendarTime time;
    std::string error;

    bool operator==(const Outcome& other) const {
        return error == other.error && (!error.empty() || SameTime(time, other.time));
    }
};

Outcome Parse(std::string_view text) {
    Outcome outcome;
    try {
        outcome.time = ParseCalendarTime(TextRange(text));
    } catch (const ParsingFailure& error) {
        outcome.error = typeid(error).name();
    } catch (const StackFull& error) {
        outcome.error = typeid(error).name();
    } catch (const InvalidTime& error) {
        outcome.error = typeid(error).name();
    }
    return outcome;
}

// ParseTimeText fails as ParseCalendarTime does, but takes a text without a zone.
void CheckParseTimeText(std::string_view text, const Outcome& outcome) {
    TimeAutomaton automaton;
    std::string error;
    try {
        ParseTimeText(TextRange(text), automaton);
    } catch (const DebuggableException& thrown) {
        error = typeid(thrown).name();
    }
    if (outcome.error == typeid(NoTimeZone).name()) {
        Require(error.empty() && !automaton.zoneSet);
    } else {
        Require(error == outcome.error);
        if (error.empty())
            Require(automaton.zoneSet &&
                    SameTime(outcome.time, {automaton.date, automaton.time, automaton.zone}));
    }
}

enum class ByteClass { Blank, Letter, Digit, Other };

ByteClass ClassOf(char byte) {
    if (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n')
        return ByteClass::Blank;
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'))
        return ByteClass::Letter;
    if (byte >= '0' && byte <= '9')
        return ByteClass::Digit;
    return ByteClass::Other;
}

std::string OtherCase(std::string_view text) {
    std::string flipped(text);
    for (char& byte : flipped)
        if (ClassOf(byte) == ByteClass::Letter)
            byte ^= 0x20;
    return flipped;
}

// The tokens of the text (runs of letters, runs of digits, single other bytes), one blank apart.
std::string Spaced(std::string_view text) {
    std::string spaced;
    ByteClass previous = ByteClass::Blank;
    for (char byte : text) {
        const ByteClass current = ClassOf(byte);
        if (current != ByteClass::Blank && previous != ByteClass::Blank &&
            (current != previous || current == ByteClass::Other))
            spaced += ' ';
        if (current == ByteClass::Blank) {
            if (previous != ByteClass::Blank)
                spaced += ' ';
        } else {
            spaced += byte;
        }
        previous = current;
    }
    return spaced;
}

void CheckAccepted(const CalendarTime& time) {
    Require(time.IsValid());
    const Duration instant = time.ToMicroseconds();
    Require(SameTime(CalendarTime::FromMicroseconds(instant, time.zone), time));

    // The zone's hours need two digits in the date text.
    const std::int64_t zoneMagnitude =
        time.zone.seconds < 0 ? -std::int64_t{time.zone.seconds} : time.zone.seconds;
    if (zoneMagnitude < 100 * 3600) {
        const CalendarTimeText text = time.Format();
        const CalendarTime again = ParseCalendarTime(text.Text());
        Require(SameTime(again, time) && again.ToMicroseconds() == instant);
    }

    // The same instant in UTC, when its year still has four digits.
    const CalendarTime utc = CalendarTime::FromMicroseconds(instant, ZoneOffset{});
    Require(utc.ToMicroseconds() == instant);
    if (utc.date.year <= 9999)
        Require(ParseCalendarTime(utc.Format().Text()).ToMicroseconds() == instant);
}

// `value` in decimal, zero-padded to `width` digits.
std::string Digits(int value, int width) {
    std::string digits = std::to_string(value);
    return std::string(
               static_cast<std::size_t>(std::max(0, width - static_cast<int>(digits.size()))),
               '0') +
           digits;
}

// A date written in the grammar's own form from fields taken from the input, and the outcome
// those fields must give, worked out with the standard calendar: a date that does not exist, a
// time of day out of range, a wrong weekday, an instant before year 0 or a missing zone fail in
// that order; otherwise the fields come back and name the instant the calendar names.
void CheckWrittenFields(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono;
    if (size < 12)
        return;
    static constexpr const char* kWeekDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static constexpr std::string_view kMilitaryZones = "abcdefghiklmnopqrstuvwxyz"; // no "j"
    struct NamedZone {
        const char* name;
        int seconds;
    };
    static constexpr NamedZone kZones[] = {
        {"GMT", 0},      {"UT", 0},       {"EDT", -14400}, {"EST", -18000}, {"CDT", -18000},
        {"CST", -21600}, {"MDT", -21600}, {"MST", -25200}, {"PDT", -25200}, {"PST", -28800}};

    const int day = data[0] % 32;
    const int month = data[1] % 12 + 1;
    const int yearDigits = data[4] % 3 + 2; // two digits are a year of the 1900s
    const int yearText = (data[2] << 8 | data[3]) % (yearDigits == 2   ? 100
                                                     : yearDigits == 3 ? 1000
                                                                       : 10000);
    const int year = yearDigits == 2 ? 1900 + yearText : yearText;
    const int hour = data[5] % 25;
    const int minute = data[6] % 61;
    const bool withSeconds = data[8] & 1;
    const int second = withSeconds ? data[7] % 61 : 0;
    const bool withWeekDay = data[8] & 2;
    const int zoneKind = data[8] >> 2 & 3; // none or military, named, "+", "-"
    const year_month_day date{std::chrono::year(year),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    const unsigned weekDay = date.ok() ? weekday(sys_days(date)).c_encoding() : 0;
    const unsigned writtenWeekDay = data[9] & 1 ? weekDay : data[9] % 7u;

    std::string text;
    if (withWeekDay)
        text += std::string(kWeekDays[writtenWeekDay]) + ", ";
    text += Digits(day, data[9] & 2 ? 2 : 1) + " " + kMonths[month - 1] + " " +
            Digits(yearText, yearDigits) + " " + Digits(hour, 2) + ":" + Digits(minute, 2);
    if (withSeconds)
        text += ":" + Digits(second, 2);
    int zone = 0;
    if (zoneKind == 0 && data[9] & 4) {
        text += std::string(" ") + kMilitaryZones[data[10] % kMilitaryZones.size()];
    } else if (zoneKind == 1) {
        const NamedZone& named = kZones[data[10] % std::size(kZones)];
        zone = named.seconds;
        text += std::string(" ") + named.name;
    } else if (zoneKind >= 2) {
        const int hhmm = (data[10] << 8 | data[11]) % 10000; // minutes above 59 are taken too
        zone = (hhmm / 100 * 3600 + hhmm % 100 * 60) * (zoneKind == 2 ? 1 : -1);
        text += (zoneKind == 2 ? " +" : " -") + Digits(hhmm, 4);
    }

    // The UTC instant, for a date that exists.
    const sys_seconds utc =
        date.ok() ? sys_days(date) + hours(hour) + minutes(minute) + seconds(second - zone)
                  : sys_seconds{};
    std::string expected;
    if (!date.ok())
        expected = typeid(NoSuchDate).name();
    else if (hour > 23 || minute > 59 || second > 59)
        expected = typeid(NoSuchTimeOfDay).name();
    else if (withWeekDay && writtenWeekDay != weekDay)
        expected = typeid(WrongDayOfWeek).name();
    else if (zoneKind != 0 && utc < sys_days(std::chrono::year(0) / 1 / 1))
        expected = typeid(NoSuchDate).name();
    else if (zoneKind == 0)
        expected = typeid(NoTimeZone).name();

    const Outcome outcome = Parse(text);
    Require(outcome.error == expected);
    if (!expected.empty())
        return;
    const CalendarTime& time = outcome.time;
    Require(time.date.day == day && time.date.month == month && time.date.year == year);
    Require(time.time.hour == hour && time.time.minute == minute && time.time.second == second);
    Require(time.zone.seconds == zone && time.zone.microseconds == std::int64_t{zone} * 1'000'000);
    Require(time.ToMicroseconds() == duration_cast<microseconds>(utc.time_since_epoch()).count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Outcome outcome = Parse(text);
    Require(Parse(OtherCase(text)) == outcome);
    Require(Parse(Spaced(text)) == outcome);
    CheckParseTimeText(text, outcome);
    if (outcome.error.empty())
        CheckAccepted(outcome.time);
    CheckWrittenFields(data, size);
    return 0;
}
