#include "foundation/time/TimeParser.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// What parsing `text` gives: the time written back, or the name of the exception.
template <typename Parse>
std::string Outcome(const std::string& text, Parse parse) {
    try {
        return parse(text);
    } catch (const ParsingFailure&) {
        return "ParsingFailure";
    } catch (const StackFull&) {
        return "StackFull";
    } catch (const NoSuchDate&) {
        return "NoSuchDate";
    } catch (const NoSuchTimeOfDay&) {
        return "NoSuchTimeOfDay";
    } catch (const WrongDayOfWeek&) {
        return "WrongDayOfWeek";
    } catch (const NoTimeZone&) {
        return "NoTimeZone";
    }
}

std::string ParseToText(const std::string& text) {
    return std::string(ParseCalendarTime(text).Format().View());
}

TEST(ParseCalendarTime, AcceptsTheMailHeaderForms) {
    struct Case {
        const char* text;
        const char* parsed;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 +0000"},
        {"6 Nov 94 08:49 -0130", "Sun, 06 Nov 1994 08:49:00 -0130"},
        {"06 Nov 05 08:49 +0000", "Mon, 06 Nov 1905 08:49:00 +0000"},
        {"06 Nov 105 08:49 +0000", "Fri, 06 Nov 0105 08:49:00 +0000"},
        {"Thu, 01 Jan 1970 00:00:00 +0000", "Thu, 01 Jan 1970 00:00:00 +0000"},
        {"Fri, 11 Dec 2026 14:05:09 +0100", "Fri, 11 Dec 2026 14:05:09 +0100"},
        {"sUN, 06 nOv 1994 08:49:37 gmt", "Sun, 06 Nov 1994 08:49:37 +0000"},
        {"06Nov1994 08:49:37GMT", "Sun, 06 Nov 1994 08:49:37 +0000"},
        {"\t06 Nov 1994\r\n08:49:37   EST ", "Sun, 06 Nov 1994 08:49:37 -0500"},
        {"06 Nov 1994 08:49:37 UT", "Sun, 06 Nov 1994 08:49:37 +0000"},
        {"06 Nov 1994 08:49:37 EDT", "Sun, 06 Nov 1994 08:49:37 -0400"},
        {"06 Nov 1994 08:49:37 CDT", "Sun, 06 Nov 1994 08:49:37 -0500"},
        {"06 Nov 1994 08:49:37 CST", "Sun, 06 Nov 1994 08:49:37 -0600"},
        {"06 Nov 1994 08:49:37 MDT", "Sun, 06 Nov 1994 08:49:37 -0600"},
        {"06 Nov 1994 08:49:37 MST", "Sun, 06 Nov 1994 08:49:37 -0700"},
        {"06 Nov 1994 08:49:37 PDT", "Sun, 06 Nov 1994 08:49:37 -0700"},
        {"06 Nov 1994 08:49:37 PST", "Sun, 06 Nov 1994 08:49:37 -0800"},
        {"29 Feb 2000 23:59:59 +1400", "Tue, 29 Feb 2000 23:59:59 +1400"},
        {"01 Jan 2001 00:00 -0000", "Mon, 01 Jan 2001 00:00:00 +0000"},
        {"Sat,01 Jan 2000 00:00+0530", "Sat, 01 Jan 2000 00:00:00 +0530"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(c.text, ParseToText), c.parsed) << c.text;
}

TEST(ParseCalendarTime, NamesEveryMonthAndWeekday) {
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int month = 1; month <= 12; ++month) {
        const CalendarTime t =
            ParseCalendarTime("01 " + std::string(months[month - 1]) + " 2021 10:00 GMT");
        EXPECT_EQ(t.date, (CalendarDate{1, month, 2021}));
    }
    for (int day = 0; day < 7; ++day) // 3 to 9 Jan 2021 run from Sun to Sat
        EXPECT_NO_THROW(ParseCalendarTime(std::string(days[day]) + ", 0" + std::to_string(3 + day) +
                                          " Jan 2021 10:00 GMT"))
            << days[day];
}

