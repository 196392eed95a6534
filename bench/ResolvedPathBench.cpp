// Where a path truly leads (win32/ResolvedPath.h), as the service resolves its log paths, data
// folders and install folder before it writes or locks down: a path of folders only, and one
// through root's links (an absolute one, a relative one, and one whose target climbs with "..").
#include "win32/ResolvedPath.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Tree {
    Tree() {
        char pattern[] = "/tmp/zel-bench-XXXXXX";
        top = ::mkdtemp(pattern);
        std::filesystem::create_directories(top + "/var/lib/zel/nerio/data/logs");
        std::filesystem::create_directories(top + "/volumes/data/app/current");
        ::symlink((top + "/volumes/data").c_str(), (top + "/var/lib/zel/data").c_str());
        ::symlink("app/current", (top + "/volumes/data/app-link").c_str());
        ::symlink("../zel/nerio/data", (top + "/var/lib/zel/data-up").c_str());
    }
    ~Tree() { std::filesystem::remove_all(top); }
    std::string top;
};

Tree& TheTree() {
    static Tree tree;
    return tree;
}

void Resolve(benchmark::State& state, const std::string& below) {
    const std::string path = TheTree().top + below;
    for (auto _ : state)
        benchmark::DoNotOptimize(win32::GetResolvedPathNameW(path.c_str()));
}

void ResolveFolders(benchmark::State& state) {
    Resolve(state, "/var/lib/zel/nerio/data/logs/service.log");
}
BENCHMARK(ResolveFolders);

void ResolveThroughLinks(benchmark::State& state) {
    Resolve(state, "/var/lib/zel/data/app-link/../../../../var/lib/zel/data-up/logs/service.log");
}
BENCHMARK(ResolveThroughLinks);

} // namespace
