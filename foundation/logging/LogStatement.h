// One log line being composed. The logging pattern:
//     if (IsLogCategoryEnabled("debug"))
//         LogStatement("debug") << "[Nerio] downloaded " << count << " files";
// The statement posts its text to the log manager when it goes out of scope, also while an
// exception passes through the composing code. It does not ask whether its category is enabled:
// the caller did.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"

#include <charconv>
#include <concepts>
#include <type_traits>

class LogStatement {
public:
    explicit LogStatement(TextRange category);
    ~LogStatement();
    LogStatement(const LogStatement&) = delete;
    LogStatement& operator=(const LogStatement&) = delete;

    // Text ranges, NUL-terminated texts, std::string and library strings.
    LogStatement& operator<<(TextRange text) {
        text_.Append(text);
        return *this;
    }

    // A single character, as an output stream writes it.
    template <std::same_as<char> Character>
    LogStatement& operator<<(Character unit) {
        text_.Append(TextRange(&unit, &unit + 1));
        return *this;
    }

    // Integers in decimal; a bool as 1 or 0, as an output stream writes them.
    template <typename Number>
    requires(std::is_integral_v<Number> && !std::is_same_v<Number, char>) LogStatement&
    operator<<(Number value) {
        char digits[24];
        auto result = std::to_chars(
            digits, digits + sizeof digits,
            static_cast<std::conditional_t<std::is_same_v<Number, bool>, int, Number>>(value));
        text_.Append(TextRange(digits, result.ptr));
        return *this;
    }

    // Floating-point numbers with six significant digits, as an output stream writes them.
    template <std::floating_point Number>
    LogStatement& operator<<(Number value) {
        char digits[32];
        auto result =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
        text_.Append(TextRange(digits, result.ptr));
        return *this;
    }

    TextRange Text() const noexcept { return text_.Text(); }

private:
    AutoUString<UTF8> text_;
    AutoUString<UTF8> category_;
};
