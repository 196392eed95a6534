#include "foundation/ExceptionPL.h"

#include "foundation/AnsiCodePageStandIn.h"

ExceptionPL::ExceptionPL(const char* ansiMessage)
    : message_(ansi_stand_in::AnsiToU8(ansiMessage)) {}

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
