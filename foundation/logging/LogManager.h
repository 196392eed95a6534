// The process-wide log manager. Log lines are sorted by category, a free-form name such as
// "critical", "debug" or "service-app"; writers say which categories they take. A post formats the
// line at once, in the posting thread, for every writer that takes its category and queues the
// results; the "Logging" worker hands each writer its queue once a wait period (a second), and
// once more when the manager stops.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"
#include "foundation/logging/LogWriter.h"
#include "foundation/threads/Callable.h"
#include "foundation/threads/Event.h"
#include "foundation/threads/Thread.h"
#include "foundation/time/Duration.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class LogManager final : public VoidCallable {
public:
    static constexpr Duration DefaultWaitPeriod = MicrosecondsPerSecond;
    // Bytes of queued texts (each counted with its holder) beyond which a post hands the whole
    // queue over itself rather than wait for the worker, so a fast poster never grows memory.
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
    // Hands the writer what is still queued for it before returning.
    void RemoveWriter(LogWriter& writer);

    // False while stopped; otherwise whether any registered writer takes the category.
    bool IsEnabled(TextRange category);

    // Formats the text for every writer that takes the category and queues the results, also
    // while stopped (a statement composed before the stop and posted after it): the queue then
    // goes to the writer when it is removed, or with the next start's first period. A writer
    // whose Format throws loses this text; the others still get theirs. A post that takes the
    // queue past QueueLimit hands it all over before it returns.
    void Post(TextRange category, TextRange text);

    // The worker's body.
    void Call() override;

private:
    using WriterList = std::vector<LogWriter*>;

    LogManager(Duration waitPeriod, bool processWide);
    bool IsStopped() const noexcept;
    void Flush();
    void RebuildCategoryMap();
    void HandOver(LogWriter& writer, const LogTexts& texts) noexcept;

    const Duration waitPeriod_;
    const bool processWide_;
    std::recursive_mutex lock_; // guards the four tables below
    std::set<LogWriter*> writers_;
    std::map<std::string, std::shared_ptr<const WriterList>, std::less<>> categoryTable_;
    std::map<LogWriter*, LogTexts> pending_;
    std::size_t pendingBytes_ = 0; // of pending_, as QueueLimit counts them
    std::set<std::string, std::less<>> knownCategories_;
    Event stopEvent_; // set means stopped; it paces and ends the worker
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
