// Writes a stream into an open file: every write goes to the writer's position, which then
// advances.
#pragma once

#include "foundation/files/FileWritingPath.h"
#include "foundation/streams/DataWriter.h"

#include <cstdint>

class FileWriter : public DataWriter {
public:
    FileWriter() = default;
    FileWriter(WindowsPlatform::FileReadingPath& path, std::uint64_t position)
        : path_(&path), position_(position) {}
    virtual ~FileWriter() = default;

    void Set(WindowsPlatform::FileReadingPath& path, std::uint64_t position) {
        path_ = &path;
        position_ = position;
    }
    // Failures through the writing table; fewer bytes written than given: FileIOError, code 0.
    void Write(TextRange bytes) override;
    std::uint64_t Position() const noexcept { return position_; }

private:
    WindowsPlatform::FileReadingPath* path_ = nullptr;
    std::uint64_t position_ = 0;
};
