#include "foundation/logging/LogManager.h"

#include "foundation/threads/ThreadLabel.h"
#include "foundation/time/MonotonicClock.h"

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

// The monotonic time one period from now; a period too long to add never comes.
Duration DueAfter(Duration period) noexcept {
    const Duration now = MonotonicNow();
    return period >= InfiniteDuration - now ? InfiniteDuration : now + period;
}

Duration TimeLeftUntil(Duration due) noexcept {
    return due == InfiniteDuration ? InfiniteDuration : due - MonotonicNow();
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
    // From here on full queues wait for the worker, even before its thread runs.
    SetWorkerTakesQueues(true);
    ThreadHandle started;
    try {
        started = StartCallableThread(this);
    } catch (...) {
        // No worker: stay stopped, so nothing is queued that nobody hands over.
        SetWorkerTakesQueues(false);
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
    Guard guard(lock_);
    writers_.erase(&writer);
    RebuildCategoryMap();
    // A batch being written may hold some of its texts; the rest follow it, those handed over
    // before those still filling, each as its own batch.
    queueTaken_.wait(guard, [this] { return !writing_; });
    Queue batches[2];
    std::size_t count = 0;
    for (Queue* queue : {&handedOver_, &pending_}) {
        auto entry = queue->find(&writer);
        if (entry == queue->end())
            continue;
        if (queue == &pending_) {
            for (const auto& text : entry->second)
                pendingBytes_ -= QueuedSize(text);
        }
        batches[count++].insert(queue->extract(entry));
    }
    WriteOut(guard, std::span(batches, count));
}

void LogManager::SetWorkerTakesQueues(bool takes) {
    std::lock_guard guard(lock_);
    workerTakesQueues_ = takes;
    queueTaken_.notify_all(); // posts waiting for one or the other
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
    Guard guard(lock_);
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
    if (pendingBytes_ > QueueLimit && MayWait())
        HandOverFullQueue(guard);
}

bool LogManager::MayWait() const noexcept {
    // Held more than once (a post from inside a Format) the lock cannot be released for a wait,
    // and the thread that writes would wait for itself (a post from inside a Write). Such posts
    // only queue; the next post from elsewhere hands the queue over.
    return lock_.Depth() == 1 && writingThread_ != std::this_thread::get_id();
}

void LogManager::HandOverFullQueue(Guard& guard) {
    // With a worker taking queues, the post waits while the queue handed over before is still
    // waiting or being written; without one (stopped, or not yet running), while another thread
    // writes. Whether a worker takes queues is decided once the wait is over, since a worker may
    // start meanwhile.
    queueTaken_.wait(guard, [this] {
        return pendingBytes_ <= QueueLimit ||
               (!writing_ && (handedOver_.empty() || !workerTakesQueues_));
    });
    if (pendingBytes_ <= QueueLimit)
        return; // taken meanwhile
    if (workerTakesQueues_) {
        handedOver_.swap(pending_);
        pendingBytes_ = 0;
        handOverEvent_.Set();
        return;
    }
    // The post writes the queues out itself, one left handed over by a failed worker first.
    Queue batches[2];
    batches[0].swap(handedOver_);
    batches[1].swap(pending_);
    pendingBytes_ = 0;
    WriteOut(guard, batches);
}

void LogManager::Flush(FlushKind kind, Duration due) {
    Guard guard(lock_);
    bool fillingTaken = kind == FlushKind::HandedOver;
    for (;;) {
        queueTaken_.wait(guard, [this] { return !writing_; });
        Queue batch;
        if (!handedOver_.empty()) {
            batch.swap(handedOver_); // older than anything filling
        } else if (kind == FlushKind::HandedOver && pendingBytes_ > QueueLimit && !IsStopped() &&
                   TimeLeftUntil(due) > 0) {
            // A post waits for this full queue: taken at once, it spares the worker a sleep until
            // the post hands it over. The stop and the period's flush still come in time.
            batch.swap(pending_);
            pendingBytes_ = 0;
            queueTaken_.notify_all();
        } else if (!fillingTaken) {
            batch.swap(pending_);
            pendingBytes_ = 0;
            fillingTaken = true;
            if (kind == FlushKind::Last) {
                // Nothing is handed over from here on: posts past the limit write themselves.
                workerTakesQueues_ = false;
                queueTaken_.notify_all();
            }
        } else {
            return;
        }
        if (!batch.empty())
            WriteOut(guard, std::span(&batch, 1));
    }
}

void LogManager::WriteOut(Guard& guard, std::span<Queue> batches) {
    if (batches.empty())
        return;
    writing_ = true;
    writingThread_ = std::this_thread::get_id();
    guard.unlock();
    for (Queue& batch : batches) {
        for (auto& [writer, texts] : batch)
            HandOver(*writer, texts);
        batch.clear(); // the texts are freed outside the lock too
    }
    guard.lock();
    writing_ = false;
    writingThread_ = std::thread::id();
    queueTaken_.notify_all();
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
    Duration due = DueAfter(waitPeriod_);
    for (;;) {
        Event* woken = &stopEvent_;
        try {
            woken = WaitForEitherEvent(stopEvent_, handOverEvent_, TimeLeftUntil(due));
        } catch (...) {
            // A wait that fails cannot pace the loop; end it rather than spin.
        }
        if (woken == &stopEvent_)
            break;
        try {
            if (woken == &handOverEvent_) {
                handOverEvent_.Reset();
                Flush(FlushKind::HandedOver, due);
                if (TimeLeftUntil(due) > 0)
                    continue; // the period's flush still comes, however often queues fill
            }
            due = DueAfter(waitPeriod_);
            Flush(FlushKind::Period);
            RebuildCategoryMap();
        } catch (...) {
            // Dropped: the next period tries again.
        }
    }
    try {
        Flush(FlushKind::Last);
    } catch (...) {
        // Whatever is left goes out with the next start, a removal or a full queue.
        SetWorkerTakesQueues(false);
    }
}

bool IsLogCategoryEnabled(TextRange category) {
    return LogManager::Instance().IsEnabled(category);
}
