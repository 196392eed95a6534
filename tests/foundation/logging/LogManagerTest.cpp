#include "foundation/logging/LogManager.h"

#include "foundation/logging/LogStatement.h"
#include "foundation/logging/LoggingScope.h"
#include "foundation/threads/Thread.h"
#include "support/RecordingLogWriter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::RecordingLogWriter;
using Texts = std::vector<std::string>;

// The logging pattern: a statement is composed and posted only for an enabled category.
void Log(LogManager& manager, const char* category, const std::string& text) {
    if (manager.IsEnabled(category))
        manager.Post(category, text);
}

constexpr Duration anHour = 3600 * MicrosecondsPerSecond;
constexpr Duration aMillisecond = MicrosecondsPerMillisecond;

// Stops its manager and removes its writers however a test ends; made after its writers, so
// they outlive it.
struct RunningManager {
    explicit RunningManager(Duration waitPeriod) : manager(waitPeriod) { manager.Start(); }
    ~RunningManager() {
        for (auto* writer : writers)
            manager.RemoveWriter(*writer);
        manager.Stop();
    }
    void Add(LogWriter& writer) {
        manager.AddWriter(writer);
        writers.push_back(&writer);
    }
    LogManager manager;
    std::vector<LogWriter*> writers;
};

TEST(LogManager, EnablesNothingBeforeStartOrAfterStopAndHandsOverLatePosts) {
    LogManager manager(anHour);
    RecordingLogWriter writer({"debug"});
    manager.AddWriter(writer);
    EXPECT_FALSE(manager.IsEnabled("debug"));
    manager.Post("debug", "before start"); // no writer was ever listed for the category

    manager.Start();
    EXPECT_TRUE(manager.IsEnabled("debug"));
    manager.Post("debug", "while running");
    manager.Stop();

    // A statement composed before the stop and posted after it is queued, and its writer
    // gets it when removed.
    EXPECT_FALSE(manager.IsEnabled("debug"));
    manager.Post("debug", "after stop");
    manager.RemoveWriter(writer);
    EXPECT_EQ(writer.Batches(),
              (std::vector<Texts>{{"debug: while running"}, {"debug: after stop"}}));
}

TEST(LogManager, StartingTwiceKeepsOneWorkerThatStopEnds) {
    LogManager manager(anHour);
    RecordingLogWriter writer({"debug"});
    manager.AddWriter(writer);
    manager.Start();
    manager.Start();
    Log(manager, "debug", "once");
    manager.Stop(); // returns: no worker is left waiting
    EXPECT_FALSE(manager.IsEnabled("debug"));
    manager.Start();
    Log(manager, "debug", "again");
    manager.Stop();
    manager.RemoveWriter(writer);
    EXPECT_EQ(writer.Batches(), (std::vector<Texts>{{"debug: once"}, {"debug: again"}}));
}

