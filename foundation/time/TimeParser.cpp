#include "foundation/time/TimeParser.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Grammar symbols: the token kinds 0 to 11, then the grammar's own symbols.
enum Symbol : int {
    WeekDayName = 0,
    MonthName = 1,
    Numeral1 = 2, // numerals of one to four digits are 2 to 5
    Numeral4 = 5,
    ZoneName = 6,
    MilitaryZone = 7,
    Comma = 8,
    Colon = 9,
    Plus = 10,
    Minus = 11,
    HoursMinutes = 12,
    TimeOfDaySymbol = 13,
    MonthYear = 14,
    Date = 15,
    DateWithWeekDay = 16,
    Whole = 18,
};

struct TimeParsingAction {
    Symbol kind;
    std::int32_t value;
};

struct ReservedWord {
    std::string_view word;
    TimeParsingAction action;
};

// Lower-case words in byte order, for binary search.
constexpr ReservedWord kTimeReservedWords[] = {
    {"a", {MilitaryZone, 3600}},   {"apr", {MonthName, 4}},       {"aug", {MonthName, 8}},
    {"b", {MilitaryZone, 7200}},   {"c", {MilitaryZone, 10800}},  {"cdt", {ZoneName, -18000}},
    {"cst", {ZoneName, -21600}},   {"d", {MilitaryZone, 14400}},  {"dec", {MonthName, 12}},
    {"e", {MilitaryZone, 18000}},  {"edt", {ZoneName, -14400}},   {"est", {ZoneName, -18000}},
    {"f", {MilitaryZone, 21600}},  {"feb", {MonthName, 2}},       {"fri", {WeekDayName, 5}},
    {"g", {MilitaryZone, 25200}},  {"gmt", {ZoneName, 0}},        {"h", {MilitaryZone, 28800}},
    {"i", {MilitaryZone, 32400}},  {"jan", {MonthName, 1}},       {"jul", {MonthName, 7}},
    {"jun", {MonthName, 6}},       {"k", {MilitaryZone, 36000}},  {"l", {MilitaryZone, 39600}},
    {"m", {MilitaryZone, 43200}},  {"mar", {MonthName, 3}},       {"may", {MonthName, 5}},
    {"mdt", {ZoneName, -21600}},   {"mon", {WeekDayName, 1}},     {"mst", {ZoneName, -25200}},
    {"n", {MilitaryZone, -3600}},  {"nov", {MonthName, 11}},      {"o", {MilitaryZone, -7200}},
    {"oct", {MonthName, 10}},      {"p", {MilitaryZone, -10800}}, {"pdt", {ZoneName, -25200}},
    {"pst", {ZoneName, -28800}},   {"q", {MilitaryZone, -14400}}, {"r", {MilitaryZone, -18000}},
    {"s", {MilitaryZone, -21600}}, {"sat", {WeekDayName, 6}},     {"sep", {MonthName, 9}},
    {"sun", {WeekDayName, 0}},     {"t", {MilitaryZone, -25200}}, {"thu", {WeekDayName, 4}},
    {"tue", {WeekDayName, 2}},     {"u", {MilitaryZone, -28800}}, {"ut", {ZoneName, 0}},
    {"v", {MilitaryZone, -32400}}, {"w", {MilitaryZone, -36000}}, {"wed", {WeekDayName, 3}},
    {"x", {MilitaryZone, -39600}}, {"y", {MilitaryZone, -43200}}, {"z", {MilitaryZone, 0}},
};
static_assert(std::size(kTimeReservedWords) == 54);
static_assert(std::ranges::is_sorted(kTimeReservedWords, {}, &ReservedWord::word));

using Operation = void (TimeRPNSemantics::*)();

struct Production {
    Symbol produced;
    std::array<Symbol, 4> symbols;
    int length;
    Operation operation;
};

// Alternatives sharing a beginning stay in this order, so a production that could be continued
// comes before a shorter complete one.
constexpr Production kTimeGrammar[] = {
    {MonthYear, {MonthName, Numeral4}, 2, nullptr},
    {MonthYear, {MonthName, Symbol(4)}, 2, nullptr},
    {MonthYear, {MonthName, Symbol(3)}, 2, &TimeRPNSemantics::AddCentury},
    {Date, {Numeral1, MonthYear}, 2, &TimeRPNSemantics::MakeDate},
    {Date, {Symbol(3), MonthYear}, 2, &TimeRPNSemantics::MakeDate},
    {DateWithWeekDay, {WeekDayName, Comma, Date}, 3, &TimeRPNSemantics::CheckDayOfWeek},
    {DateWithWeekDay, {Date}, 1, nullptr},
    {HoursMinutes, {Symbol(3), Colon, Symbol(3)}, 3, nullptr},
    {TimeOfDaySymbol, {HoursMinutes, Colon, Symbol(3)}, 3, &TimeRPNSemantics::MakeTimeHMS},
    {TimeOfDaySymbol, {HoursMinutes}, 1, &TimeRPNSemantics::MakeTimeHM},
    {Whole, {DateWithWeekDay, TimeOfDaySymbol, Plus, Numeral4}, 4, &TimeRPNSemantics::PlusZone},
    {Whole, {DateWithWeekDay, TimeOfDaySymbol, Minus, Numeral4}, 4, &TimeRPNSemantics::MinusZone},
    {Whole, {DateWithWeekDay, TimeOfDaySymbol, ZoneName}, 3, &TimeRPNSemantics::NamedZone},
    {Whole, {DateWithWeekDay, TimeOfDaySymbol, MilitaryZone}, 3, nullptr},
    {Whole, {DateWithWeekDay, TimeOfDaySymbol}, 2, nullptr},
};
constexpr int kProductionCount = static_cast<int>(std::size(kTimeGrammar));

