#include "documents/mime/StructuredFieldMaker.h"

#include "documents/mime/InvalidMIMEData.h"
#include "foundation/streams/IgnoreDataReceiver.h"

namespace {

constexpr CharacterSet Specials("),.:;<>@\\]");

// 0x21 to 0xFF but the specials and the bytes that open a quoted string, comment or literal.
constexpr CharacterSet MakeAtomBytes() {
    CharacterSet atoms({}, "\x21-\xFF");
    for (char byte : std::string_view("),.:;<>@\\]\"(["))
        atoms.Remove(static_cast<unsigned char>(byte));
    return atoms;
}
constexpr CharacterSet AtomBytes = MakeAtomBytes();

// Where a run of plain text inside quotes, a comment or a literal stops.
constexpr CharacterSet QuotedStops("\\\"");
constexpr CharacterSet CommentStops("\\()");
constexpr CharacterSet LiteralStops("\\]");

} // namespace

void StructuredFieldMaker::Start() {
    extraSpecials_ = &target_->ExtraSpecials();
    token_ = &IgnoreDataReceiver::Instance();
    state_ = State::BetweenTokens;
    escapePending_ = false;
    depth_ = 0;
    target_->Start();
}

void StructuredFieldMaker::Receive(TextRange bytes) {
    const char* position = bytes.begin;
    const char* end = bytes.end;
    while (position < end) {
        switch (state_) {
        case State::BetweenTokens:
            position = BeginToken(position);
            break;
        case State::Atom:
            position = ReadAtom(position, end);
            break;
        case State::QuotedString:
        case State::Comment:
        case State::DomainLiteral:
            position = ReadEnclosed(position, end);
            break;
        }
    }
}

const char* StructuredFieldMaker::BeginToken(const char* position) {
    const char byte = *position;
    if (byte == ' ' || byte == '\t')
        return position + 1;
    if (Specials.Contains(byte) || extraSpecials_->Contains(byte)) {
        target_->Special(byte);
        return position + 1;
    }
    switch (byte) {
    case '"':
        token_ = &target_->QuotedString();
        state_ = State::QuotedString;
        ++position;
        break;
    case '(':
        token_ = &target_->Comment();
        state_ = State::Comment;
        depth_ = 1;
        ++position;
        break;
    case '[':
        token_ = &target_->DomainLiteral();
        state_ = State::DomainLiteral;
        ++position;
        break;
    default:
        if (!AtomBytes.Contains(byte))
            throw InvalidMIMEData();
        token_ = &target_->Atom();
        state_ = State::Atom;
        break;
    }
    token_->Start();
    return position;
}

const char* StructuredFieldMaker::ReadAtom(const char* position, const char* end) {
    const char* stop = position;
    while (stop < end && AtomBytes.Contains(*stop) && !extraSpecials_->Contains(*stop))
        ++stop;
    if (stop != position)
        token_->Receive(TextRange(position, stop));
    if (stop < end)
        EndToken();
    return stop;
}

const char* StructuredFieldMaker::ReadEnclosed(const char* position, const char* end) {
    if (escapePending_) {
        escapePending_ = false;
        token_->Receive(TextRange(position, position + 1));
        return position + 1;
    }
    const CharacterSet& stops = state_ == State::QuotedString ? QuotedStops
                                : state_ == State::Comment    ? CommentStops
                                                              : LiteralStops;
    const char* stop = position;
    while (stop < end && !stops.Contains(*stop))
        ++stop;
    if (stop != position)
        token_->Receive(TextRange(position, stop));
    if (stop == end)
        return end;
    switch (*stop) {
    case '\\':
        escapePending_ = true;
        return stop + 1;
    case '(':
        ++depth_;
        token_->Receive(TextRange(stop, stop + 1));
        return stop + 1;
    case ')':
        if (--depth_ != 0) {
            token_->Receive(TextRange(stop, stop + 1));
            return stop + 1;
        }
        break;
    default: // the closing quote or bracket
        break;
    }
    EndToken();
    return stop + 1;
}

void StructuredFieldMaker::EndToken() {
    DataReceiver* token = token_;
    token_ = &IgnoreDataReceiver::Instance();
    state_ = State::BetweenTokens;
    token->End();
}

void StructuredFieldMaker::End() {
    EndToken();
    target_->End();
}
