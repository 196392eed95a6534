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
    try {
        if (what_.empty())
            what_ = ansi_stand_in::U8ToAnsiString(MessageText());
        return what_.c_str();
    } catch (...) {
        return TypeNameText(typeid(*this)).begin;
    }
}
