// Reading a whole file: the file layer's drivers against a plain std::ifstream read and a raw
// read(2) loop with the same buffer size. The file is in the page cache, so the figures measure
// the per-chunk cost of the layer (handle-table lookup, positioned read, receiver call). And the
// open of a file alone, as the stand-in makes it (CreateFileW), against open(2).
#include "foundation/files/FileLocation.h"
#include "foundation/files/SendFile.h"
#include "foundation/streams/DataReceiver.h"
#include "win32/FileApi.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t fileSize = 16 << 20;

const std::string& BenchFile() {
    static const std::string path = [] {
        std::string name = "/tmp/zel-file-bench-" + std::to_string(::getpid());
        std::ofstream out(name, std::ios::binary);
        std::string block(1 << 20, 'x');
        for (std::size_t written = 0; written < fileSize; written += block.size())
            out << block;
        std::atexit([] { ::unlink(BenchFile().c_str()); });
        return name;
    }();
    return path;
}

class CountingReceiver : public DataReceiver {
public:
    void Receive(TextRange bytes) override { total += bytes.Length(); }
    std::size_t total = 0;
};

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

void BM_SendFileTo(benchmark::State& state) {
    FileLocation location(BenchFile());
    for (auto _ : state) {
        CountingReceiver receiver;
        SendFileTo(location, receiver);
        benchmark::DoNotOptimize(receiver.total);
    }
    SetBytes(state);
}

void BM_RawReadLoop4096(benchmark::State& state) {
    for (auto _ : state) {
        int descriptor = ::open(BenchFile().c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        std::size_t total = 0;
        for (ssize_t count; (count = ::read(descriptor, buffer, sizeof buffer)) > 0;)
            total += static_cast<std::size_t>(count);
        ::close(descriptor);
        benchmark::DoNotOptimize(total);
    }
    SetBytes(state);
}

void BM_ReadFileToStdString(benchmark::State& state) {
    FileLocation location(BenchFile());
    for (auto _ : state) {
        std::string contents = ReadFileToStdString(location);
        benchmark::DoNotOptimize(contents.data());
    }
    SetBytes(state);
}

void BM_IfstreamToString(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(BenchFile(), std::ios::binary);
        std::string contents(std::istreambuf_iterator<char>(in), {});
        benchmark::DoNotOptimize(contents.data());
    }
    SetBytes(state);
}

void BM_IfstreamSizedRead(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(BenchFile(), std::ios::binary | std::ios::ate);
        std::string contents(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
        benchmark::DoNotOptimize(contents.data());
    }
    SetBytes(state);
}

void BM_CreateFileOpenAndClose(benchmark::State& state) {
    for (auto _ : state) {
        win32::HANDLE file = win32::CreateFileW(
            BenchFile().c_str(), win32::GENERIC_READ, win32::FILE_SHARE_READ, nullptr,
            win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
        win32::CloseHandle(file);
    }
}

void BM_RawOpenAndClose(benchmark::State& state) {
    for (auto _ : state)
        ::close(::open(BenchFile().c_str(), O_RDONLY | O_CLOEXEC));
}

BENCHMARK(BM_SendFileTo);
BENCHMARK(BM_RawReadLoop4096);
BENCHMARK(BM_ReadFileToStdString);
BENCHMARK(BM_IfstreamToString);
BENCHMARK(BM_IfstreamSizedRead);
BENCHMARK(BM_CreateFileOpenAndClose);
BENCHMARK(BM_RawOpenAndClose);

} // namespace
