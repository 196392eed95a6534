// Reads an open file from a position. The size is taken once, when the reader is built: bytes
// appended later are not seen, and a file that shrinks ends where its data ends.
#pragma once

#include "foundation/files/FileReadingPath.h"
#include "foundation/streams/DataReader.h"

#include <cstdint>

class FileReader : public DataReader {
public:
    FileReader(WindowsPlatform::FileReadingPath& path, std::uint64_t start);

    void Rewind() override { position_ = 0; }
    bool AtEnd() override { return position_ >= size_; }
    bool HasMore() override { return position_ < size_; }
    // One platform read into the window's room; failures through the reading table.
    void ReadSome(ByteWindow& window) override;
    // Fills the range or throws NoMoreData.
    void Read(std::span<char> bytes) override;

    std::uint64_t Position() const noexcept { return position_; }
    std::uint64_t Size() const noexcept { return size_; }

private:
    WindowsPlatform::FileReadingPath* path_;
    std::uint64_t position_;
    std::uint64_t size_;
};