TEST(ParseCalendarTime, RejectsTextsOutsideTheGrammarAndInvalidTimes) {
    struct Case {
        const char* text;
        const char* outcome;
    } cases[] = {
        {"", "ParsingFailure"},
        {"   ", "ParsingFailure"},
        {"Sun 06 Nov 1994 08:49:37 GMT", "ParsingFailure"},     // no "," after the weekday
        {"Sunday, 06 Nov 1994 08:49:37 GMT", "ParsingFailure"}, // four letters or more
        {"06 November 1994 08:49:37 GMT", "ParsingFailure"},
        {"06 Nov 1994 8:49:37 GMT", "ParsingFailure"},     // one-digit hour
        {"06 Nov 1994 08:49:37 +01000", "ParsingFailure"}, // five-digit zone
        {"06 Nov 1994 08:49:37 +99999999999999999999", "ParsingFailure"},
        {"06 Nov 1994 08:49:37 GMT 1", "ParsingFailure"}, // anything after the zone
        {"06 Nov 1994 08:49:37 GMT GMT", "ParsingFailure"},
        {"06 Nov 1994 08:49:37 +0100 x", "ParsingFailure"},
        {"06 Nov 1994 08:49:37 XYZ", "ParsingFailure"}, // not a reserved word
        {"06 Nov 1994 08:49:37 j", "ParsingFailure"},   // no military "j"
        {"06 Nov 1994 08.49.37 GMT", "ParsingFailure"}, // other punctuation
        {"06 Nov 19940 08:49 GMT", "ParsingFailure"},
        {"06 Nov 08:49 GMT", "ParsingFailure"},
        {"06 Nov 1994", "ParsingFailure"},
        {"06 Nov 1994 08", "ParsingFailure"},
        {"06 Nov 1994 08:49:", "ParsingFailure"},
        {"08:49:37 06 Nov 1994 GMT", "ParsingFailure"},
        {"Sun, Mon, 06 Nov 1994 08:49 GMT", "ParsingFailure"},
        {"06 Nov 1994 08:49:37 \xC3\xA9", "ParsingFailure"},
        {"1 2 3 4 5 6 7", "StackFull"},
        {"31 Apr 2001 00:00:00 GMT", "NoSuchDate"},
        {"29 Feb 1900 00:00:00 GMT", "NoSuchDate"},
        {"0 Jan 2001 00:00:00 GMT", "NoSuchDate"},
        {"01 Jan 2001 24:00:00 GMT", "NoSuchTimeOfDay"},
        {"01 Jan 2001 23:60 GMT", "NoSuchTimeOfDay"},
        {"01 Jan 2001 23:59:60 GMT", "NoSuchTimeOfDay"},
        {"Mon, 06 Nov 1994 08:49:37 GMT", "WrongDayOfWeek"},
        {"Mon, 31 Apr 2001 24:00:00 GMT", "NoSuchDate"}, // date before time before weekday
        {"Mon, 06 Nov 1994 24:00:00 GMT", "NoSuchTimeOfDay"},
        {"Mon, 06 Nov 1994 08:49:37", "WrongDayOfWeek"}, // before the missing zone
        {"06 Nov 1994 08:49:37", "NoTimeZone"},
        {"06 Nov 1994 08:49:37 z", "NoTimeZone"},
        {"06 Nov 1994 08:49 A", "NoTimeZone"},
        // A UTC instant before year 0 is no date of the calendar, whatever its zone says.
        {"01 Jan 0000 00:30 +0100", "NoSuchDate"},
        {"01 Jan 0000 00:00:00 +0000", "Sat, 01 Jan 0000 00:00:00 +0000"},
        {"01 Jan 0000 00:30 -0100", "Sat, 01 Jan 0000 00:30:00 -0100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(c.text, ParseToText), c.outcome) << c.text;
}

TEST(ParseTimeText, AcceptsMilitaryLettersAndMissingZones) {
    for (const char* text :
         {"06 Nov 1994 08:49:37", "06 Nov 1994 08:49:37 Z", "06 Nov 1994 08:49 m"}) {
        TimeAutomaton automaton;
        ASSERT_NO_THROW(ParseTimeText(text, automaton)) << text;
        EXPECT_FALSE(automaton.zoneSet) << text;
        EXPECT_EQ(automaton.date, (CalendarDate{6, 11, 1994})) << text;
        EXPECT_EQ(automaton.time.hour, 8) << text;
    }
}

TEST(ParseTimeText, NumericZonesAreHoursAndMinutes) {
    struct Case {
        const char* zone;
        std::int32_t seconds;
    } cases[] = {{"+0000", 0},      {"-0130", -5400},  {"+0545", 20700},
                 {"-1200", -43200}, {"+9999", 362340}, {"-0059", -3540}};
    for (const auto& c : cases) {
        TimeAutomaton automaton;
        ParseTimeText(std::string("06 Nov 1994 08:49 ") + c.zone, automaton);
        EXPECT_TRUE(automaton.zoneSet) << c.zone;
        EXPECT_EQ(automaton.zone, ZoneOffset::FromSeconds(c.seconds)) << c.zone;
    }
}

TEST(ParseTimeText, ReusedAutomatonStartsClean) {
    TimeAutomaton automaton;
    ParseTimeText("Sun, 06 Nov 1994 08:49:37 +0100", automaton);
    EXPECT_TRUE(automaton.zoneSet);
    EXPECT_EQ(automaton.zone, ZoneOffset::FromSeconds(3600));
    ParseTimeText("07 Nov 1994 08:49:37", automaton);
    EXPECT_FALSE(automaton.zoneSet);
    EXPECT_TRUE(automaton.weekDayMatches);
}

TEST(ParseCalendarTime, ReadsBackWhatFormatWrites) {
    std::mt19937_64 random(1994);
    for (int i = 0; i < 3000; ++i) {
        // Years 1000 to 9999, zones of whole minutes up to 14 hours either way.
        const Duration instant =
            (-30'610'224'000 + static_cast<Duration>(random() % 283'968'000'000ULL)) * 1'000'000;
        const auto zone =
            ZoneOffset::FromSeconds(60 * (static_cast<std::int32_t>(random() % 1681) - 840));
        const CalendarTime written = CalendarTime::FromMicroseconds(instant, zone);
        const std::string text(written.Format().View());
        const CalendarTime read = ParseCalendarTime(text);
        ASSERT_EQ(read.date, written.date) << text;
        ASSERT_EQ(read.time, written.time) << text;
        ASSERT_EQ(read.zone, written.zone) << text;
        ASSERT_EQ(read.ToMicroseconds(), instant) << text;
    }
}

} // namespace
