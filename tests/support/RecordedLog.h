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
    // The lines logged since the last call, or since the start.
    RecordingLogWriter::Batch NewLines() {
        RecordingLogWriter::Batch lines = Lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(seen_));
        seen_ += lines.size();
        return lines;
    }

private:
    LoggingScope logging_;
    RecordingLogWriter writer_;
    std::size_t seen_ = 0;
};

} // namespace testing_support