// A position in the grammar: the first `depth` symbols of production `production` are matched.
struct Position {
    int production;
    int depth;
};

// What a position offers next: a complete production, or a continuation with a symbol.
struct Alternative {
    bool complete = false;
    int production = -1; // -1: none
    bool Exists() const noexcept { return production >= 0; }
    Symbol Next() const noexcept {
        return kTimeGrammar[production].symbols[static_cast<std::size_t>(depth)];
    }
    int depth = 0;
};

bool SharesPrefix(int a, int b, int depth) noexcept {
    return std::equal(kTimeGrammar[a].symbols.begin(), kTimeGrammar[a].symbols.begin() + depth,
                      kTimeGrammar[b].symbols.begin());
}

// The first alternative at `at` that is complete or, when `lookahead` >= 0, continues with it;
// with no lookahead, simply the first alternative.
Alternative Select(Position at, int lookahead) noexcept {
    for (int q = 0; q < kProductionCount; ++q) {
        if (!SharesPrefix(at.production, q, at.depth) || kTimeGrammar[q].length < at.depth)
            continue;
        Alternative alternative{kTimeGrammar[q].length == at.depth, q, at.depth};
        if (lookahead < 0 || alternative.complete || alternative.Next() == lookahead)
            return alternative;
    }
    return {};
}

// The productions that begin with `symbol`, or {-1, 0} when none does.
Position Start(int symbol) noexcept {
    for (int q = 0; q < kProductionCount; ++q)
        if (kTimeGrammar[q].symbols[0] == symbol)
            return {q, 1};
    return {-1, 0};
}

class TimeParser {
public:
    explicit TimeParser(TimeRPNSemantics& semantics) : semantics_(semantics) { semantics_.Reset(); }

    void Token(int kind, bool hasValue, std::int32_t value) {
        Alternative selected;
        while (depth_ > 0) {
            selected = Select(Top(), kind);
            if (!selected.complete)
                break;
            Reduce(selected.production);
            selected = {};
        }
        if (accepted_)
            throw ParsingFailure();
        Position pending =
            selected.Exists() ? Position{selected.production, selected.depth + 1} : Start(kind);
        if (pending.production < 0)
            throw ParsingFailure();
        if (hasValue)
            semantics_.Push(value);
        PushPosition(pending);
        while (depth_ > 0) {
            const Alternative first = Select(Top(), -1);
            if (!first.complete)
                break;
            Reduce(first.production);
        }
    }

    void Finish() {
        while (!accepted_) {
            if (depth_ == 0)
                throw ParsingFailure();
            const Alternative complete = SelectComplete(Top());
            if (!complete.Exists())
                throw ParsingFailure();
            Reduce(complete.production);
        }
    }

private:
    // Positions only pile up behind values or the few separators, so a small stack suffices.
    static constexpr int kCapacity = 100;

    Position Top() const noexcept { return stack_[depth_ - 1]; }

    void PushPosition(Position position) {
        if (depth_ == kCapacity)
            throw ParsingFailure();
        stack_[depth_++] = position;
    }

    static Alternative SelectComplete(Position at) noexcept {
        for (int q = 0; q < kProductionCount; ++q)
            if (SharesPrefix(at.production, q, at.depth) && kTimeGrammar[q].length == at.depth)
                return {true, q, at.depth};
        return {};
    }

    void Reduce(int production) {
        const Production& rule = kTimeGrammar[production];
        if (depth_ < rule.length)
            throw ParsingFailure();
        depth_ -= rule.length;
        if (rule.operation != nullptr)
            (semantics_.*rule.operation)();
        if (rule.produced == Whole) {
            if (depth_ != 0)
                throw ParsingFailure();
            accepted_ = true;
            return;
        }
        Token(rule.produced, false, 0);
    }

    TimeRPNSemantics& semantics_;
    Position stack_[kCapacity];
    int depth_ = 0;
    bool accepted_ = false;
};

