#include "support/RecordingLogWriter.h"

#include "foundation/threads/ThreadLabel.h"

#include <stdexcept>

namespace testing_support {

RecordingLogWriter::RecordingLogWriter(std::set<std::string, std::less<>> categories)
    : categories_(std::move(categories)) {}

bool RecordingLogWriter::Accepts(TextRange category) const {
    return categories_.find(category.View()) != categories_.end();
}

AutoUString<UTF8> RecordingLogWriter::Format(TextRange category, TextRange message) {
    if (failFormat_)
        throw std::runtime_error("format failed");
    AutoUString<UTF8> text(category);
    text.Append(": ");
    text.Append(message);
    return text;
}

void RecordingLogWriter::Write(const LogTexts& texts) {
    std::lock_guard guard(mutex_);
    ++writeCalls_;
    lastWriterLabel_ = CurrentThreadLabel().View();
    changed_.notify_all();
    if (failWrite_)
        throw std::runtime_error("write failed");
    Batch batch;
    for (const auto& text : texts)
        batch.emplace_back(text.View());
    batches_.push_back(std::move(batch));
}

void RecordingLogWriter::FailWrite(bool fail) {
    std::lock_guard guard(mutex_);
    failWrite_ = fail;
}

std::vector<RecordingLogWriter::Batch> RecordingLogWriter::Batches() const {
    std::lock_guard guard(mutex_);
    return batches_;
}

RecordingLogWriter::Batch RecordingLogWriter::Texts() const {
    std::lock_guard guard(mutex_);
    Batch all;
    for (const auto& batch : batches_)
        all.insert(all.end(), batch.begin(), batch.end());
    return all;
}

int RecordingLogWriter::WriteCalls() const {
    std::lock_guard guard(mutex_);
    return writeCalls_;
}

bool RecordingLogWriter::WaitForWriteCalls(int count, std::chrono::milliseconds timeout) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, timeout, [&] { return writeCalls_ >= count; });
}

std::string RecordingLogWriter::LastWriterLabel() const {
    std::lock_guard guard(mutex_);
    return lastWriterLabel_;
}

} // namespace testing_support
