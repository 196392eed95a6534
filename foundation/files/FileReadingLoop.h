// Reads a span of a file chunk by chunk into a caller's buffer. A chunk may be shorter than the
// buffer; the loop ends when the announced bytes are read, and a file that ends before them
// raises FileReadingLoopEndOfFileError.
#pragma once

#include "foundation/files/FileReader.h"

#include <span>

class FileReadingLoop {
public:
    // The bytes [from, end of file).
    FileReadingLoop(std::span<char> buffer, WindowsPlatform::FileReadingPath& path,
                    std::uint64_t from);
    // The bytes [from, to); nothing when `to` is not above `from`.
    FileReadingLoop(std::span<char> buffer, WindowsPlatform::FileReadingPath& path,
                    std::uint64_t from, std::uint64_t to);

    bool HasChunk() const noexcept { return remaining_ != 0; }
    TextRange Chunk() const noexcept { return chunk_; }
    void Next();

private:
    void ReadChunk();

    std::span<char> buffer_;
    FileReader reader_;
    TextRange chunk_;
    std::uint64_t remaining_;
};
