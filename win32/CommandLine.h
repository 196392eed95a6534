// The process's command line as Windows gives it: one text, split into arguments by
// CommandLineToArgvW. Linux hands a program its argument vector instead, so the text here is
// that vector (from /proc/self/cmdline) written by the Windows quoting rules, and splitting it
// gives the arguments back exactly. Arguments are UTF-8 bytes made UTF-16 as the ANSI code page
// converts them (ill-formed bytes become U+FFFD).
#pragma once

namespace win32 {

// Valid for the life of the process. Empty when the arguments cannot be read.
const char16_t* GetCommandLineW() noexcept;

// The arguments of a command line by the rules of CommandLineToArgvW: blanks (space, tab)
// separate them; a double quote starts or ends a quoted part, in which blanks are kept and two
// double quotes are one literal quote that ends the part; 2n backslashes before a double quote
// are n backslashes and the quote is a delimiter, 2n+1 are n backslashes and a literal quote;
// other backslashes are literal. The first argument, the program, ends at the first blank, or
// when it starts with a double quote at the next one, with no escapes. An empty command line
// gives the executable's path alone. Returns one block that LocalFree releases (an array of
// `*count` texts and a null), or null with the last error set (ERROR_INVALID_PARAMETER for null
// arguments, ERROR_NOT_ENOUGH_MEMORY).
char16_t** CommandLineToArgvW(const char16_t* commandLine, int* count) noexcept;

} // namespace win32
