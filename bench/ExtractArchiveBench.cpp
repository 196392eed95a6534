// Unpacking the application archive: one 200 MB file, and a tree of 20,000 small files in
// 2,000 folders, each against `tar -xzf` of the same content, run side by side. The extraction
// flushes every file and tar flushes none, so the tree is also timed against `tar -xzf` followed
// by `sync -f` on the target (the file system's dirty data written once).
//
// The content is written once into a scratch folder ($TMPDIR) and packed both ways; every
// iteration extracts into an empty folder (emptying it is not timed).
#include "foundation/archive/ExtractArchive.h"
#include "foundation/files/FileLocation.h"
#include "support/ArchiveWriter.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLargeFileBytes = 200u << 20;
constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 10;

// Text-like bytes (words of a small vocabulary), which compress about as well as scripts do.
void WriteText(std::ofstream& out, std::size_t bytes, std::mt19937& generator) {
    static const char* const kWords[] = {
        "function", "return", "const", "value",    "node",  "require", "module", "exports",
        "if",       "else",   "this",  "callback", "error", "data",    "length", "0x3f",
        "42",       "\n",     "{",     "}",        "(",     ")",       ";"};
    constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];
    std::string chunk;
    chunk.reserve(1 << 16);
    std::size_t written = 0;
    while (written < bytes) {
        chunk.clear();
        while (chunk.size() < (1 << 16) - 16) {
            chunk += kWords[generator() % kWordCount];
            chunk += ' ';
        }
        const std::size_t take = std::min(chunk.size(), bytes - written);
        out.write(chunk.data(), static_cast<std::streamsize>(take));
        written += take;
    }
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

fs::path Scratch() {
    return fs::temp_directory_path() / "zel-extract-bench";
}

// One content set packed both ways, made on first use and removed at exit.
struct ContentSet {
    std::string name;
    std::uint64_t bytes = 0;
    std::int64_t files = 0;

    ContentSet(std::string setName, const std::function<void(const fs::path&, ContentSet&)>& make)
        : name(std::move(setName)) {
        const fs::path folder = Scratch() / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        make(folder, *this);
        testing_support::WriteFolderArchive(folder.string(), Archive(".zelarchive"));
        Run("tar -czf " + Archive(".tar.gz") + " -C " + folder.string() + " .");
    }
    ~ContentSet() {
        std::error_code ignored;
        fs::remove_all(Scratch(), ignored);
    }
    std::string Archive(const char* suffix) const { return (Scratch() / (name + suffix)).string(); }
};

const ContentSet& LargeFile() {
    static const ContentSet set("large", [](const fs::path& folder, ContentSet& content) {
        std::mt19937 generator(2026);
        std::ofstream out(folder / "node-payload.bin", std::ios::binary);
        WriteText(out, kLargeFileBytes, generator);
        content.bytes = kLargeFileBytes;
        content.files = 1;
    });
    return set;
}

const ContentSet& SmallFiles() {
    static const ContentSet set("tree", [](const fs::path& folder, ContentSet& content) {
        std::mt19937 generator(2026);
        for (int index = 0; index < kFolders; ++index) {
            const fs::path dir =
                folder / ("pkg" + std::to_string(index / 100)) / ("mod" + std::to_string(index));
            fs::create_directories(dir);
            for (int file = 0; file < kFilesPerFolder; ++file) {
                std::ofstream out(dir / ("file" + std::to_string(file) + ".js"), std::ios::binary);
                const std::size_t size = 200 + generator() % 4000;
                WriteText(out, size, generator);
                content.bytes += size;
                ++content.files;
            }
        }
    });
    return set;
}

// An empty folder to extract into.
fs::path FreshOutput() {
    const fs::path out = Scratch() / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    return out;
}

enum class Tool { Zelarchive, Tar, TarSync };

void Extract(benchmark::State& state, const ContentSet& content, Tool tool) {
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = FreshOutput();
        state.ResumeTiming();
        if (tool == Tool::Zelarchive)
            ExtractArchiveFile(FileLocation(content.Archive(".zelarchive")),
                               FileLocation(out.string()));
        else
            Run("tar -xzf " + content.Archive(".tar.gz") + " -C " + out.string() +
                (tool == Tool::TarSync ? " && sync -f " + out.string() : std::string()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(content.bytes) * state.iterations());
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(content.files * state.iterations()), benchmark::Counter::kIsRate);
}

void LargeFileZelarchive(benchmark::State& state) {
    Extract(state, LargeFile(), Tool::Zelarchive);
}
void LargeFileTar(benchmark::State& state) {
    Extract(state, LargeFile(), Tool::Tar);
}
void SmallFilesZelarchive(benchmark::State& state) {
    Extract(state, SmallFiles(), Tool::Zelarchive);
}
void SmallFilesTar(benchmark::State& state) {
    Extract(state, SmallFiles(), Tool::Tar);
}
void SmallFilesTarSync(benchmark::State& state) {
    Extract(state, SmallFiles(), Tool::TarSync);
}

BENCHMARK(LargeFileZelarchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(LargeFileTar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(SmallFilesZelarchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(SmallFilesTar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(SmallFilesTarSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
