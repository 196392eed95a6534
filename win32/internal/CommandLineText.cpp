#include "win32/internal/CommandLineText.h"

namespace win32::detail {

namespace {

bool IsBlank(char16_t unit) noexcept {
    return unit == u' ' || unit == u'\t';
}

bool HasBlank(std::u16string_view text) noexcept {
    return text.find_first_of(u" \t") != std::u16string_view::npos;
}

void AppendProgram(std::u16string& text, std::u16string_view program) {
    std::u16string bare;
    for (char16_t unit : program) {
        if (unit != u'"')
            bare += unit;
    }
    if (bare.empty() || HasBlank(bare))
        text.append(u"\"").append(bare).append(u"\"");
    else
        text += bare;
}

void AppendArgument(std::u16string& text, std::u16string_view argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos) {
        text += argument;
        return;
    }
    text += u'"';
    std::size_t backslashes = 0;
    for (char16_t unit : argument) {
        if (unit == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a double quote follows them.
        text.append(unit == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        backslashes = 0;
        text += unit;
    }
    text.append(2 * backslashes, u'\\');
    text += u'"';
}

} // namespace

std::u16string CommandLineText(const std::vector<std::u16string>& arguments) {
    std::u16string text;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (index == 0) {
            AppendProgram(text, arguments[0]);
            continue;
        }
        text += u' ';
        AppendArgument(text, arguments[index]);
    }
    return text;
}

std::vector<std::u16string> SplitCommandLine(std::u16string_view text) {
    std::vector<std::u16string> arguments;
    std::size_t at = 0;
    const std::size_t end = text.size();
    std::u16string program;
    if (at < end && text[at] == u'"') {
        for (++at; at < end && text[at] != u'"'; ++at)
            program += text[at];
        if (at < end)
            ++at;
    } else {
        for (; at < end && !IsBlank(text[at]); ++at)
            program += text[at];
    }
    arguments.push_back(std::move(program));
    for (;;) {
        while (at < end && IsBlank(text[at]))
            ++at;
        if (at == end)
            return arguments;
        std::u16string argument;
        bool quoted = false;
        while (at < end && (quoted || !IsBlank(text[at]))) {
            if (text[at] == u'\\') {
                std::size_t backslashes = 0;
                for (; at < end && text[at] == u'\\'; ++at)
                    ++backslashes;
                if (at < end && text[at] == u'"') {
                    argument.append(backslashes / 2, u'\\');
                    if (backslashes % 2 == 1) {
                        argument += u'"';
                        ++at;
                    }
                } else {
                    argument.append(backslashes, u'\\');
                }
            } else if (text[at] == u'"') {
                if (quoted && at + 1 < end && text[at + 1] == u'"') {
                    argument += u'"'; // and the quoted part ends, as CommandLineToArgvW has it
                    quoted = false;
                    at += 2;
                } else {
                    quoted = !quoted;
                    ++at;
                }
            } else {
                argument += text[at++];
            }
        }
        arguments.push_back(std::move(argument));
    }
}

} // namespace win32::detail
