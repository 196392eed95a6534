// Tokenizes a structured header field value, pushed in pieces of any size, into the calls of a
// StructuredFieldReceiver: blanks between tokens are skipped, specials reported one by one,
// atoms, quoted strings, comments and domain literals streamed to the receiver each asks for.
// A backslash inside quotes, parentheses or brackets takes the next byte as it is, also across
// pieces; comments nest. A byte that can start no token throws InvalidMIMEData; a value that
// ends inside quotes, a comment or a literal does not.
#pragma once

#include "documents/mime/StructuredFieldReceiver.h"
#include "foundation/streams/DataReceiver.h"

#include <cstdint>

class StructuredFieldMaker : public DataReceiver {
public:
    StructuredFieldMaker() noexcept = default;
    explicit StructuredFieldMaker(StructuredFieldReceiver& target) noexcept : target_(&target) {}
    void SetTarget(StructuredFieldReceiver& target) noexcept { target_ = &target; }

    void Start() override;
    void Receive(TextRange bytes) override;
    void End() override;

private:
    enum class State : std::uint8_t { BetweenTokens, Atom, QuotedString, Comment, DomainLiteral };

    const char* BeginToken(const char* position);
    const char* ReadAtom(const char* position, const char* end);
    const char* ReadEnclosed(const char* position, const char* end);
    void EndToken();

    StructuredFieldReceiver* target_ = nullptr;
    const CharacterSet* extraSpecials_ = nullptr;
    DataReceiver* token_ = nullptr;
    State state_ = State::BetweenTokens;
    bool escapePending_ = false;
    std::uint32_t depth_ = 0;
};
