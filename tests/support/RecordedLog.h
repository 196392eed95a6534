// The log lines of one test: the process's log manager runs and a recording writer takes the
// given categories for as long as the object lives.
#pragma once

#include "foundation/logging/LoggingScope.h"
#include "support/RecordingLogWriter.h"

namespace testing_support {

class RecordedLog {
public:
    explicit RecordedLog(std::set<std::string, std::less<>> categories = {"critical", "debug"})
        : writer_(std::move(categories)) {
        LogManager::Instance().AddWriter(writer_);
    }
    ~RecordedLog() { LogManager::Instance().RemoveWriter(writer_); }
    RecordedLog(const RecordedLog&) = delete;
    RecordedLog& operator=(const RecordedLog&) = delete;

    // Every line so far, "<category>: <text>", once the manager has handed them over.
    RecordingLogWriter::Batch Lines() {
        LogManager::Instance().RemoveWriter(writer_);
        LogManager::Instance().AddWriter(writer_);
        return writer_.Texts();
    }

private:
    LoggingScope logging_;
    RecordingLogWriter writer_;
};

} // namespace testing_support
