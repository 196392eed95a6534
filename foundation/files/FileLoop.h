// The entries of a directory as FileItems. A location that is not an existing directory gives a
// loop that never started and has no entries.
#pragma once

#include "foundation/files/DirectoryLoop.h"
#include "foundation/files/FileItem.h"

class FileLoop {
public:
    FileLoop(const FileLocation& directory, TextRange pattern, bool skipIllegalNames = false);

    bool HasEntry() const noexcept { return started_ && loop_.HasEntry(); }
    void Next() { loop_.Next(); }
    // FileLoopUninitialized when the loop never started.
    FileItem Item() const;
    std::uint32_t SkippedIllegalNames() const noexcept { return loop_.SkippedIllegalNames(); }

private:
    DirectoryLoop loop_;
    bool started_ = false;
};
