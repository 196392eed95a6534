// The log lines of one test: the process's log manager runs and a recorder takes the given
// categories for as long as the object lives.
#pragma once

#include "foundation/logging/LoggingScope.h"
#include "support/RecordingLogWriter.h"

#include <mutex>

namespace testing_support {

class RecordedLog {
public:
    explicit RecordedLog(std::set<std::string, std::less<>> categories = {"critical", "debug"})
        : recorder_(std::move(categories)) {
        LogManager::Instance().AddWriter(recorder_);
    }
    ~RecordedLog() { LogManager::Instance().RemoveWriter(recorder_); }
    RecordedLog(const RecordedLog&) = delete;
    RecordedLog& operator=(const RecordedLog&) = delete;

    // Every line so far, "<category>: <text>", in posting order.
    RecordingLogWriter::Batch Lines() { return recorder_.Lines(); }
    // The lines logged since the last call, or since the start.
    RecordingLogWriter::Batch NewLines() {
        RecordingLogWriter::Batch lines = Lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(seen_));
        seen_ += lines.size();
        return lines;
    }

private:
    // Keeps each line as it is posted: the manager formats in posting order, so the lines can be
    // read at any time. Taking the writer out to have its queue handed over would lose whatever
    // the code under test posts until it is back.
    class PostedLines : public RecordingLogWriter {
    public:
        using RecordingLogWriter::RecordingLogWriter;
        AutoUString<UTF8> Format(TextRange category, TextRange message) override {
            AutoUString<UTF8> line = RecordingLogWriter::Format(category, message);
            std::lock_guard guard(mutex_);
            lines_.emplace_back(line.View());
            return AutoUString<UTF8>();
        }
        void Write(const LogTexts&) override {}
        RecordingLogWriter::Batch Lines() const {
            std::lock_guard guard(mutex_);
            return lines_;
        }

    private:
        mutable std::mutex mutex_;
        RecordingLogWriter::Batch lines_;
    };

    LoggingScope logging_;
    PostedLines recorder_;
    std::size_t seen_ = 0;
};

} // namespace testing_support
