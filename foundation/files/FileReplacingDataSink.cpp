#include "foundation/files/FileReplacingDataSink.h"

#include "foundation/core/WindowsError.h"
#include "win32/FileApi.h"

FileReplacingDataSink::~FileReplacingDataSink() {
    DiscardTemporaryFile();
}

void FileReplacingDataSink::SetTarget(const FileLocation& target,
                                      const FileLocation& temporaryDirectory) {
    DiscardTemporaryFile();
    target_ = target;
    temporaryDirectory_ = temporaryDirectory;
}

void FileReplacingDataSink::Start() {
    DiscardTemporaryFile();
    for (int attempt = 1;; ++attempt) {
        try {
            OpenTemporaryFile();
            return;
        } catch (...) {
            DiscardTemporaryFile();
            if (attempt == Attempts)
                throw;
        }
    }
}

void FileReplacingDataSink::OpenTemporaryFile() {
    const FileLocation& directory =
        temporaryDirectory_.Exists() && temporaryDirectory_.IsDirectory()
            ? temporaryDirectory_
            : temporaryDirectory_.Parent();
    std::string name;
    if (win32::GetTempFileNameW(directory.ToString().c_str(), TemporaryPrefix, 0, name) == 0)
        ThrowLastError();
    temporaryFile_ = FileLocation(name);
    if (security_) {
        // The name's placeholder has the folder's default access, and anyone it let in may hold
        // it open; the data goes into a new file that has had the given security from its start.
        temporaryFile_.Delete();
        temporaryFile_ = FileLocation();
        file_.OpenNew(FileLocation(name), security_);
        temporaryFile_ = FileLocation(name);
    } else {
        file_.Open(temporaryFile_);
    }
    writer_.Set(file_, 0);
}

void FileReplacingDataSink::End() {
    try {
        file_.Flush();
        file_.Close();
        temporaryFile_.MoveToDurably(target_);
        temporaryFile_ = FileLocation();
    } catch (...) {
        DiscardTemporaryFile();
        throw;
    }
}

void FileReplacingDataSink::DiscardTemporaryFile() noexcept {
    try {
        file_.Close();
    } catch (...) {
    }
    if (temporaryFile_.IsEmpty())
        return;
    win32::DeleteFileW(temporaryFile_.ToString().c_str());
    temporaryFile_ = FileLocation();
}
