// Holders that carry a caught exception across a call boundary (such as a callback from the
// crypto library) so that it can be rethrown once the call has returned.
// Holds CaughtException, CaughtExceptionOfType, CopiedStdException and ExceptionCannotBeCopied.
#pragma once

#include "foundation/core/DebuggableException.h"
#include "foundation/core/ExceptionPL.h"

#include <exception>
#include <memory>

// A std::exception that is not one of ours, kept as its `what` text.
class CopiedStdException : public ExceptionPL {
public:
    explicit CopiedStdException(const char* ansiWhat) : ExceptionPL(ansiWhat) {}
};

// Held when no capture function knows the exception.
class ExceptionCannotBeCopied : public DebuggableException {};

class CaughtException {
public:
    virtual ~CaughtException() = default;
    [[noreturn]] virtual void Rethrow() const = 0;
    virtual const char* What() const noexcept = 0;
    virtual TextRange MessageText() const noexcept = 0;
};

template <typename T>
class CaughtExceptionOfType : public CaughtException {
public:
    explicit CaughtExceptionOfType(const T& exception) : held_(exception) {}
    [[noreturn]] void Rethrow() const override { throw T(held_); }
    const char* What() const noexcept override { return held_.what(); }
    TextRange MessageText() const noexcept override { return held_.MessageText(); }
    const T& Held() const noexcept { return held_; }

private:
    T held_;
};

// Any std::exception is kept as a CopiedStdException of its `what` text, and rethrown as one.
template <>
class CaughtExceptionOfType<std::exception> : public CaughtException {
public:
    explicit CaughtExceptionOfType(const std::exception& exception) : held_(exception.what()) {}
    [[noreturn]] void Rethrow() const override { throw CopiedStdException(held_); }
    const char* What() const noexcept override { return held_.what(); }
    TextRange MessageText() const noexcept override { return held_.MessageText(); }
    const CopiedStdException& Held() const noexcept { return held_; }

private:
    CopiedStdException held_;
};

// Must run inside a handler. Returns a holder when the current exception is a T; lets any
// other exception escape.
using CaptureFunction = std::unique_ptr<CaughtException> (*)();

template <typename T>
std::unique_ptr<CaughtException> CaptureExceptionOfType() {
    try {
        throw;
    } catch (const T& exception) {
        return std::make_unique<CaughtExceptionOfType<T>>(exception);
    }
}

// Appends a capture function unless it is already listed. The latest registered is tried first;
// std::exception, Windows::Error and StopRequest are listed from the start.
void RegisterExceptionCapture(CaptureFunction capture);

template <typename T>
void RegisterExceptionCaptureOf() {
    RegisterExceptionCapture(&CaptureExceptionOfType<T>);
}

// Must run inside a handler: a copy of the exception being handled by the most recently
// registered capture function that knows it, else an ExceptionCannotBeCopied holder.
std::unique_ptr<CaughtException> CaptureCurrentException();
