// Parsing a 5 MB site manifest into a value tree, fed in 4096-byte chunks as ParseJSON reads
// a download, against Node's JSON.parse of the same file measured in the same run (Node times
// its own parses; the benchmark reports them as manual times).
#include "documents/json/JSONValue.h"
#include "documents/json/ParseJSON.h"
#include "foundation/streams/ConstDataReader.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t targetSize = 5 * 1000 * 1000;
constexpr int nodeParses = 30;

std::string HexDigits(std::mt19937_64& engine, std::size_t count) {
    std::string hex;
    for (std::size_t i = 0; i < count; ++i)
        hex += "0123456789abcdef"[engine() & 15];
    return hex;
}

// The shape the root server answers with: an object whose "files" array holds one object per
// file, with its name, size, digests and download path.
std::string Manifest() {
    std::mt19937_64 engine(7);
    std::string text = "{\"id\":42,\"name\":\"Nerio Common\",\"version\":17,\"files\":[";
    for (int index = 0; text.size() < targetSize; ++index) {
        if (index != 0)
            text += ",";
        const std::string name = "service-app/node_modules/package-" + std::to_string(index) +
                                 "/lib/module-" + std::to_string(engine() % 1000) + ".js";
        text += "{\"name\":\"" + name + "\",\"size\":" + std::to_string(engine() % 5000000) +
                ",\"hashes\":{\"sha1\":\"" + HexDigits(engine, 40) + "\",\"sha256\":\"" +
                HexDigits(engine, 64) + "\"},\"url\":\"/nerio-sites/42/files/" +
                std::to_string(index) +
                "?v=17\",\"executable\":" + (index % 7 == 0 ? "true" : "false") + "}";
    }
    text += "]}";
    return text;
}

const std::string& ManifestText() {
    static const std::string text = Manifest();
    return text;
}

const std::string& ManifestFile() {
    static const std::string path = [] {
        std::string file =
            (std::filesystem::temp_directory_path() / "nerio-json-bench-manifest.json").string();
        std::ofstream(file, std::ios::binary) << ManifestText();
        return file;
    }();
    return path;
}

// Parsing into a tree, as JSON.parse is timed; the tree is released outside the timed part (Node
// leaves that to its collector).
void ParseJSON_4096ByteChunks(benchmark::State& state) {
    const std::string& text = ManifestText();
    for (auto _ : state) {
        ConstDataReader reader(text);
        SharingPtr<JSONValue> value = ParseJSON(reader);
        benchmark::DoNotOptimize(value.get());
        state.PauseTiming();
        value.Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The same with the release of the tree timed too.
void ParseJSONAndRelease_4096ByteChunks(benchmark::State& state) {
    const std::string& text = ManifestText();
    for (auto _ : state) {
        ConstDataReader reader(text);
        SharingPtr<JSONValue> value = ParseJSON(reader);
        benchmark::DoNotOptimize(value.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Node reads the file once, parses it a few times to warm up, then times each parse.
std::vector<double> NodeParseSeconds() {
    const std::string command =
        "node -e \"const text = require('fs').readFileSync(process.argv[1], 'utf8');"
        "for (let i = 0; i < 5; ++i) JSON.parse(text);"
        "for (let i = 0; i < " +
        std::to_string(nodeParses) +
        "; ++i) { const t = process.hrtime.bigint(); JSON.parse(text);"
        " console.log(Number(process.hrtime.bigint() - t) / 1e9); }\" " +
        ManifestFile();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run node");
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    if (pclose(pipe) != 0)
        throw std::runtime_error("node failed: " + output);
    std::vector<double> seconds;
    std::istringstream lines(output);
    for (double value; lines >> value;)
        seconds.push_back(value);
    return seconds;
}

void Node_JSONParse(benchmark::State& state) {
    const std::vector<double> seconds = NodeParseSeconds();
    std::size_t next = 0;
    for (auto _ : state)
        state.SetIterationTime(seconds.at(next++ % seconds.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ManifestText().size()));
}

} // namespace

// On a shared machine other work only ever adds time, so the least of the repetitions
// (--benchmark_repetitions) is the figure to compare.
double Least(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

BENCHMARK(ParseJSON_4096ByteChunks)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);
BENCHMARK(ParseJSONAndRelease_4096ByteChunks)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(Node_JSONParse)
    ->UseManualTime()
    ->Iterations(nodeParses)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);
