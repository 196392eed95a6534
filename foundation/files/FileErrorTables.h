// The one place where a Win32 code from a file call becomes a file-error class. Each group of
// calls has its own table; code 0 is never an error, and a code no table lists gives the base
// FileIOError.
#pragma once

#include "foundation/core/TextRange.h"

#include <cstdint>

enum class FileErrorTable {
    Opening,  // opening, truncating and closing a file, its size
    Flushing, // flushing a written file
    Reading,
    Writing,
    Changing, // deleting a file, clearing attributes, creating a directory
};

// Throws the class the table gives for `code`, carrying the code and the locations; returns
// when the code is not an error there (0, or 38 while changing).
void ThrowFileError(FileErrorTable table, std::uint32_t code, TextRange firstLocation = {},
                    TextRange secondLocation = {});

// ThrowFileError with the thread's last error.
void ThrowLastFileError(FileErrorTable table, TextRange firstLocation = {},
                        TextRange secondLocation = {});
