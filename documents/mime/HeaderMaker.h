// Unfolds a MIME header block, fed line by line, into fields: each name is lower-cased and cut
// at 48 bytes, each value streamed to the receiver that the target gives for the name. A
// continuation line (one that starts with a blank) adds one space and its text after the blanks;
// a line without a colon is dropped with its continuation lines. Nothing but the name of the field
// being read is held.
#pragma once

#include "documents/mime/MessageReceiver.h"
#include "foundation/streams/DataReceiver.h"
#include "foundation/streams/LineReceiver.h"

#include <cstddef>
#include <cstdint>

class HeaderMaker : public LineReceiver {
public:
    static constexpr std::size_t NameCapacity = 48;

    HeaderMaker() noexcept = default;
    // The target is set before Start.
    void SetTarget(MessageReceiver& target) noexcept { target_ = &target; }

    void Start(std::uint64_t offset) override;
    void LineText(TextRange text) override;
    void LineEnd(StreamOffsets lineEnd, TextRange bytes) override;
    void End(std::uint64_t offset) override;

private:
    enum class State : std::uint8_t { LineStart, Name, SkipBlanks, Value };

    const char* BeginLine(const char* position);
    const char* ReadName(const char* position, const char* end);

    MessageReceiver* target_ = nullptr;
    State state_ = State::LineStart;
    std::size_t nameLength_ = 0;
    char name_[NameCapacity] = {};
    DataReceiver* value_ = nullptr;
    StreamOffsets lastLineEnd_;
    bool fieldOpen_ = false;
};
