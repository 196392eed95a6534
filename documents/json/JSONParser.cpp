#include "documents/json/JSONParser.h"

#include "documents/json/DecimalToDouble.h"
#include "documents/json/JSONErrors.h"
#include "foundation/encoders/CharacterSet.h"
#include "foundation/encoders/HexDigits.h"
#include "foundation/encoders/Numerals.h"
#include "foundation/streams/DataStreamErrors.h"

#include <cstring>

namespace {

constexpr char ByteOrderMark[3] = {'\xEF', '\xBB', '\xBF'};
constexpr char SurrogateLinkText[] = "\\u";

bool IsWhiteSpace(char byte) noexcept {
    return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t';
}

bool IsDigit(char byte) noexcept {
    return byte >= '0' && byte <= '9';
}

bool IsHighSurrogate(char16_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The UTF-8 form of a code point that is not a surrogate; returns the byte count.
std::size_t EncodeUTF8(char32_t codePoint, char* out) noexcept {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// The byte that a one-letter escape stands for, or 0 when the letter is no escape.
char EscapedByte(char letter) noexcept {
    switch (letter) {
    case '"':
        return '"';
    case '/':
        return '/';
    case '\\':
        return '\\';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return 0;
    }
}

// Eight bytes at a time: a byte of the word equals `byte` when the same byte of (word ^ pattern)
// is zero, which the classic has-zero-byte test finds.
bool HasByte(std::uint64_t word, std::uint64_t pattern) noexcept {
    const std::uint64_t x = word ^ pattern;
    return ((x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL) != 0;
}

// The first quotation mark or backslash in [position, end), or end.
const char* FindQuoteOrBackslash(const char* position, const char* end) noexcept {
    constexpr std::uint64_t quotes = 0x2222222222222222ULL;
    constexpr std::uint64_t backslashes = 0x5C5C5C5C5C5C5C5CULL;
    while (end - position >= 8) {
        std::uint64_t word;
        std::memcpy(&word, position, sizeof word);
        if (HasByte(word, quotes) || HasByte(word, backslashes))
            break;
        position += 8;
    }
    while (position < end && *position != '"' && *position != '\\')
        ++position;
    return position;
}

} // namespace

void JSONParser::Start() {
    continuations_.clear();
    continuations_.push_back(State::Value);
    startCount_ = 0;
    target_->Start();
    state_ = State::TextStart;
}

void JSONParser::Receive(TextRange text) {
    const char* position = text.begin;
    const char* end = text.end;
    if (state_ == State::TextStart) {
        while (startCount_ < sizeof start_ && position < end)
            start_[startCount_++] = *position++;
        if (startCount_ < sizeof start_)
            return;
        state_ = State::Separator;
        if (std::memcmp(start_, ByteOrderMark, sizeof start_) != 0)
            Parse(start_, start_ + sizeof start_);
    }
    Parse(position, end);
}

void JSONParser::End() {
    if (state_ == State::TextStart) {
        state_ = State::Separator;
        Parse(start_, start_ + startCount_);
    }
    if (!continuations_.empty())
        throw InvalidJSON();
    switch (state_) {
    case State::NumberDigits:
    case State::NumberFraction:
    case State::NumberExponent:
        FinishNumber();
        state_ = State::Separator;
        break;
    case State::Separator:
        break;
    default:
        throw InvalidJSON();
    }
    target_->End();
}

void JSONParser::ResumeContinuation() {
    if (continuations_.empty())
        throw InvalidJSON();
    state_ = continuations_.back();
    continuations_.pop_back();
}

void JSONParser::AppendToNumber(char byte) {
    if (numberLength_ == NumberCapacity)
        throw DataOverflow();
    number_[numberLength_++] = byte;
}

void JSONParser::FinishNumber() {
    const TextRange text(number_, number_ + numberLength_);
    if (numberKind_ != NumberKind::Integer) {
        target_->Float(DecimalToDouble(text));
        return;
    }
    std::int64_t value = 0;
    if (TryParseDecimalInt64(text, value) != NumeralParsed)
        throw InvalidJSON();
    target_->Integer(value);
}

const char* JSONParser::Literal(const char* position, const char* end, const char* word) {
    while (position < end) {
        if (*position != word[matched_])
            throw InvalidJSON();
        ++position;
        if (word[++matched_] == '\0') {
            if (state_ == State::LiteralNull)
                target_->Null();
            else
                target_->Bool(state_ == State::LiteralTrue);
            state_ = State::Separator;
            break;
        }
    }
    return position;
}

const char* JSONParser::StringCharacters(const char* position, const char* end) {
    const char* run = position;
    position = FindQuoteOrBackslash(position, end);
    if (position != run)
        target_->Characters(TextRange(run, position));
    if (position == end)
        return position;
    if (*position == '"') {
        state_ = State::Separator;
        if (!inKey_) {
            target_->EndString();
        } else {
            target_->EndKey();
            // A colon right after the key: the Colon continuation on top is done at once, and
            // the value too when no blank follows.
            if (end - position > 1 && position[1] == ':') {
                continuations_.pop_back();
                position += 2;
                if (position < end && !IsWhiteSpace(*position))
                    ResumeContinuation();
                return position;
            }
        }
    } else {
        state_ = State::Escape;
    }
    return position + 1;
}

const char* JSONParser::UnicodeDigits(const char* position, const char* end) {
    while (position < end) {
        if (!HexDigitCharacters().Contains(*position))
            throw InvalidJSON();
        const unsigned digit = HexDigitValue(*position++);
        units_[unitIndex_] = static_cast<char16_t>(units_[unitIndex_] * 16 + digit);
        if (++hexDigits_ == 4) {
            FinishUnit();
            break;
        }
    }
    return position;
}

void JSONParser::FinishUnit() {
    char32_t codePoint = units_[0];
    if (unitIndex_ == 0) {
        if (IsHighSurrogate(units_[0])) {
            matched_ = 0;
            state_ = State::SurrogateLink;
            return;
        }
        if (IsLowSurrogate(units_[0]))
            throw InvalidJSON();
    } else {
        if (!IsLowSurrogate(units_[1]))
            throw InvalidJSON();
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units_[1] - 0xDC00);
    }
    char bytes[4];
    target_->Characters(TextRange(bytes, bytes + EncodeUTF8(codePoint, bytes)));
    state_ = State::StringChars;
}

void JSONParser::Parse(const char* position, const char* end) {
    while (position < end) {
        const char byte = *position;
        switch (state_) {
        case State::TextStart:
        case State::Separator:
            while (IsWhiteSpace(*position)) {
                if (++position == end)
                    return;
            }
            ResumeContinuation();
            break;
        case State::Value:
            if (byte == '"') {
                ++position;
                target_->BeginString();
                inKey_ = false;
                state_ = State::StringChars;
            } else if (byte == '-' || IsDigit(byte)) {
                numberLength_ = 0;
                numberKind_ = NumberKind::Integer;
                state_ = State::NumberSign;
            } else if (byte == '[') {
                ++position;
                target_->BeginArray();
                continuations_.push_back(State::ArrayFirst);
                state_ = State::Separator;
            } else if (byte == '{') {
                ++position;
                target_->BeginObject();
                continuations_.push_back(State::ObjectFirst);
                state_ = State::Separator;
            } else if (byte == 't' || byte == 'f' || byte == 'n') {
                matched_ = 0;
                state_ = byte == 't'   ? State::LiteralTrue
                         : byte == 'f' ? State::LiteralFalse
                                       : State::LiteralNull;
            } else {
                throw InvalidJSON();
            }
            break;
        case State::LiteralTrue:
            position = Literal(position, end, "true");
            break;
        case State::LiteralFalse:
            position = Literal(position, end, "false");
            break;
        case State::LiteralNull:
            position = Literal(position, end, "null");
            break;
        case State::ArrayFirst:
            if (byte == ']') {
                ++position;
                target_->EndArray();
                state_ = State::Separator;
            } else {
                // The byte is no blank (a separator led here), so the value starts at once.
                continuations_.push_back(State::ArrayNext);
                state_ = State::Value;
            }
            break;
        case State::ArrayNext:
            ++position;
            if (byte == ',') {
                continuations_.push_back(State::ArrayNext);
                // No blank after the comma: the value starts at once.
                if (position < end && !IsWhiteSpace(*position)) {
                    state_ = State::Value;
                    break;
                }
                continuations_.push_back(State::Value);
            } else if (byte == ']') {
                target_->EndArray();
            } else {
                throw InvalidJSON();
            }
            state_ = State::Separator;
            break;
        case State::ObjectFirst:
            if (byte == '}') {
                ++position;
                target_->EndObject();
                state_ = State::Separator;
            } else {
                continuations_.push_back(State::ObjectNext);
                continuations_.push_back(State::Value);
                continuations_.push_back(State::Colon);
                target_->BeginKey();
                inKey_ = true;
                state_ = State::KeyQuote;
            }
            break;
        case State::ObjectNext:
            ++position;
            if (byte == ',') {
                continuations_.push_back(State::ObjectNext);
                continuations_.push_back(State::Value);
                continuations_.push_back(State::Colon);
                target_->BeginKey();
                inKey_ = true;
                // No blank after the comma: the key's quotation mark is taken at once.
                if (position < end && *position == '"') {
                    ++position;
                    state_ = State::StringChars;
                    break;
                }
                continuations_.push_back(State::KeyQuote);
            } else if (byte == '}') {
                target_->EndObject();
            } else {
                throw InvalidJSON();
            }
            state_ = State::Separator;
            break;
        case State::KeyQuote:
            if (byte != '"')
                throw InvalidJSON();
            ++position;
            state_ = State::StringChars;
            break;
        case State::Colon:
            if (byte != ':')
                throw InvalidJSON();
            ++position;
            state_ = State::Separator;
            break;
        case State::StringChars:
            position = StringCharacters(position, end);
            break;
        case State::Escape:
            ++position;
            if (byte == 'u') {
                unitIndex_ = 0;
                units_[0] = 0;
                hexDigits_ = 0;
                state_ = State::UnicodeHex;
            } else if (const char escaped = EscapedByte(byte); escaped != 0) {
                target_->Characters(TextRange(&escaped, &escaped + 1));
                state_ = State::StringChars;
            } else {
                throw InvalidJSON();
            }
            break;
        case State::UnicodeHex:
            position = UnicodeDigits(position, end);
            break;
        case State::SurrogateLink:
            if (byte != SurrogateLinkText[matched_])
                throw InvalidJSON();
            ++position;
            if (++matched_ == 2) {
                unitIndex_ = 1;
                units_[1] = 0;
                hexDigits_ = 0;
                state_ = State::UnicodeHex;
            }
            break;
        case State::NumberSign:
            if (byte == '-') {
                ++position;
                AppendToNumber(byte);
            }
            state_ = State::NumberIntStart;
            break;
        case State::NumberIntStart:
            if (byte == '0') {
                ++position;
                AppendToNumber(byte);
                state_ = State::NumberFraction;
            } else if (IsDigit(byte)) {
                numberKind_ = NumberKind::Integer;
                state_ = State::NumberDigit;
            } else {
                throw InvalidJSON();
            }
            break;
        case State::NumberDigit:
            if (!IsDigit(byte))
                throw InvalidJSON();
            ++position;
            AppendToNumber(byte);
            state_ = State::NumberDigits;
            break;
        case State::NumberDigits:
            while (IsDigit(*position)) {
                AppendToNumber(*position);
                if (++position == end)
                    return;
            }
            if (numberKind_ == NumberKind::Integer) {
                state_ = State::NumberFraction;
            } else if (numberKind_ == NumberKind::Fraction) {
                state_ = State::NumberExponent;
            } else {
                FinishNumber();
                state_ = State::Separator;
            }
            break;
        case State::NumberFraction:
            if (byte == '.') {
                ++position;
                AppendToNumber(byte);
                numberKind_ = NumberKind::Fraction;
                state_ = State::NumberDigit;
            } else {
                FinishNumber();
                state_ = State::Separator;
            }
            break;
        case State::NumberExponent:
            if (byte == 'e' || byte == 'E') {
                ++position;
                AppendToNumber(byte);
                state_ = State::NumberExponentSign;
            } else {
                FinishNumber();
                state_ = State::Separator;
            }
            break;
        case State::NumberExponentSign:
            if (byte == '+' || byte == '-') {
                ++position;
                AppendToNumber(byte);
            } else if (!IsDigit(byte)) {
                throw InvalidJSON();
            }
            numberKind_ = NumberKind::Exponent;
            state_ = State::NumberDigit;
            break;
        }
    }
}
