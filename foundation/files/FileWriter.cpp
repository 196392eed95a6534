#include "foundation/files/FileWriter.h"

#include "foundation/files/FileErrorTables.h"
#include "foundation/files/FileIOError.h"
#include "win32/FileApi.h"

#include <algorithm>

namespace {
// One platform write takes a 32-bit count.
constexpr std::size_t largestWrite = std::size_t{1} << 30;
} // namespace

void FileWriter::Write(TextRange bytes) {
    const char* next = bytes.begin;
    std::size_t left = bytes.Length();
    while (left > 0) {
        auto count = static_cast<win32::DWORD>(std::min(left, largestWrite));
        win32::OVERLAPPED at = win32::OverlappedAt(position_);
        win32::DWORD written = 0;
        if (!win32::WriteFile(path_->Handle(), next, count, &written, &at))
            ThrowLastFileError(FileErrorTable::Writing, path_->Location().Text());
        if (written != count)
            throw FileIOError(path_->Location().Text(), 0);
        position_ += count;
        next += count;
        left -= count;
    }
}
