// A push parser of JSON text: UTF-8 arrives in pieces of any size and leaves as JSONReceiver
// events. It resumes at every byte, so a token split between pieces gives the same events as the
// whole text; only the number text (at most 128 bytes) and the nesting (one state per open
// level) are kept between pieces.
//
// Strict JSON with two differences: an exponent is recognised only after a fraction (1e5 is not
// a number, 1.0e5 is), and raw control bytes are taken into strings unchecked. A UTF-8 byte order
// mark in front is dropped.
#pragma once

#include "documents/json/JSONReceiver.h"
#include "foundation/streams/UTextReceiver.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class JSONParser : public UTextReceiver<UTF8> {
public:
    // The longest number text; one byte more throws DataOverflow.
    static constexpr std::size_t NumberCapacity = 128;

    JSONParser() = default;
    explicit JSONParser(JSONReceiver& target) noexcept : target_(&target) {}
    void SetTarget(JSONReceiver& target) noexcept { target_ = &target; }

    void Start() override;
    // Throws InvalidJSON at the byte where the text stops being JSON, DataOverflow for a number
    // text that is too long, and whatever the target throws.
    void Receive(TextRange text) override;
    // Throws InvalidJSON when the text is empty, blank or cut short.
    void End() override;

private:
    enum class State : std::uint8_t {
        TextStart,
        Separator,
        Value,
        LiteralTrue,
        LiteralFalse,
        LiteralNull,
        ArrayFirst,
        ArrayNext,
        ObjectFirst,
        ObjectNext,
        KeyQuote,
        Colon,
        StringChars,
        Escape,
        UnicodeHex,
        SurrogateLink,
        NumberSign,
        NumberIntStart,
        NumberDigit,
        NumberDigits,
        NumberFraction,
        NumberExponent,
        NumberExponentSign,
    };
    enum class NumberKind : std::uint8_t { Integer, Fraction, Exponent };

    void Parse(const char* position, const char* end);
    const char* Literal(const char* position, const char* end, const char* word);
    const char* StringCharacters(const char* position, const char* end);
    const char* UnicodeDigits(const char* position, const char* end);
    void FinishUnit();
    void ResumeContinuation();
    void AppendToNumber(char byte);
    void FinishNumber();

    JSONReceiver* target_ = nullptr;
    State state_ = State::TextStart;
    // States to resume after the current token, last in first out.
    std::vector<State> continuations_;
    bool inKey_ = false;
    NumberKind numberKind_ = NumberKind::Integer;
    // The UTF-16 units of a \u escape (a surrogate pair takes both), the one being read and the
    // count of its hex digits read.
    std::uint8_t unitIndex_ = 0;
    std::uint8_t hexDigits_ = 0;
    char16_t units_[2] = {};
    // Bytes of "true", "false", "null" or of the backslash and 'u' of a surrogate's second half
    // matched so far.
    std::uint8_t matched_ = 0;
    std::uint8_t startCount_ = 0;
    // The first bytes of the text, held until it is known whether they are a byte order mark.
    char start_[3] = {};
    std::size_t numberLength_ = 0;
    char number_[NumberCapacity] = {};
};
