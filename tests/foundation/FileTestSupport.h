// Small helpers of the file tests: whole-file contents and listings by the standard library.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace file_test {

inline void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::set<std::string> Names(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

inline bool IsReadOnly(const std::string& path) {
    auto perms = std::filesystem::status(path).permissions();
    using std::filesystem::perms;
    return (perms & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

} // namespace file_test