bool IsWhiteSpace(char c) noexcept {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
bool IsLetter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Cuts the text into lexemes and hands each to the parser as it ends.
void Lex(TextRange text, TimeParser& parser) {
    const char* p = text.begin;
    const char* const end = text.IsEmpty() ? text.begin : text.end;
    while (p != end) {
        const char c = *p;
        if (IsWhiteSpace(c)) {
            ++p;
        } else if (IsLetter(c)) {
            char word[4];
            std::size_t length = 0;
            for (; p != end && IsLetter(*p); ++p, ++length)
                if (length < sizeof word)
                    word[length] = static_cast<char>(*p | 0x20); // ASCII lower case
            if (length >= sizeof word)
                throw ParsingFailure();
            const std::string_view key(word, length);
            const auto* found =
                std::ranges::lower_bound(kTimeReservedWords, key, {}, &ReservedWord::word);
            if (found == std::end(kTimeReservedWords) || found->word != key)
                throw ParsingFailure();
            parser.Token(found->action.kind, true, found->action.value);
        } else if (IsDigit(c)) {
            std::int32_t value = 0;
            int digits = 0;
            for (; p != end && IsDigit(*p); ++p) {
                if (++digits > 4) // a fifth digit fails the text: neither value nor count overflows
                    throw ParsingFailure();
                value = value * 10 + (*p - '0');
            }
            parser.Token(Numeral1 + digits - 1, true, value);
        } else {
            ++p;
            switch (c) {
            case '+':
                parser.Token(Plus, false, 0);
                break;
            case ',':
                parser.Token(Comma, false, 0);
                break;
            case '-':
                parser.Token(Minus, false, 0);
                break;
            case ':':
                parser.Token(Colon, false, 0);
                break;
            default:
                throw ParsingFailure();
            }
        }
    }
    parser.Finish();
}

} // namespace

void TimeAutomaton::Reset() {
    depth_ = 0;
    zoneSet = false;
    weekDayMatches = true;
}

void TimeAutomaton::Push(std::int32_t value) {
    if (depth_ == StackCapacity)
        throw StackFull();
    values_[depth_++] = value;
}

std::int32_t TimeAutomaton::Pop() noexcept {
    return depth_ > 0 ? values_[--depth_] : 0;
}

void TimeAutomaton::SetZone(std::int32_t seconds) noexcept {
    zone = ZoneOffset::FromSeconds(seconds);
    zoneSet = true;
}

void TimeAutomaton::AddCentury() {
    if (depth_ > 0)
        values_[depth_ - 1] += 1900;
}

void TimeAutomaton::MakeDate() {
    date.year = Pop();
    date.month = Pop();
    date.day = static_cast<std::uint8_t>(Pop());
}

void TimeAutomaton::CheckDayOfWeek() {
    const std::int32_t weekDay = Pop();
    weekDayMatches = date.WeekDay() == static_cast<std::uint32_t>(weekDay);
}

void TimeAutomaton::MakeTimeHMS() {
    time.second = static_cast<std::uint8_t>(Pop());
    time.minute = static_cast<std::uint8_t>(Pop());
    time.hour = static_cast<std::uint8_t>(Pop());
}

void TimeAutomaton::MakeTimeHM() {
    time.second = 0;
    time.minute = static_cast<std::uint8_t>(Pop());
    time.hour = static_cast<std::uint8_t>(Pop());
}

void TimeAutomaton::NamedZone() {
    SetZone(Pop());
}

void TimeAutomaton::PlusZone() {
    const std::int32_t n = Pop();
    SetZone(n % 100 * 60 + n / 100 * 3600);
}

void TimeAutomaton::MinusZone() {
    const std::int32_t n = Pop();
    SetZone(-(n / 100) * 3600 - n % 100 * 60);
}

void ParseTimeText(TextRange text, TimeAutomaton& automaton) {
    TimeParser parser(automaton);
    Lex(text, parser);
    if (!automaton.date.IsValid())
        throw NoSuchDate();
    if (!automaton.time.IsValid())
        throw NoSuchTimeOfDay();
    if (!automaton.weekDayMatches)
        throw WrongDayOfWeek();
    // A zone may move the instant before year 0 ("01 Jan 0000 00:30 +0100"), which the
    // calendar cannot read back.
    if (automaton.zoneSet) {
        try {
            CalendarTime{automaton.date, automaton.time, automaton.zone}.ToMicroseconds();
        } catch (const TimeOutOfRange&) {
            throw NoSuchDate();
        }
    }
}

CalendarTime ParseCalendarTime(TextRange text) {
    TimeAutomaton automaton;
    ParseTimeText(text, automaton);
    if (!automaton.zoneSet)
        throw NoTimeZone();
    CalendarTime result;
    result.date = automaton.date;
    result.time = automaton.time;
    result.zone = automaton.zone;
    return result;
}
