#include "foundation/files/FileReader.h"

#include "foundation/files/FileErrorTables.h"
#include "foundation/streams/DataStreamErrors.h"
#include "win32/FileApi.h"

#include <algorithm>

FileReader::FileReader(WindowsPlatform::FileReadingPath& path, std::uint64_t start)
    : path_(&path), position_(start), size_(path.Size()) {}

void FileReader::ReadSome(ByteWindow& window) {
    auto room = static_cast<win32::DWORD>(std::min<std::size_t>(window.Room(), 1u << 30));
    if (room == 0)
        return;
    win32::OVERLAPPED at = win32::OverlappedAt(position_);
    win32::DWORD read = 0;
    if (!win32::ReadFile(path_->Handle(), window.position, room, &read, &at))
        ThrowLastFileError(FileErrorTable::Reading, path_->Location().Text());
    // Nothing before the size taken at the start: the file shrank, and its data ends here.
    if (read == 0 && position_ < size_)
        size_ = position_;
    position_ += read;
    window.position += read;
}

void FileReader::Read(std::span<char> bytes) {
    ByteWindow window(bytes.data(), bytes.data() + bytes.size());
    ReadSome(window);
    if (!window.IsFull())
        throw NoMoreData();
}
