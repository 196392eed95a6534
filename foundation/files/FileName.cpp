#include "foundation/files/FileName.h"

#include "foundation/files/FileIOError.h"

#include <algorithm>

bool IsIllegalFileNameByte(char byte) noexcept {
    auto value = static_cast<unsigned char>(byte);
    if (value >= 1 && value <= 31)
        return true;
    switch (byte) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return true;
    default:
        return false;
    }
}

void FileName::Assign(TextRange text) {
    if (text.IsEmpty() || text.Length() > MaximumLength) {
        text_.Clear();
        return;
    }
    if (text.View() == "." || text.View() == "..")
        throw IllegalFileNameReserved();
    if (std::any_of(text.begin, text.end, IsIllegalFileNameByte))
        throw IllegalFileName(text);
    text_ = text;
}
