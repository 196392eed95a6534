// Text hot paths against what a user would reach for instead: building strings by appending
// (std::string) and expanding a message template (snprintf).
#include "foundation/core/AutoUString.h"
#include "foundation/core/MessageTemplate.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

constexpr char piece[] = "name=value; ";

void AutoUStringAppend(benchmark::State& state) {
    const auto pieces = state.range(0);
    for (auto _ : state) {
        AutoUString<UTF8> text;
        for (int64_t i = 0; i < pieces; ++i)
            text.Append(piece);
        benchmark::DoNotOptimize(text.Begin());
    }
    state.SetBytesProcessed(state.iterations() * pieces * (sizeof piece - 1));
}

void StdStringAppend(benchmark::State& state) {
    const auto pieces = state.range(0);
    for (auto _ : state) {
        std::string text;
        for (int64_t i = 0; i < pieces; ++i)
            text.append(piece, sizeof piece - 1);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * pieces * (sizeof piece - 1));
}

BENCHMARK(AutoUStringAppend)->Arg(4)->Arg(64)->Arg(4096);
BENCHMARK(StdStringAppend)->Arg(4)->Arg(64)->Arg(4096);

const std::string path = "/opt/tavrin/zel-nerio/service-app/node_modules/package.json";
const std::string reason = "The system cannot find the file specified.";

void ExpandTemplateTwoValues(benchmark::State& state) {
    for (auto _ : state) {
        auto text = ExpandTemplate2("File error \"{e}\" at {p}", reason, path);
        benchmark::DoNotOptimize(text.Begin());
    }
}

void SnprintfTwoValues(benchmark::State& state) {
    for (auto _ : state) {
        char buffer[256];
        int length = std::snprintf(buffer, sizeof buffer, "File error \"%s\" at %s", reason.c_str(),
                                   path.c_str());
        std::string text(buffer, static_cast<std::size_t>(length));
        benchmark::DoNotOptimize(text.data());
    }
}

BENCHMARK(ExpandTemplateTwoValues);
BENCHMARK(SnprintfTwoValues);

} // namespace