// A writer whose Write waits at a gate until the test opens it.
class GatedWriter : public RecordingLogWriter {
public:
    void Write(const LogTexts& texts) override {
        {
            std::unique_lock guard(mutex_);
            entered_ = true;
            changed_.notify_all();
            changed_.wait(guard, [this] { return open_; });
        }
        RecordingLogWriter::Write(texts);
    }
    void WaitUntilEntered() {
        std::unique_lock guard(mutex_);
        changed_.wait(guard, [this] { return entered_; });
    }
    void Open() {
        std::lock_guard guard(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

TEST(LogManager, AStopThatMeetsAnotherUnderWayReturnsOnlyOnceTheWorkerHasEnded) {
    GatedWriter writer;
    LogManager manager(anHour);
    manager.AddWriter(writer);
    manager.Start();
    Log(manager, "debug", "last words");
    struct Stopper : VoidCallable {
        Stopper(LogManager& stopped, GatedWriter& watched) : manager(&stopped), writer(&watched) {}
        LogManager* manager;
        GatedWriter* writer;
        std::vector<std::string> textsSeen;
        void Call() override {
            manager->Stop();
            auto texts = writer->Texts();
            textsSeen.assign(texts.begin(), texts.end());
        }
    };
    // The exit handler's Stop and the owner's: the first is held in the final flush when the
    // second comes.
    Stopper first(manager, writer), second(manager, writer);
    ThreadHandle firstThread = StartCallableThread(&first);
    writer.WaitUntilEntered();
    ThreadHandle secondThread = StartCallableThread(&second);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writer.Open();
    firstThread.Join();
    secondThread.Join();
    EXPECT_EQ(first.textsSeen, Texts{"debug: last words"});
    EXPECT_EQ(second.textsSeen, Texts{"debug: last words"});
    manager.RemoveWriter(writer);
}

TEST(LogManager, EnablesExactlyTheCategoriesSomeWriterTakes) {
    RecordingLogWriter critical({"critical"});
    RecordingLogWriter both({"critical", "debug"});
    RunningManager running(anHour);
    running.Add(critical);
    running.Add(both);
    struct Case {
        const char* category;
        bool enabled;
    } cases[] = {
        {"critical", true}, {"debug", true}, {"Debug", false}, {"service-app", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(running.manager.IsEnabled(c.category), c.enabled) << c.category;

    running.manager.Post("critical", "one");
    Log(running.manager, "debug", "two");
    running.manager.Post("service-app", "dropped");
    running.manager.Post("never asked about", "dropped");
    running.manager.RemoveWriter(critical);
    running.manager.RemoveWriter(both);
    EXPECT_EQ(critical.Texts(), Texts{"critical: one"});
    EXPECT_EQ(both.Texts(), (Texts{"critical: one", "debug: two"}));
}

TEST(LogManager, WriterAddedLateEnablesACategoryAskedAboutBefore) {
    RecordingLogWriter writer({"service-app"});
    RunningManager running(anHour);
    EXPECT_FALSE(running.manager.IsEnabled("service-app"));
    running.Add(writer);
    EXPECT_TRUE(running.manager.IsEnabled("service-app"));
    running.manager.RemoveWriter(writer);
    EXPECT_FALSE(running.manager.IsEnabled("service-app"));
}

TEST(LogManager, StopHandsOverWhatWasPostedBeforeIt) {
    LogManager manager(anHour);
    RecordingLogWriter writer({"debug"});
    manager.AddWriter(writer);
    manager.Start();
    for (const char* text : {"first", "second", "third"})
        Log(manager, "debug", text);
    EXPECT_EQ(writer.WriteCalls(), 0) << "nothing is written before the period or the stop";
    manager.Stop();
    EXPECT_EQ(writer.Batches(),
              std::vector<Texts>{(Texts{"debug: first", "debug: second", "debug: third"})});
    manager.RemoveWriter(writer);
    EXPECT_EQ(writer.WriteCalls(), 1);
}

TEST(LogManager, RemoveWriterHandsOverItsQueueBeforeReturning) {
    RecordingLogWriter leaving({"debug"});
    RecordingLogWriter staying({"debug"});
    RunningManager running(anHour);
    running.Add(staying);
    running.manager.AddWriter(leaving);
    Log(running.manager, "debug", "queued");
    running.manager.RemoveWriter(leaving);
    EXPECT_EQ(leaving.Batches(), std::vector<Texts>{Texts{"debug: queued"}});
    EXPECT_EQ(staying.WriteCalls(), 0) << "the others keep their queues";

    RecordingLogWriter stranger({"debug"});
    running.manager.RemoveWriter(stranger);
    running.manager.RemoveWriter(leaving);
    EXPECT_EQ(stranger.WriteCalls(), 0);
    EXPECT_EQ(leaving.WriteCalls(), 1);
    Log(running.manager, "debug", "after removal");
    running.manager.RemoveWriter(staying);
    running.writers.clear();
    EXPECT_EQ(leaving.Texts(), Texts{"debug: queued"});
    EXPECT_EQ(staying.Texts(), (Texts{"debug: queued", "debug: after removal"}));
}

TEST(LogManager, WorkerHandsOverEveryPeriodInItsOwnNamedThread) {
    RecordingLogWriter writer({"debug"});
    RunningManager running(aMillisecond);
    running.Add(writer);
    Log(running.manager, "debug", "one");
    ASSERT_TRUE(writer.WaitForWriteCalls(1));
    Log(running.manager, "debug", "two");
    ASSERT_TRUE(writer.WaitForWriteCalls(2));
    EXPECT_EQ(writer.Texts(), (Texts{"debug: one", "debug: two"}));
    EXPECT_EQ(writer.LastWriterLabel().rfind("Logging (", 0), 0u) << writer.LastWriterLabel();
}

TEST(LogManager, WriterThatFailsToWriteLosesOnlyItsOwnBatch) {
    RecordingLogWriter failing({"debug"});
    RecordingLogWriter healthy({"debug"});
    RunningManager running(aMillisecond);
    failing.FailWrite(true);
    running.Add(failing);
    running.Add(healthy);
    Log(running.manager, "debug", "one");
    ASSERT_TRUE(healthy.WaitForWriteCalls(1));
    ASSERT_TRUE(failing.WaitForWriteCalls(1));
    failing.FailWrite(false);
    Log(running.manager, "debug", "two");
    ASSERT_TRUE(healthy.WaitForWriteCalls(2)) << "the worker carries on after a failure";
    ASSERT_TRUE(failing.WaitForWriteCalls(2));
    EXPECT_EQ(healthy.Texts(), (Texts{"debug: one", "debug: two"}));
    EXPECT_EQ(failing.Texts(), Texts{"debug: two"});
}

TEST(LogManager, WriterThatFailsToFormatLosesOnlyItsOwnText) {
    RecordingLogWriter failing({"debug"});
    RecordingLogWriter healthy({"debug"});
    RunningManager running(anHour);
    running.Add(failing);
    running.Add(healthy);
    failing.FailFormat(true);
    EXPECT_NO_THROW(Log(running.manager, "debug", "one"));
    failing.FailFormat(false);
    Log(running.manager, "debug", "two");
    running.manager.Stop();
    EXPECT_EQ(failing.Texts(), Texts{"debug: two"});
    EXPECT_EQ(healthy.Texts(), (Texts{"debug: one", "debug: two"}));
}

TEST(LogManager, ManyPostingThreadsLoseNothingAndKeepEachThreadsOrder) {
    constexpr int threads = 8;
    constexpr int linesPerThread = 500;
    RecordingLogWriter writer({"debug"});
    RunningManager running(aMillisecond);
    running.Add(writer);
    struct Poster : VoidCallable {
        LogManager* manager;
        int id;
        void Call() override {
            for (int line = 0; line < linesPerThread; ++line) {
                std::string text = std::to_string(id) + " " + std::to_string(line);
                Log(*manager, "debug", text);
            }
        }
    };
    std::vector<Poster> posters(threads);
    std::vector<ThreadHandle> handles;
    for (int id = 0; id < threads; ++id) {
        posters[id].manager = &running.manager;
        posters[id].id = id;
        handles.push_back(StartCallableThread(&posters[id]));
    }
    for (auto& handle : handles)
        handle.Join();
    running.manager.Stop();

    std::vector<int> next(threads, 0);
    int total = 0;
    for (const std::string& text : writer.Texts()) {
        int id = 0;
        int line = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "debug: %d %d", &id, &line), 2) << text;
        ASSERT_EQ(line, next[id]) << "thread " << id << " out of order";
        ++next[id];
        ++total;
    }
    EXPECT_EQ(total, threads * linesPerThread);
}

// However fast lines are posted, running or stopped, the queue is handed over whenever it
// passes its limit: no batch is larger than the limit and one more text, and nothing is lost.
TEST(LogManager, QueuedTextStaysBoundedWhateverThePostingRate) {
    for (bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        LogManager manager(anHour);
        RecordingLogWriter writer({"debug"});
        manager.AddWriter(writer);
        manager.Start();
        ASSERT_TRUE(manager.IsEnabled("debug"));
        if (!running)
            manager.Stop();
        constexpr std::size_t textLength = 200;
        const std::size_t lines = 3 * LogManager::QueueLimit / textLength;
        std::string text(textLength, '.');
        for (std::size_t line = 0; line < lines; ++line) {
            const std::string number = std::to_string(line);
            text.replace(0, number.size(), number);
            manager.Post("debug", text);
        }
        manager.RemoveWriter(writer);
        manager.Stop();

        std::size_t handed = 0;
        for (const auto& batch : writer.Batches()) {
            std::size_t queued = 0;
            for (const std::string& formatted : batch) {
                queued += sizeof(AutoUString<UTF8>) + formatted.size();
                ASSERT_EQ(std::stoul(formatted.substr(std::strlen("debug: "))), handed++);
            }
            EXPECT_LE(queued, LogManager::QueueLimit + sizeof(AutoUString<UTF8>) + 300);
        }
        EXPECT_EQ(handed, lines);
    }
}

// Texts of one size, numbered in their first digits, and how many of them fill a queue: the
// post of the last one takes the queue past its limit.
struct NumberedTexts {
    static constexpr std::size_t length = 1000;
    static constexpr std::size_t perQueue =
        LogManager::QueueLimit / (sizeof(AutoUString<UTF8>) + std::strlen("debug: ") + length) + 1;
    static std::string Text(std::size_t number) {
        std::string text = std::to_string(number);
        text.resize(length, '.');
        return text;
    }
    static std::size_t Number(const std::string& formatted) {
        return std::stoul(formatted.substr(std::strlen("debug: ")));
    }
};

// Thread `id` posted the texts numbered id * perThread onwards: each must come once, in order.
void ExpectEveryThreadsTextsOnceInOrder(const Texts& texts, std::size_t threads,
                                        std::size_t perThread) {
    std::vector<std::size_t> next(threads, 0);
    for (const std::string& text : texts) {
        const std::size_t number = NumberedTexts::Number(text);
        const std::size_t id = number / perThread;
        ASSERT_LT(id, threads) << text;
        ASSERT_EQ(number % perThread, next[id]) << "thread " << id << " out of order";
        ++next[id];
    }
    EXPECT_EQ(next, std::vector<std::size_t>(threads, perThread)) << "every text written once";
}

// The poster hands a full queue to the worker and goes on filling the next while the first is
// written; it waits only once that one is full too, and every text keeps its place.
TEST(LogManager, APostWaitsOnlyWhileBothQueuesAreFull) {
    constexpr std::size_t perQueue = NumberedTexts::perQueue;
    GatedWriter writer;
    RunningManager running(anHour);
    running.Add(writer);
    ASSERT_TRUE(running.manager.IsEnabled("debug"));
    std::atomic<std::size_t> posted = 0;
    std::thread poster([&] {
        for (std::size_t number = 0; number < 3 * perQueue; ++number) {
            running.manager.Post("debug", NumberedTexts::Text(number));
            posted = number + 1;
        }
    });
    writer.WaitUntilEntered(); // the first queue, held in its Write
    while (posted < 2 * perQueue - 1)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(posted, 2 * perQueue - 1) << "the post that fills the second queue waits";
    EXPECT_EQ(writer.WriteCalls(), 0);
    writer.Open();
    poster.join();
    running.manager.Stop();

    const auto batches = writer.Batches();
    ASSERT_EQ(batches.size(), 3u);
    std::size_t next = 0;
    for (const auto& batch : batches) {
        EXPECT_EQ(batch.size(), perQueue);
        for (const std::string& text : batch)
            ASSERT_EQ(NumberedTexts::Number(text), next++);
    }
}

// A removal or a stop that comes while the worker writes a full queue waits for that batch and
// hands over the texts queued behind it after it, in order; nothing is written twice.
TEST(LogManager, RemovalOrStopWhileABatchIsWrittenWaitsAndHandsOverTheRestInOrder) {
    struct Case {
        const char* name;
        void (*act)(LogManager&, LogWriter&);
    } cases[] = {
        {"removal", [](LogManager& manager, LogWriter& writer) { manager.RemoveWriter(writer); }},
        {"stop", [](LogManager& manager, LogWriter&) { manager.Stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr std::size_t total = NumberedTexts::perQueue + 10;
        GatedWriter writer;
        LogManager manager(anHour);
        manager.AddWriter(writer);
        manager.Start();
        ASSERT_TRUE(manager.IsEnabled("debug"));
        for (std::size_t number = 0; number < total; ++number)
            manager.Post("debug", NumberedTexts::Text(number));
        writer.WaitUntilEntered(); // the full queue, held in its Write; ten texts behind it
        std::atomic<bool> done = false;
        std::thread acting([&] {
            c.act(manager, writer);
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(done) << "it waits for the batch being written";
        writer.Open();
        acting.join();
        manager.RemoveWriter(writer);
        manager.Stop();

        const auto batches = writer.Batches();
        ASSERT_EQ(batches.size(), 2u);
        EXPECT_EQ(batches[0].size(), NumberedTexts::perQueue);
        std::size_t next = 0;
        for (const auto& batch : batches) {
            for (const std::string& text : batch)
                ASSERT_EQ(NumberedTexts::Number(text), next++);
        }
        EXPECT_EQ(next, total);
    }
}

// A writer's Format that itself logs (a failure it reports, say) enough to fill queues: those
// posts only queue, since their thread holds the lock it would have to release to wait, and they
// come before the text being formatted.
TEST(LogManager, AFormatThatLogsPastTheLimitDoesNotWaitForItself) {
    constexpr std::size_t logged = 3 * NumberedTexts::perQueue;
    struct ChattyFormatter : RecordingLogWriter {
        ChattyFormatter() : RecordingLogWriter({"debug", "critical"}) {}
        LogManager* manager = nullptr;
        AutoUString<UTF8> Format(TextRange category, TextRange message) override {
            if (category.View() == "critical") {
                for (std::size_t number = 0; number < logged; ++number)
                    manager->Post("debug", NumberedTexts::Text(number));
            }
            return RecordingLogWriter::Format(category, message);
        }
    } writer;
    RunningManager running(anHour);
    writer.manager = &running.manager;
    running.Add(writer);
    ASSERT_TRUE(running.manager.IsEnabled("debug"));
    ASSERT_TRUE(running.manager.IsEnabled("critical"));
    running.manager.Post("critical", "reported"); // hangs if the inner posts wait
    running.manager.Stop();

    const auto texts = writer.Texts();
    ASSERT_EQ(texts.size(), logged + 1);
    for (std::size_t at = 0; at < logged; ++at)
        ASSERT_EQ(NumberedTexts::Number(texts[at]), at);
    EXPECT_EQ(texts.back(), "critical: reported");
}

// A writer that takes its time, and records the most texts ever formatted and not yet written.
class SlowWriter : public RecordingLogWriter {
public:
    explicit SlowWriter(std::chrono::milliseconds pause = std::chrono::milliseconds(2))
        : pause_(pause) {}
    AutoUString<UTF8> Format(TextRange category, TextRange message) override {
        const std::size_t held = ++formatted_ - written_; // Format runs under the manager's lock
        mostHeld = std::max(mostHeld.load(), held);
        return RecordingLogWriter::Format(category, message);
    }
    void Write(const LogTexts& texts) override {
        std::this_thread::sleep_for(pause_);
        RecordingLogWriter::Write(texts);
        written_ += texts.size();
    }
    std::atomic<std::size_t> mostHeld = 0;

private:
    std::chrono::milliseconds pause_;
    std::size_t formatted_ = 0;
    std::atomic<std::size_t> written_ = 0;
};

// Posting threads that outrun the writer are held back: what has been posted and not yet
// written never exceeds the two queues (and one text per thread), and nothing is lost or
// reordered.
TEST(LogManager, ManyThreadsOutrunningTheWriterStayWithinTwoQueues) {
    constexpr std::size_t threads = 6;
    constexpr std::size_t perThread = 2 * NumberedTexts::perQueue;
    SlowWriter writer;
    RunningManager running(anHour);
    running.Add(writer);
    ASSERT_TRUE(running.manager.IsEnabled("debug"));
    std::vector<std::thread> posters;
    for (std::size_t id = 0; id < threads; ++id) {
        posters.emplace_back([&, id] {
            for (std::size_t line = 0; line < perThread; ++line)
                running.manager.Post("debug", NumberedTexts::Text(id * perThread + line));
        });
    }
    for (auto& poster : posters)
        poster.join();
    running.manager.Stop();

    EXPECT_LE(writer.mostHeld, 2 * (NumberedTexts::perQueue + threads));
    ExpectEveryThreadsTextsOnceInOrder(writer.Texts(), threads, perThread);
}

// A flood that keeps refilling the queue faster than the writer takes it does not hold the
// worker from its stop: the stop returns while the posts go on, and nothing is lost.
TEST(LogManager, AStopEndsTheWorkerWhilePostsKeepTheQueueFull) {
    constexpr std::size_t threads = 2;
    SlowWriter writer(std::chrono::milliseconds(20)); // the posts fill a queue meanwhile
    LogManager manager(anHour);
    manager.AddWriter(writer);
    manager.Start();
    ASSERT_TRUE(manager.IsEnabled("debug"));
    std::atomic<bool> stopped = false;
    std::vector<std::size_t> posted(threads, 0);
    std::vector<std::thread> posters;
    for (std::size_t id = 0; id < threads; ++id) {
        posters.emplace_back([&, id] {
            while (!stopped)
                manager.Post("debug", NumberedTexts::Text(id * 1'000'000 + posted[id]++));
        });
    }
    while (writer.WriteCalls() < 3)
        std::this_thread::yield();
    manager.Stop(); // hangs while the worker keeps taking full queues
    stopped = true;
    for (auto& poster : posters)
        poster.join();
    manager.RemoveWriter(writer);

    std::vector<std::size_t> next(threads, 0);
    for (const std::string& text : writer.Texts()) {
        const std::size_t number = NumberedTexts::Number(text);
        ASSERT_EQ(number % 1'000'000, next[number / 1'000'000]++);
    }
    EXPECT_EQ(next, posted) << "every text written once";
}

// Threads that post straight through a stop (as a statement composed before it does) lose
// nothing: what the final flush does not take is written by the posts themselves or handed to
// the writer at its removal, in each thread's order.
TEST(LogManager, PostsRacingTheStopAreAllWrittenInOrder) {
    constexpr std::size_t threads = 4;
    constexpr std::size_t perThread = NumberedTexts::perQueue;
    RecordingLogWriter writer({"debug"});
    LogManager manager(anHour);
    manager.AddWriter(writer);
    manager.Start();
    ASSERT_TRUE(manager.IsEnabled("debug"));
    std::atomic<std::size_t> posted = 0;
    std::vector<std::thread> posters;
    for (std::size_t id = 0; id < threads; ++id) {
        posters.emplace_back([&, id] {
            for (std::size_t line = 0; line < perThread; ++line) {
                manager.Post("debug", NumberedTexts::Text(id * perThread + line));
                ++posted;
            }
        });
    }
    while (posted < threads * perThread / 2)
        std::this_thread::yield();
    manager.Stop();
    for (auto& poster : posters)
        poster.join();
    manager.RemoveWriter(writer);

    ExpectEveryThreadsTextsOnceInOrder(writer.Texts(), threads, perThread);
}

// A writer that logs while it writes (a failure it reports, say) to the manager that called it:
// its posts queue behind the batch it is writing instead of waiting for that batch to end.
TEST(LogManager, AWriterThatLogsWhileWritingDoesNotWaitForItself) {
    struct ChattyWriter : RecordingLogWriter {
        LogManager* manager = nullptr;
        void Write(const LogTexts& texts) override {
            RecordingLogWriter::Write(texts);
            if (texts.size() > 1) {
                for (std::size_t number = 0; number < 2 * NumberedTexts::perQueue; ++number)
                    manager->Post("debug", NumberedTexts::Text(1'000'000 + number));
            }
        }
    } writer;
    RunningManager running(anHour);
    writer.manager = &running.manager;
    running.Add(writer);
    ASSERT_TRUE(running.manager.IsEnabled("debug"));
    for (std::size_t number = 0; number < NumberedTexts::perQueue; ++number)
        running.manager.Post("debug", NumberedTexts::Text(number));
    running.manager.Stop(); // hangs if the worker's posts wait for its own writing

    const auto texts = writer.Texts();
    ASSERT_EQ(texts.size(), 3 * NumberedTexts::perQueue);
    for (std::size_t at = 0; at < texts.size(); ++at) {
        const std::size_t expected =
            at < NumberedTexts::perQueue ? at : 1'000'000 + at - NumberedTexts::perQueue;
        ASSERT_EQ(NumberedTexts::Number(texts[at]), expected);
    }
}

TEST(LogStatement, PostsItsTextToTheProcessManagerWhenItEnds) {
    LoggingScope logging;
    RecordingLogWriter writer({"debug"});
    LogManager::Instance().AddWriter(writer);
    ASSERT_TRUE(IsLogCategoryEnabled("debug"));
    std::string owned = "string";
    AutoUString<UTF8> library("library");
    LogStatement("debug") << "text " << owned << ' ' << library << " " << 42u << " " << -7 << " "
                          << true << " " << 0.5 << " " << TextRange("range");
    try {
        LogStatement statement("debug");
        statement << "composing when";
        throw std::runtime_error("failure");
    } catch (const std::runtime_error&) {
    }
    LogManager::Instance().RemoveWriter(writer);
    EXPECT_EQ(writer.Texts(),
              (Texts{"debug: text string library 42 -7 1 0.5 range", "debug: composing when"}));
}

TEST(LogStatement, IsNotEnabledWhileTheProcessManagerIsStopped) {
    RecordingLogWriter writer({"debug"});
    LogManager::Instance().AddWriter(writer);
    EXPECT_FALSE(IsLogCategoryEnabled("debug"));
    {
        LoggingScope logging;
        EXPECT_TRUE(IsLogCategoryEnabled("debug"));
    }
    EXPECT_FALSE(IsLogCategoryEnabled("debug"));
    LogManager::Instance().RemoveWriter(writer);
}

// Writes what it is handed to standard error, where the death test reads it, and says so when
// it is called after its own teardown.
struct ErrorWriter : RecordingLogWriter {
    static inline bool alive = false;
    ErrorWriter() { alive = true; }
    ~ErrorWriter() override { alive = false; }
    void Write(const LogTexts& texts) override {
        for (const auto& text : texts) {
            std::fprintf(stderr, alive ? "[%.*s]" : "(%.*s written after teardown)",
                         static_cast<int>(text.Length()), text.Begin());
        }
    }
};

TEST(LogManagerDeathTest, LoggingDuringTeardownIsRefusedWithoutHarm) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Made before the manager, so torn down after it was stopped at exit.
    struct LateLogger {
        ~LateLogger() {
            bool enabled = IsLogCategoryEnabled("debug");
            std::fprintf(stderr, "late: %s", enabled ? "enabled" : "refused");
        }
    };
    EXPECT_EXIT(
        {
            static LateLogger lateLogger;
            static ErrorWriter writer;
            LogManager::Instance().Start();
            LogManager::Instance().AddWriter(writer);
            std::exit(4);
        },
        testing::ExitedWithCode(4), "^late: refused$");
}

TEST(LogManagerDeathTest, ProcessExitStopsTheManagerBeforeTearingDownWhatItWritesTo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LogManager& manager = LogManager::Instance();
            static ErrorWriter writer; // made after the manager
            manager.Start();
            manager.AddWriter(writer);
            if (IsLogCategoryEnabled("debug"))
                LogStatement("debug") << "last words";
            std::exit(3);
        },
        testing::ExitedWithCode(3), "^\\[debug: last words\\]$");
}

} // namespace
