#include "documents/mime/QuotedPrintableLineMaker.h"

#include "foundation/encoders/CharacterSet.h"
#include "foundation/encoders/HexDigits.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsHex(char byte) noexcept {
    return HexDigitCharacters().Contains(byte);
}

bool IsBlank(char byte) noexcept {
    return byte == ' ' || byte == '\t';
}

char HexByte(char high, char low) noexcept {
    return static_cast<char>(HexDigitValue(high) << 4 | HexDigitValue(low));
}

} // namespace

void QuotedPrintableLineMaker::Start(std::uint64_t offset) {
    escapeLength_ = 0;
    blankLength_ = 0;
    target_->Start(offset);
}

void QuotedPrintableLineMaker::LineText(TextRange piece) {
    const char* textEnd = piece.end;
    while (textEnd > piece.begin && IsBlank(textEnd[-1]))
        --textEnd;
    const TextRange trailingBlanks(textEnd, piece.end);
    if (textEnd == piece.begin) {
        HoldBlanks(trailingBlanks);
        return;
    }
    TextRange text(piece.begin, textEnd);
    if (blankLength_ != 0) {
        // What was held stood inside the line, not at its end.
        ReleaseEscape();
        target_->LineText(TextRange(blanks_, blanks_ + blankLength_));
        blankLength_ = 0;
    } else if (escapeLength_ != 0) {
        text = CompleteEscape(text);
    }
    const std::size_t length = text.Length();
    std::size_t held = 0;
    if (length >= 1 && text.end[-1] == '=')
        held = 1;
    else if (length >= 2 && text.end[-2] == '=' && IsHex(text.end[-1]))
        held = 2;
    Decode(TextRange(text.begin, text.end - held));
    if (held != 0) {
        std::memcpy(escape_, text.end - held, held);
        escapeLength_ = held;
    }
    HoldBlanks(trailingBlanks);
}

TextRange QuotedPrintableLineMaker::CompleteEscape(TextRange text) {
    const std::size_t length = text.Length();
    const char* begin = text.begin;
    if (escapeLength_ == 1) {
        if (IsHex(begin[0]) && length == 1) {
            escape_[escapeLength_++] = begin[0];
            return TextRange(text.end, text.end);
        }
        if (IsHex(begin[0]) && IsHex(begin[1])) {
            escapeLength_ = 0;
            const char byte = HexByte(begin[0], begin[1]);
            target_->LineText(TextRange(&byte, &byte + 1));
            return TextRange(begin + 2, text.end);
        }
    } else if (IsHex(begin[0])) {
        escapeLength_ = 0;
        const char byte = HexByte(escape_[1], begin[0]);
        target_->LineText(TextRange(&byte, &byte + 1));
        return TextRange(begin + 1, text.end);
    }
    ReleaseEscape();
    return text;
}

void QuotedPrintableLineMaker::Decode(TextRange text) {
    // Decoded bytes gather here so that a run of escapes goes out in one piece.
    char decoded[64];
    std::size_t decodedLength = 0;
    const auto flush = [&] {
        if (decodedLength != 0)
            target_->LineText(TextRange(decoded, decoded + decodedLength));
        decodedLength = 0;
    };
    const char* position = text.begin;
    const char* end = text.end;
    while (position < end) {
        const auto* equals = static_cast<const char*>(
            std::memchr(position, '=', static_cast<std::size_t>(end - position)));
        const char* plainEnd = equals ? equals : end;
        if (plainEnd != position) {
            flush();
            target_->LineText(TextRange(position, plainEnd));
            position = plainEnd;
        }
        if (equals == nullptr)
            break;
        if (end - equals >= 3 && IsHex(equals[1]) && IsHex(equals[2])) {
            if (decodedLength == sizeof decoded)
                flush();
            decoded[decodedLength++] = HexByte(equals[1], equals[2]);
            position = equals + 3;
        } else {
            flush();
            target_->LineText(TextRange(equals, equals + 1));
            position = equals + 1;
        }
    }
    flush();
}

void QuotedPrintableLineMaker::LineEnd(StreamOffsets lineEnd, TextRange bytes) {
    blankLength_ = 0;
    if (escapeLength_ == 1) {
        escapeLength_ = 0;
        return;
    }
    ReleaseEscape();
    target_->LineEnd(lineEnd, bytes);
}

void QuotedPrintableLineMaker::End(std::uint64_t offset) {
    ReleaseEscape();
    blankLength_ = 0;
    target_->End(offset);
}

void QuotedPrintableLineMaker::ReleaseEscape() {
    if (escapeLength_ != 0)
        target_->LineText(TextRange(escape_, escape_ + escapeLength_));
    escapeLength_ = 0;
}

void QuotedPrintableLineMaker::HoldBlanks(TextRange blanks) noexcept {
    const std::size_t taken = std::min(blanks.Length(), BlankCapacity - blankLength_);
    if (taken == 0)
        return;
    std::memcpy(blanks_ + blankLength_, blanks.begin, taken);
    blankLength_ += taken;
}
