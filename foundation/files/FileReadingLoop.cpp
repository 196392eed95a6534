#include "foundation/files/FileReadingLoop.h"

#include "foundation/files/FileIOError.h"

#include <algorithm>

FileReadingLoop::FileReadingLoop(std::span<char> buffer, WindowsPlatform::FileReadingPath& path,
                                 std::uint64_t from)
    : buffer_(buffer), reader_(path, from),
      remaining_(reader_.Size() > from ? reader_.Size() - from : 0) {
    if (remaining_ != 0)
        ReadChunk();
}

FileReadingLoop::FileReadingLoop(std::span<char> buffer, WindowsPlatform::FileReadingPath& path,
                                 std::uint64_t from, std::uint64_t to)
    : buffer_(buffer), reader_(path, from), remaining_(to > from ? to - from : 0) {
    if (remaining_ != 0)
        ReadChunk();
}

void FileReadingLoop::Next() {
    remaining_ -= chunk_.Length();
    chunk_ = TextRange();
    if (remaining_ != 0)
        ReadChunk();
}

void FileReadingLoop::ReadChunk() {
    if (reader_.AtEnd())
        throw FileReadingLoopEndOfFileError();
    std::size_t room =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), remaining_));
    ByteWindow window(buffer_.data(), buffer_.data() + room);
    reader_.ReadSome(window);
    // A file that shrank delivers nothing before its recorded size: its data ends here.
    if (window.Done().IsEmpty())
        throw FileReadingLoopEndOfFileError();
    chunk_ = window.Done();
}
