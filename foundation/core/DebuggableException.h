// The root of every error class of the system. A class without a text of its own reports its
// type name, "class " and the qualified name, through both `what` and `MessageText`.
// Holds DebuggableException, ExceptionDebuggingInfo, NonDumpableException and
// NonDumpableDebuggableException.
#pragma once

#include "foundation/core/TextRange.h"

#include <exception>
#include <string>
#include <typeinfo>

namespace WindowsPlatform {
// Marks the system's exceptions for debuggers and crash reports; holds nothing.
class ExceptionDebuggingInfo {};
} // namespace WindowsPlatform

class DebuggableException : public std::exception, public WindowsPlatform::ExceptionDebuggingInfo {
public:
    // A NUL-terminated text in the ANSI code page.
    const char* what() const noexcept override;
    // The message in UTF-8.
    virtual TextRange MessageText() const noexcept;

protected:
    // `MessageText` in the ANSI code page, made into `cache` on first use; the type name if that
    // fails. For subclasses with a message of their own.
    const char* CachedAnsiWhat(std::string& cache) const noexcept;
};

// The type name of `type` ("class Windows::Error"), made once per type and kept for the
// process's life, so the range and its NUL-terminated begin stay valid.
TextRange TypeNameText(const std::type_info& type) noexcept;

// A condition rather than a fault: the crash-dump filter writes no dump for such a class.
class NonDumpableException {
public:
    virtual ~NonDumpableException() = default;
};

class NonDumpableDebuggableException : public DebuggableException, public NonDumpableException {};
