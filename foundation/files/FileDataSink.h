// Receives a stream into an open file from a start position; End flushes the file. Start may
// follow End to write the stream again from the start position.
#pragma once

#include "foundation/files/FileWriter.h"
#include "foundation/streams/DataReceiver.h"

class FileDataSink : public DataReceiver {
public:
    void SetTarget(WindowsPlatform::FileReadingPath& path, std::uint64_t startPosition) {
        path_ = &path;
        start_ = startPosition;
    }
    void Start() override { writer_.Set(*path_, start_); }
    void Receive(TextRange bytes) override { writer_.Write(bytes); }
    // FlushFileBuffers; failures through the flushing table.
    void End() override;

private:
    WindowsPlatform::FileReadingPath* path_ = nullptr;
    std::uint64_t start_ = 0;
    FileWriter writer_;
};
