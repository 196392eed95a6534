// Receives a stream into a temporary file and, at End, moves it over the target: the target is
// either its old contents or the complete new ones, also after a power loss (the temporary file
// is flushed before the move and the folder after it). A temporary file that is not moved into
// place is deleted.
#pragma once

#include "foundation/files/FileWriter.h"
#include "foundation/files/FileWritingPath.h"
#include "foundation/streams/DataReceiver.h"

class FileReplacingDataSink : public DataReceiver {
public:
    // The prefix of temporary names (the platform keeps its first three characters).
    static constexpr const char* TemporaryPrefix = "tavrin";
    static constexpr int Attempts = 6;

    FileReplacingDataSink() = default;
    ~FileReplacingDataSink() override;
    FileReplacingDataSink(const FileReplacingDataSink&) = delete;
    FileReplacingDataSink& operator=(const FileReplacingDataSink&) = delete;

    // Drops an unfinished temporary file first. The temporary file is made in
    // `temporaryDirectory`, or in its parent when that is not an existing directory.
    void SetTarget(const FileLocation& target, const FileLocation& temporaryDirectory);
    // The security the temporary file, and so the target, is made with (borrowed; null: the
    // folder's defaults). Set before Start.
    void SetTemporaryFileSecurity(const win32::SECURITY_ATTRIBUTES* security) noexcept {
        security_ = security;
    }

    void Start() override;
    void Receive(TextRange bytes) override { writer_.Write(bytes); }
    void End() override;

    const FileLocation& TemporaryFile() const noexcept { return temporaryFile_; }

private:
    void OpenTemporaryFile();
    // Closes and deletes the temporary file, ignoring every failure.
    void DiscardTemporaryFile() noexcept;

    FileLocation temporaryDirectory_;
    FileLocation target_;
    FileLocation temporaryFile_;
    const win32::SECURITY_ATTRIBUTES* security_ = nullptr;
    WindowsPlatform::FileWritingPath file_;
    FileWriter writer_;
};
