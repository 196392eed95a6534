// A child's output through the service into the application log, as a whole command. Runs the
// Node.js application as the service does (NerioProcess on a libuv loop, its pipes read into the
// log manager on "service-app", the application log written by RotatingLogWriter in mode 1
// without added line ends), and returns once the child has exited and every byte it wrote is in
// the log file. The child's environment is PATH, DEMO_FLOOD_BYTES and DEMO_EXIT_CODE as given to
// this command, so the demo application floods its standard output and exits:
//
//   DEMO_FLOOD_BYTES=500000000 DEMO_EXIT_CODE=0 ServiceAppOutputCommand <node> <folder> <log>
//
// against the same child writing to a file itself:
//
//   DEMO_FLOOD_BYTES=500000000 DEMO_EXIT_CODE=0 sh -c 'exec node <folder> > file'
//
// A fourth argument is the log's size limit: by default the service's 5242880 bytes; 0 writes
// one file without rotating. The log file "-" registers no application log: the output is read
// and dropped, which is the supervisor's own share of the cost. The log's files are taken as the
// service takes those of a log path setting: owner-only, and only the files that carry the
// application log's mark, which every batch looks at.
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LoggingScope.h"
#include "foundation/logging/RotatingLogWriter.h"
#include "platform/OwnerOnlySecurity.h"
#include "platform/UV.h"
#include "service/NerioProcess.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace {

// Takes "critical" to learn, at once and in the posting thread, that the child has exited.
class ExitWatch : public LogWriter {
public:
    bool Accepts(TextRange category) const override { return category.View() == "critical"; }
    AutoUString<UTF8> Format(TextRange, TextRange message) override {
        if (message.View().starts_with("[Nerio] process exited"))
            exited = true;
        else if (message.View().starts_with("[Nerio] failed"))
            std::fprintf(stderr, "%.*s\n", static_cast<int>(message.Length()), message.begin);
        return AutoUString<UTF8>();
    }
    void Write(const LogTexts&) override {}

    std::atomic<bool> exited = false;
};

// Whether a pipe is still being read: libuv stops a pipe's handle at the end of its stream.
bool AnyPipeReading(uv_loop_t* loop) {
    bool reading = false;
    uv_walk(
        loop,
        [](uv_handle_t* handle, void* found) {
            if (handle->type == UV_NAMED_PIPE && uv_is_active(handle))
                *static_cast<bool*>(found) = true;
        },
        &reading);
    return reading;
}

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> environment;
    for (const char* name : {"PATH", "DEMO_FLOOD_BYTES", "DEMO_EXIT_CODE"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    return environment;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr,
                     "usage: ServiceAppOutputCommand <node> <application folder> <log file> "
                     "[size limit]\n");
        return 2;
    }
    const std::uint64_t sizeLimit = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 5242880;

    LoggingScope logging;
    const OwnerOnlySecurity ownerOnly;
    std::optional<RotatingLogWriter> applicationLog;
    if (std::string_view(argv[3]) != "-") {
        applicationLog.emplace(FileLocation(argv[3]), sizeLimit, RotatingLogWriter::MessageMode, 1);
        applicationLog->SetRules({ownerOnly.Attributes(), "Nerio.log", LogFileClaim::ByMark});
        applicationLog->AddCategory(ServiceAppLogCategory);
        LogManager::Instance().AddWriter(*applicationLog);
    }
    ExitWatch exitWatch;
    LogManager::Instance().AddWriter(exitWatch);

    UV::LoopPtr loop = UV::NewLoop();
    {
        // No respawn while the last of the output is read.
        NerioProcess child(loop.get(), FileLocation(argv[1]), {argv[1], argv[2]},
                           FileLocation(argv[2]), ChildEnvironment(), InfiniteDuration / 2);
        while (!exitWatch.exited)
            uv_run(loop.get(), UV_RUN_ONCE);
        while (AnyPipeReading(loop.get()))
            uv_run(loop.get(), UV_RUN_ONCE);
    }
    uv_run(loop.get(), UV_RUN_DEFAULT);

    LogManager::Instance().RemoveWriter(exitWatch);
    if (applicationLog)
        LogManager::Instance().RemoveWriter(*applicationLog); // hands over the rest

    // A whole-command timer sees the largest process, which is node, and counts node's processor
    // time with this one's: this one's own peak and time.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "peak memory of the service side: %ld KiB\n", usage.ru_maxrss);
    std::fprintf(stderr, "processor time of the service side: user %.3f s, system %.3f s\n",
                 Seconds(usage.ru_utime), Seconds(usage.ru_stime));
    return 0;
}
