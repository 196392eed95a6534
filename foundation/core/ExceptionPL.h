// An exception whose message is built by its class from a message template and its values.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/DebuggableException.h"

#include <string>
#include <utility>

class ExceptionPL : public DebuggableException {
public:
    // A copy of UTF-8 text.
    explicit ExceptionPL(TextRange message) : message_(message) {}
    // Adopts a message built by a template.
    explicit ExceptionPL(AutoUString<UTF8>&& message) noexcept : message_(std::move(message)) {}
    // A NUL-terminated C string in the ANSI code page; a null pointer gives an empty message.
    explicit ExceptionPL(const char* ansiMessage);
    ExceptionPL(const ExceptionPL& other) : DebuggableException(other), message_(other.message_) {}
    ExceptionPL& operator=(const ExceptionPL& other);

    // The message, or the type name when the message is empty.
    TextRange MessageText() const noexcept override;
    // The message in the ANSI code page, made on first use; the type name if that fails.
    const char* what() const noexcept override;

private:
    AutoUString<UTF8> message_;
    mutable std::string what_;
};
