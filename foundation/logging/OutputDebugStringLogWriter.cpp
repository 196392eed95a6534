#include "foundation/logging/OutputDebugStringLogWriter.h"

#include "foundation/core/Transcoding.h"
#include "foundation/threads/ThreadLabel.h"
#include "win32/Debugger.h"

OutputDebugStringLogWriter::OutputDebugStringLogWriter(TextRange category)
    : category_(category.View()) {}

bool OutputDebugStringLogWriter::Accepts(TextRange category) const {
    return category.View() == category_;
}

AutoUString<UTF8> OutputDebugStringLogWriter::Format(TextRange, TextRange message) {
    AutoUString<UTF8> copy(message);
    if (!copy.IsEmpty() && copy.End()[-1] != '\n')
        copy.Append("\n");
    AutoUString<UTF8> line = CurrentThreadLabel();
    line.Append(" -- ");
    line.Append(copy.Text());
    win32::OutputDebugStringW(U16CStringFromU8(line).Begin());
    return copy;
}
