// A log writer for tests: takes the categories it is given, formats "<category>: <message>",
// and records every batch it is handed. It can be told to fail in Format or Write.
#pragma once

#include "foundation/logging/LogWriter.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

class RecordingLogWriter : public LogWriter {
public:
    using Batch = std::vector<std::string>;

    explicit RecordingLogWriter(std::set<std::string, std::less<>> categories = {"debug"});

    bool Accepts(TextRange category) const override;
    AutoUString<UTF8> Format(TextRange category, TextRange message) override;
    void Write(const LogTexts& texts) override;

    void FailFormat(bool fail) { failFormat_ = fail; }
    void FailWrite(bool fail);

    std::vector<Batch> Batches() const;
    // Every text handed over so far, in order.
    Batch Texts() const;
    // How many times Write was called, failures included.
    int WriteCalls() const;
    // Waits until Write has been called `count` times in all; false on time-out.
    bool WaitForWriteCalls(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // What CurrentThreadLabel said inside the last Write.
    std::string LastWriterLabel() const;

private:
    std::set<std::string, std::less<>> categories_;
    bool failFormat_ = false; // read under the manager's lock
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool failWrite_ = false;
    int writeCalls_ = 0;
    std::vector<Batch> batches_;
    std::string lastWriterLabel_;
};

} // namespace testing_support
