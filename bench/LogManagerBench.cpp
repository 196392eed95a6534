// What a log line costs the posting thread, and how fast the application log takes a child's
// output, each beside what a program would do without the log manager.
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/logging/RotatingLogWriter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

namespace fs = std::filesystem;

// A directory of its own under the system's temporary directory.
struct BenchDirectory {
    fs::path path = fs::temp_directory_path() / ("log-bench-" + std::to_string(::getpid()));
    BenchDirectory() { fs::create_directories(path); }
    ~BenchDirectory() { fs::remove_all(path); }
    std::string operator/(const char* name) const { return (path / name).string(); }
};

BenchDirectory& Directory() {
    static BenchDirectory directory;
    return directory;
}

// The wrapper log as the service sets it up: time-stamped lines, 5 MiB rotation.
RotatingLogWriter& WrapperLog() {
    static RotatingLogWriter* writer = [] {
        auto* made =
            new RotatingLogWriter(FileLocation(TextRange(Directory() / "service-wrapper.log")),
                                  5242880, RotatingLogWriter::TimeStampedMode, 0);
        made->AddCategory("critical");
        return made;
    }();
    return *writer;
}

void StartWrapperLog(const benchmark::State&) {
    LogManager::Instance().Start();
    LogManager::Instance().AddWriter(WrapperLog());
}

void StopWrapperLog(const benchmark::State&) {
    LogManager::Instance().RemoveWriter(WrapperLog());
    LogManager::Instance().Stop();
}

void BM_PostLine(benchmark::State& state) {
    std::int64_t line = 0;
    for (auto _ : state) {
        if (IsLogCategoryEnabled("critical"))
            LogStatement("critical") << "[Nerio] downloaded file " << line++ << " of the site";
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostLine)
    ->Setup(StartWrapperLog)
    ->Teardown(StopWrapperLog)
    ->Threads(1)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();

// A burst: 2 million lines from four threads, posted as fast as they go. Run it alone to read
// the process's peak memory beside its time.
constexpr int burstLinesPerThread = 500'000;

void BM_PostBurst(benchmark::State& state) {
    for (auto _ : state) {
        for (int line = 0; line < burstLinesPerThread; ++line) {
            if (IsLogCategoryEnabled("critical"))
                LogStatement("critical") << "[Nerio] downloaded file " << line << " of the site";
        }
    }
    state.SetItemsProcessed(burstLinesPerThread);
}
BENCHMARK(BM_PostBurst)
    ->Setup(StartWrapperLog)
    ->Teardown(StopWrapperLog)
    ->Threads(4)
    ->Iterations(1)
    ->UseRealTime();

// The same line stamped with the C library and written with stdio's own lock, as a program
// without the manager would.
std::FILE* PlainFile() {
    static std::FILE* file = std::fopen((Directory() / "plain.log").c_str(), "ab");
    return file;
}

void WritePlainLine(std::FILE* file, std::int64_t line) {
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%a, %d %b %Y %H:%M:%S %z", &local);
    std::fprintf(file, "%s -- [Nerio] downloaded file %lld of the site\r\n", stamp,
                 static_cast<long long>(line));
}

void BM_FprintfLine(benchmark::State& state) {
    std::FILE* file = PlainFile();
    std::int64_t line = 0;
    for (auto _ : state)
        WritePlainLine(file, line++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FprintfLine)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_FprintfBurst(benchmark::State& state) {
    std::FILE* file = PlainFile();
    for (auto _ : state) {
        for (int line = 0; line < burstLinesPerThread; ++line)
            WritePlainLine(file, line);
    }
    state.SetItemsProcessed(burstLinesPerThread);
}
BENCHMARK(BM_FprintfBurst)->Threads(4)->Iterations(1)->UseRealTime();

// 4 KiB pieces of a child's output: lines of 80 bytes ending in LF.
std::string ChildOutputPiece() {
    std::string piece;
    while (piece.size() + 80 <= 4096)
        piece += std::string(79, 'x') + "\n";
    piece.resize(4096, 'y');
    return piece;
}

constexpr int piecesPerRound = 4096; // 16 MiB

void BM_ApplicationLog(benchmark::State& state) {
    const std::string piece = ChildOutputPiece();
    LogManager& manager = LogManager::Instance();
    manager.Start();
    RotatingLogWriter writer(FileLocation(TextRange(Directory() / "service-app.log")), 0,
                             RotatingLogWriter::MessageMode, 1);
    writer.AddCategory("service-app");
    for (auto _ : state) {
        fs::remove(Directory() / "service-app.log");
        manager.AddWriter(writer);
        for (int n = 0; n < piecesPerRound; ++n) {
            if (IsLogCategoryEnabled("service-app"))
                LogStatement("service-app") << piece;
        }
        manager.RemoveWriter(writer); // hands over the rest at once
    }
    manager.Stop();
    state.SetBytesProcessed(state.iterations() * piecesPerRound * std::int64_t(piece.size()));
}
BENCHMARK(BM_ApplicationLog)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StraightToFile(benchmark::State& state) {
    const std::string piece = ChildOutputPiece();
    for (auto _ : state) {
        std::FILE* file = std::fopen((Directory() / "straight.log").c_str(), "wb");
        std::setvbuf(file, nullptr, _IONBF, 0); // one write per piece, as a pipe reader would
        for (int n = 0; n < piecesPerRound; ++n)
            std::fwrite(piece.data(), 1, piece.size(), file);
        std::fclose(file);
    }
    state.SetBytesProcessed(state.iterations() * piecesPerRound * std::int64_t(piece.size()));
}
BENCHMARK(BM_StraightToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
