// Character-set failures: an ICU error code (ICUResult), its character-set form
// (CharacterSetResult) and a Windows conversion failure (WindowsCharacterSetResult). Each text
// is made on first use and cached; a failure while making it gives the type name.
#pragma once

#include "foundation/core/DebuggableException.h"
#include "win32/Types.h"

#include <cstdint>
#include <string>

class ICUResult : public DebuggableException {
public:
    ICUResult(std::int32_t code, std::string where) noexcept
        : code_(code), where_(std::move(where)) {}

    const char* what() const noexcept override;
    TextRange MessageText() const noexcept override;
    virtual bool Succeeded() const noexcept { return code_ <= 0; }
    virtual std::int64_t Code() const noexcept { return code_; }
    // ICU's name of the code, e.g. "U_INVALID_CHAR_FOUND".
    virtual std::string ErrorName() const;
    // "UErrorCode=" code " [" name "]", then " in " where when there is one.
    virtual std::string Describe() const;

    std::int32_t IcuCode() const noexcept { return code_; }
    const std::string& Where() const noexcept { return where_; }

protected:
    // The cached text that what and MessageText answer with.
    const std::string& CachedText() const noexcept;

private:
    std::int32_t code_;
    std::string where_;
    mutable std::string what_;
};

class CharacterSetResult : public ICUResult {
public:
    CharacterSetResult(std::int32_t code, std::string where, std::string name = {},
                       std::string detail = {}) noexcept
        : ICUResult(code, std::move(where)), name_(std::move(name)), detail_(std::move(detail)) {}

    std::string Describe() const override;

protected:
    const std::string& Name() const noexcept { return name_; }

private:
    std::string name_;
    std::string detail_;
};

// A failed Windows conversion; its ICU code is 0.
class WindowsCharacterSetResult : public CharacterSetResult {
public:
    WindowsCharacterSetResult(win32::DWORD error, std::string where) noexcept
        : CharacterSetResult(0, std::move(where)), error_(error) {}

    bool Succeeded() const noexcept override { return error_ == 0; }
    std::int64_t Code() const noexcept override { return error_; }
    // The system's text for the code without its final CR LF; empty when it has none.
    std::string ErrorName() const override;
    std::string Describe() const override;

private:
    win32::DWORD error_;
};

// A US-ASCII source byte above 0x7F.
class InvalidTextEncoding : public DebuggableException {};
