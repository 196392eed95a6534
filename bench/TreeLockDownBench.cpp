// The lock-down of a data folder as the service's start makes it (SetTreeSecurity, through root's
// link on the way): a folder of 20 folders with 10 files each, and its top alone.
#include "platform/DirectorySecurity.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct Tree {
    Tree() {
        char pattern[] = "/tmp/zel-bench-XXXXXX";
        top = ::mkdtemp(pattern);
        for (int folder = 0; folder < 20; ++folder) {
            const std::string path = top + "/volume/data/folder-" + std::to_string(folder);
            std::filesystem::create_directories(path);
            for (int file = 0; file < 10; ++file)
                std::ofstream(path + "/file-" + std::to_string(file)) << "x";
        }
        ::symlink((top + "/volume").c_str(), (top + "/link").c_str());
    }
    ~Tree() { std::filesystem::remove_all(top); }
    std::string top;
};

Tree& TheTree() {
    static Tree tree;
    return tree;
}

void LockDownTree(benchmark::State& state) {
    const FileLocation data(TextRange(TheTree().top + "/link/data"));
    for (auto _ : state)
        SetTreeSecurity(data, 2, true);
}
BENCHMARK(LockDownTree)->Unit(benchmark::kMicrosecond);

void LockDownFolder(benchmark::State& state) {
    const FileLocation data(TextRange(TheTree().top + "/link/data"));
    for (auto _ : state)
        SetDirectorySecurity(data, 2);
}
BENCHMARK(LockDownFolder)->Unit(benchmark::kMicrosecond);

} // namespace
