// Reads dates in the style of Internet mail headers ("Sun, 06 Nov 1994 08:49:37 GMT",
// "06 Nov 94 08:49 -0500"), including every text that CalendarTime::Format writes. A lexer cuts
// the bytes into words, numerals and characters; a table-driven shift-reduce parser runs the
// grammar; its reductions drive a TimeRPNSemantics that builds the result on a value stack.
// Holds ParseCalendarTime, the semantics interface TimeRPNSemantics, the TimeAutomaton that
// implements it, and the parse errors (ParsingFailure, StackFull, InvalidTime, NoSuchDate,
// NoSuchTimeOfDay, WrongDayOfWeek, NoTimeZone).
#pragma once

#include "foundation/core/DebuggableException.h"
#include "foundation/core/TextRange.h"
#include "foundation/time/CalendarTime.h"

#include <cstdint>

// The text does not fit the grammar.
class ParsingFailure : public DebuggableException {};
// More than six values are pending (malformed text only).
class StackFull : public DebuggableException {};
// The text parsed but does not name a valid time.
class InvalidTime : public DebuggableException {};
class NoSuchDate : public InvalidTime {};
class NoSuchTimeOfDay : public InvalidTime {};
class WrongDayOfWeek : public InvalidTime {};
class NoTimeZone : public InvalidTime {};

// The grammar's semantic operations, called in reverse Polish order as productions reduce.
class TimeRPNSemantics {
public:
    virtual ~TimeRPNSemantics() = default;
    virtual void Reset() {}
    virtual void Push(std::int32_t value) = 0;
    virtual void AddCentury() = 0;
    virtual void MakeDate() = 0;
    virtual void CheckDayOfWeek() = 0;
    virtual void MakeTimeHMS() = 0;
    virtual void MakeTimeHM() = 0;
    virtual void NamedZone() = 0;
    virtual void PlusZone() = 0;
    virtual void MinusZone() = 0;
};

class TimeAutomaton : public TimeRPNSemantics {
public:
    static constexpr int StackCapacity = 6;

    void Reset() override;
    void Push(std::int32_t value) override;
    void AddCentury() override;
    void MakeDate() override;
    void CheckDayOfWeek() override;
    void MakeTimeHMS() override;
    void MakeTimeHM() override;
    void NamedZone() override;
    void PlusZone() override;
    void MinusZone() override;

    CalendarDate date{0, 0, 0};
    TimeOfDay time{};
    ZoneOffset zone{};
    bool zoneSet = false;
    bool weekDayMatches = true;

private:
    std::int32_t Pop() noexcept;
    void SetZone(std::int32_t seconds) noexcept;

    std::int32_t values_[StackCapacity] = {};
    int depth_ = 0;
};

// Parses the whole text into `automaton`; then checks the date, the time of day and the weekday,
// and that a zoned time's UTC instant is not before year 0 (NoSuchDate).
// Throws ParsingFailure, StackFull, NoSuchDate, NoSuchTimeOfDay or WrongDayOfWeek.
void ParseTimeText(TextRange text, TimeAutomaton& automaton);

// As ParseTimeText, and a text without a numeric or named zone throws NoTimeZone.
CalendarTime ParseCalendarTime(TextRange text);
