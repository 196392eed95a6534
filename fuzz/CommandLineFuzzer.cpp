// Argument vectors and command-line texts of any UTF-16 units through the stand-in's command
// line: every vector written as a text must split back into itself (the program without the
// double quotes it cannot hold), and a text split, written and split again must give the same
// arguments.
#include "fuzz/Require.h"
#include "win32/internal/CommandLineText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using win32::detail::CommandLineText;
using win32::detail::SplitCommandLine;

// Two bytes to a unit; a zero unit separates arguments.
std::vector<std::u16string> ArgumentsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::u16string> arguments(1);
    for (std::size_t at = 0; at + 1 < size; at += 2) {
        const char16_t unit = static_cast<char16_t>(data[at] | data[at + 1] << 8);
        if (unit == 0)
            arguments.emplace_back();
        else
            arguments.back() += unit;
    }
    return arguments;
}

std::u16string WithoutQuotes(const std::u16string& text) {
    std::u16string bare;
    for (char16_t unit : text) {
        if (unit != u'"')
            bare += unit;
    }
    return bare;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::u16string> arguments = ArgumentsOf(data, size);
    const std::vector<std::u16string> split = SplitCommandLine(CommandLineText(arguments));
    arguments[0] = WithoutQuotes(arguments[0]);
    Require(split == arguments);

    // The same units as one text: whatever it splits into is written and split alike.
    std::u16string text;
    for (std::size_t at = 0; at + 1 < size; at += 2)
        text += static_cast<char16_t>(data[at] | data[at + 1] << 8);
    std::vector<std::u16string> once = SplitCommandLine(text);
    Require(!once.empty());
    const std::vector<std::u16string> twice = SplitCommandLine(CommandLineText(once));
    once[0] = WithoutQuotes(once[0]);
    Require(twice == once);
    return 0;
}
