// The command-line text of an argument vector: each argument written so that
// CommandLineToArgvW gives it back unchanged.
#pragma once

#include <string>
#include <vector>

namespace win32::detail {

// The program (element 0) is quoted when it holds a blank; it cannot hold a double quote, which
// is left out. Every other argument is quoted when it is empty or holds a blank or a double
// quote; inside quotes a double quote is written \" and the backslashes before it, or before the
// closing quote, are doubled.
std::u16string CommandLineText(const std::vector<std::u16string>& arguments);

// The arguments of the text by the rules of CommandLineToArgvW.
std::vector<std::u16string> SplitCommandLine(std::u16string_view text);

} // namespace win32::detail
