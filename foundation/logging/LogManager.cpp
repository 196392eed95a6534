#include "foundation/logging/LogManager.h"

#include "foundation/threads/ThreadLabel.h"

#include <cstdlib>
#include <utility>

namespace {

void StopProcessManagerAtExit() {
    LogManager::Instance().Stop();
}

// What a queued text holds: its holder in the list and its bytes.
std::size_t QueuedSize(const AutoUString<UTF8>& text) noexcept {
    return sizeof text + text.Length();
}

} // namespace

LogManager& LogManager::Instance() {
    // Never destroyed: destructors that run while the process exits may still log, and are told
    // that nothing is enabled once the exit handler has stopped the manager.
    static LogManager* const manager = new LogManager(DefaultWaitPeriod, true);
    return *manager;
}

LogManager::LogManager(Duration waitPeriod) : LogManager(waitPeriod, false) {}

LogManager::LogManager(Duration waitPeriod, bool processWide)
    : waitPeriod_(waitPeriod), processWide_(processWide) {
    stopEvent_.Set();
}

LogManager::~LogManager() {
    try {
        Stop();
    } catch (...) {
        // Nothing can be reported from here.
    }
}

void LogManager::Start() {
    if (processWide_) {
        // Registered after the first start, so it runs before the teardown of everything made
        // before it; without it a worker could outlive what it writes through.
        static const bool registered = (std::atexit(StopProcessManagerAtExit), true);
        static_cast<void>(registered);
    }
    std::lock_guard run(runLock_);
    if (!IsStopped())
        return; // a second worker would wait on an event that nobody sets for it
    stopEvent_.Reset();
    stopped_.store(false);
    ThreadHandle started;
    try {
        started = StartCallableThread(this);
    } catch (...) {
        // No worker: stay stopped, so nothing is queued that nobody hands over.
        stopped_.store(true);
        stopEvent_.Set();
        throw;
    }
    worker_ = std::move(started);
}

void LogManager::Stop() {
    std::lock_guard run(runLock_);
    stopped_.store(true);
    stopEvent_.Set();
    ThreadHandle worker = std::move(worker_);
    worker.Join();
}

void LogManager::AddWriter(LogWriter& writer) {
    std::lock_guard guard(lock_);
    writers_.insert(&writer);
    RebuildCategoryMap();
}

void LogManager::RemoveWriter(LogWriter& writer) {
    std::lock_guard guard(lock_);
    writers_.erase(&writer);
    RebuildCategoryMap();
    auto queued = pending_.find(&writer);
    if (queued == pending_.end())
        return;
    LogTexts texts = std::move(queued->second);
    pending_.erase(queued);
    for (const auto& text : texts)
        pendingBytes_ -= QueuedSize(text);
    HandOver(writer, texts);
}

bool LogManager::IsStopped() const noexcept {
    return stopped_.load(std::memory_order_acquire);
}

bool LogManager::IsEnabled(TextRange category) {
    if (IsStopped())
        return false;
    std::lock_guard guard(lock_);
    if (knownCategories_.find(category.View()) == knownCategories_.end()) {
        knownCategories_.emplace(category.View());
        RebuildCategoryMap();
    }
    auto entry = categoryTable_.find(category.View());
    return entry != categoryTable_.end() && !entry->second->empty();
}

void LogManager::Post(TextRange category, TextRange text) {
    std::lock_guard guard(lock_);
    auto entry = categoryTable_.find(category.View());
    if (entry == categoryTable_.end())
        return;
    // Held, not borrowed: a writer's Format may itself log and so rebuild the table.
    std::shared_ptr<const WriterList> writers = entry->second;
    for (LogWriter* writer : *writers) {
        try {
            AutoUString<UTF8> formatted = writer->Format(category, text);
            const std::size_t size = QueuedSize(formatted);
            pending_[writer].push_back(std::move(formatted));
            pendingBytes_ += size;
        } catch (...) {
            // This writer loses this text; the others still get theirs.
        }
    }
    // Posting may outrun the worker's period by any amount: past the limit, the poster writes
    // the queue out itself. Other posters wait on the lock meanwhile, as they wait for the
    // worker's writing, so memory stays bounded and no line is dropped or reordered.
    if (pendingBytes_ > QueueLimit)
        Flush();
}

void LogManager::Flush() {
    std::lock_guard guard(lock_);
    std::map<LogWriter*, LogTexts> batch;
    batch.swap(pending_);
    pendingBytes_ = 0;
    for (auto& [writer, texts] : batch)
        HandOver(*writer, texts);
}

void LogManager::RebuildCategoryMap() {
    std::lock_guard guard(lock_);
    std::map<std::string, std::shared_ptr<const WriterList>, std::less<>> table;
    for (const std::string& category : knownCategories_) {
        auto writers = std::make_shared<WriterList>();
        for (LogWriter* writer : writers_) {
            try {
                if (writer->Accepts(category))
                    writers->push_back(writer);
            } catch (...) {
                // A writer that cannot answer takes nothing.
            }
        }
        table.emplace_hint(table.end(), category, std::move(writers));
    }
    categoryTable_.swap(table);
}

void LogManager::HandOver(LogWriter& writer, const LogTexts& texts) noexcept {
    try {
        writer.Write(texts);
    } catch (...) {
        // That writer's texts of this batch are lost; the others are still handed theirs.
    }
}

void LogManager::Call() {
    try {
        SetCurrentThreadName("Logging");
    } catch (...) {
        // The name only helps debugging.
    }
    for (;;) {
        bool stopped = true;
        try {
            stopped = stopEvent_.Wait(waitPeriod_);
        } catch (...) {
            // A wait that fails cannot pace the loop; end it rather than spin.
        }
        if (stopped)
            break;
        try {
            Flush();
            RebuildCategoryMap();
        } catch (...) {
            // Dropped: the next period tries again.
        }
    }
    try {
        Flush();
    } catch (...) {
    }
}

bool IsLogCategoryEnabled(TextRange category) {
    return LogManager::Instance().IsEnabled(category);
}
