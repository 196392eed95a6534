#include "foundation/core/ExceptionPL.h"

#include "foundation/core/Transcoding.h"

ExceptionPL::ExceptionPL(const char* ansiMessage) : message_(AnsiToU8(TextRange(ansiMessage))) {}

ExceptionPL& ExceptionPL::operator=(const ExceptionPL& other) {
    message_ = other.message_;
    what_.clear();
    return *this;
}

TextRange ExceptionPL::MessageText() const noexcept {
    return message_.IsEmpty() ? TypeNameText(typeid(*this)) : message_.Text();
}

const char* ExceptionPL::what() const noexcept {
    return CachedAnsiWhat(what_);
}
