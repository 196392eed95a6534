#include "foundation/files/FileLoop.h"

#include "foundation/files/FileIOError.h"

FileLoop::FileLoop(const FileLocation& directory, TextRange pattern, bool skipIllegalNames) {
    if (!directory.Exists() || !directory.IsDirectory())
        return;
    loop_.Start(directory, pattern, skipIllegalNames);
    started_ = true;
}

FileItem FileLoop::Item() const {
    if (!started_)
        throw FileLoopUninitialized();
    return FileItem(loop_.FindData(), loop_.Location());
}
