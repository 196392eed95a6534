#include "documents/mime/HeaderMaker.h"

#include "foundation/core/AsciiCase.h"
#include "foundation/streams/IgnoreDataReceiver.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsBlank(char byte) noexcept {
    return byte == ' ' || byte == '\t';
}

} // namespace

void HeaderMaker::Start(std::uint64_t offset) {
    nameLength_ = 0;
    value_ = &IgnoreDataReceiver::Instance();
    lastLineEnd_ = {offset, offset};
    fieldOpen_ = false;
    state_ = State::LineStart;
}

void HeaderMaker::LineText(TextRange text) {
    const char* position = text.begin;
    const char* end = text.end;
    while (position < end) {
        switch (state_) {
        case State::LineStart:
            position = BeginLine(position);
            break;
        case State::Name:
            position = ReadName(position, end);
            break;
        case State::SkipBlanks:
            while (position < end && IsBlank(*position))
                ++position;
            if (position < end)
                state_ = State::Value;
            break;
        case State::Value:
            value_->Receive(TextRange(position, end));
            position = end;
            break;
        }
    }
}

const char* HeaderMaker::BeginLine(const char* position) {
    if (IsBlank(*position)) {
        // A folded line: its line break counts as one space, its leading blanks as nothing.
        value_->Receive(" ");
        state_ = State::SkipBlanks;
        return position;
    }
    value_->End();
    value_ = &IgnoreDataReceiver::Instance();
    nameLength_ = 0;
    state_ = State::Name;
    if (fieldOpen_) {
        fieldOpen_ = false;
        target_->FieldEnd(lastLineEnd_.begin);
    }
    return position;
}

const char* HeaderMaker::ReadName(const char* position, const char* end) {
    const auto* colon = static_cast<const char*>(
        std::memchr(position, ':', static_cast<std::size_t>(end - position)));
    const char* nameEnd = colon ? colon : end;
    // Bytes beyond the buffer are dropped: a long name is cut, not refused.
    const std::size_t taken =
        std::min(static_cast<std::size_t>(nameEnd - position), NameCapacity - nameLength_);
    for (std::size_t i = 0; i < taken; ++i)
        name_[nameLength_ + i] = LowerAsciiByte(position[i]);
    nameLength_ += taken;
    if (colon == nullptr)
        return end;
    if (nameLength_ != 0) {
        value_ = &target_->Header(lastLineEnd_.end, TextRange(name_, name_ + nameLength_));
        fieldOpen_ = true;
        value_->Start();
    }
    state_ = State::SkipBlanks;
    return colon + 1;
}

void HeaderMaker::LineEnd(StreamOffsets lineEnd, TextRange) {
    lastLineEnd_ = lineEnd;
    state_ = State::LineStart;
}

void HeaderMaker::End(std::uint64_t offset) {
    DataReceiver* value = value_;
    value_ = &IgnoreDataReceiver::Instance();
    value->End();
    if (fieldOpen_) {
        fieldOpen_ = false;
        // A field ends before its last line break, also when the data ends right after it.
        target_->FieldEnd(offset == lastLineEnd_.end ? lastLineEnd_.begin : offset);
    }
}
