#include "service/ConsoleLine.h"

#include "foundation/core/Transcoding.h"

#include <cstdio>

void WriteConsoleLine(ConsoleStream stream, TextRange bytes) {
    std::FILE* file = stream == ConsoleStream::Output ? stdout : stderr;
    if (!bytes.IsEmpty()) // an empty range may hold null pointers, which fwrite must not get
        std::fwrite(bytes.begin, 1, bytes.Length(), file);
    std::fputc('\n', file);
    std::fflush(file);
}

void PrintConsoleLine(ConsoleStream stream, TextRange text) {
    WriteConsoleLine(stream, ToAnsiCString(text));
}
