// The process-wide log manager. Log lines are sorted by category, a free-form name such as
// "critical", "debug" or "service-app"; writers say which categories they take. A post formats the
// line at once, in the posting thread, for every writer that takes its category and queues the
// results; the "Logging" worker hands each writer its queue once a wait period (a second), and
// once more when the manager stops.
//
// Writing runs outside the lock that posts take, so posting goes on while a batch is written. A
// queue that outgrows QueueLimit is handed to the worker at once and a new one fills meanwhile;
// a post waits only when that one is full as well (two queues at most, so memory stays bounded
// at any posting rate). Batches are written one at a time in the order they were queued.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"
#include "foundation/logging/LogWriter.h"
#include "foundation/threads/Callable.h"
#include "foundation/threads/Event.h"
#include "foundation/threads/Thread.h"
#include "foundation/time/Duration.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

class LogManager final : public VoidCallable {
public:
    static constexpr Duration DefaultWaitPeriod = MicrosecondsPerSecond;
    // Bytes of queued texts (each counted with its holder) beyond which a post hands the queue
    // to the worker rather than wait for the period: with no worker running, it writes the
    // queue out itself.
    static constexpr std::size_t QueueLimit = 1 << 20;

    // The process's manager, made (stopped) on first use and never destroyed. Once started, it is
    // stopped (final flush, worker joined) when the process exits, before anything made earlier
    // is torn down.
    static LogManager& Instance();

    // A manager of its own, stopped; tests give it a short wait period.
    explicit LogManager(Duration waitPeriod = DefaultWaitPeriod);
    ~LogManager() override;
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    // Starts the worker; does nothing while it runs.
    void Start();
    // Stops the worker after its final flush and waits for it to end; a Stop that meets another
    // one under way (the exit handler's and the owner's) waits for it too.
    void Stop();

    // The manager does not own writers. A writer is registered at most once.
    void AddWriter(LogWriter& writer);
    // Hands the writer what is still queued for it before returning; after that the manager
    // never calls it again. Not for a writer's own calls.
    void RemoveWriter(LogWriter& writer);

    // False while stopped; otherwise whether any registered writer takes the category.
    bool IsEnabled(TextRange category);

    // Formats the text for every writer that takes the category and queues the results, also
    // while stopped (a statement composed before the stop and posted after it): the queue then
    // goes to the writer when it is removed, or with the next start's first period. A writer
    // whose Format throws loses this text; the others still get theirs. A post that takes the
    // queue past QueueLimit hands it over; it waits only while the queue handed over before is
    // still being written.
    void Post(TextRange category, TextRange text);

    // The worker's body.
    void Call() override;

private:
    using WriterList = std::vector<LogWriter*>;
    using Queue = std::map<LogWriter*, LogTexts>;

    // Recursive, since a writer's Format may itself log; it knows how deep its owner holds it,
    // because only a caller that holds it once can release it to wait.
    class CountingLock {
    public:
        void lock() {
            mutex_.lock();
            ++depth_;
        }
        void unlock() {
            --depth_;
            mutex_.unlock();
        }
        int Depth() const noexcept { return depth_; } // for the owner
    private:
        std::recursive_mutex mutex_;
        int depth_ = 0;
    };
    using Guard = std::unique_lock<CountingLock>;

    enum class FlushKind { HandedOver, Period, Last };

    LogManager(Duration waitPeriod, bool processWide);
    bool IsStopped() const noexcept;
    void SetWorkerTakesQueues(bool takes);
    bool MayWait() const noexcept;
    void HandOverFullQueue(Guard& guard);
    // Writes what is handed over, then (Period, Last) the filling queue. `due`: the next
    // period's flush, before which a worker writing handed-over queues returns.
    void Flush(FlushKind kind, Duration due = InfiniteDuration);
    // Hands the batches to their writers in turn, outside the lock; one writing at a time.
    void WriteOut(Guard& guard, std::span<Queue> batches);
    void RebuildCategoryMap();
    void HandOver(LogWriter& writer, const LogTexts& texts) noexcept;

    const Duration waitPeriod_;
    const bool processWide_;
    CountingLock lock_; // guards the members from here to writingThread_
    std::set<LogWriter*> writers_;
    std::map<std::string, std::shared_ptr<const WriterList>, std::less<>> categoryTable_;
    std::set<std::string, std::less<>> knownCategories_;
    Queue pending_;                // filling
    std::size_t pendingBytes_ = 0; // of pending_, as QueueLimit counts them
    Queue handedOver_;             // full, waiting for the worker
    bool workerTakesQueues_ = false;
    bool writing_ = false; // a batch is being handed to its writers, outside the lock
    std::thread::id writingThread_;
    // Notified when a batch has been written or the worker stops taking queues.
    std::condition_variable_any queueTaken_;
    Event handOverEvent_; // wakes the worker for handedOver_
    Event stopEvent_;     // set means stopped; it paces and ends the worker
    // The same state for the checks of every log site, which a kernel-object wait would make
    // contend on the process's handle table.
    std::atomic<bool> stopped_{true};
    // Start and Stop one at a time: two Stops would otherwise both join the one worker, or one
    // return while the other still waits for the final flush.
    std::mutex runLock_;
    ThreadHandle worker_;
};

// The logging pattern's first step: whether composing a statement for the category is worth it.
bool IsLogCategoryEnabled(TextRange category);
