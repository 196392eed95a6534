// The command line's console: whole lines on standard output or standard error, each flushed
// at once so that a caller reading both sees them in the order they were written.
#pragma once

#include "foundation/core/TextRange.h"

enum class ConsoleStream { Output, Error };

// The bytes as they are, then "\n".
void WriteConsoleLine(ConsoleStream stream, TextRange bytes);
// UTF-8 text in the ANSI code page, then "\n": the messages of the command verbs.
void PrintConsoleLine(ConsoleStream stream, TextRange text);
