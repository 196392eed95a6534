// A file open for reading and writing, shared with readers only.
#pragma once

#include "foundation/files/FileReadingPath.h"

namespace WindowsPlatform {

class FileWritingPath : public FileReadingPath {
public:
    struct Append {};

    FileWritingPath() = default;
    // Created, or truncated in place.
    explicit FileWritingPath(const FileLocation& location) { Open(location); }
    // Created, or opened with its contents kept.
    FileWritingPath(const FileLocation& location, Append) { OpenForAppending(location); }

    // Both close an open handle first.
    void Open(const FileLocation& location);
    void OpenForAppending(const FileLocation& location);
    // FlushFileBuffers; failures through the flushing table.
    void Flush();
    // Sets the last-write time (microseconds since 1970, FileItem's rule for FAT volumes) on the
    // open file, so that the next flush puts it on disk with the content; failures through the
    // changing table.
    void SetLastWriteTime(std::int64_t microseconds);
};

} // namespace WindowsPlatform
