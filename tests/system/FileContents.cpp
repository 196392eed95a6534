#include "system/FileContents.h"

#include <filesystem>
#include <fstream>

namespace system_tests {

std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return {};
    std::string bytes(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file ? bytes : std::string();
}

std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        if (entry.is_regular_file())
            contents[std::filesystem::relative(entry.path(), folder).string()] =
                FileBytes(entry.path().string());
    }
    return contents;
}

std::vector<std::string> DifferingFiles(const std::string& folder, const std::string& other) {
    const std::map<std::string, std::string> contents = FolderContents(folder);
    const std::map<std::string, std::string> otherContents = FolderContents(other);
    std::vector<std::string> differing;
    for (const auto& [name, bytes] : contents) {
        const auto found = otherContents.find(name);
        if (found == otherContents.end() || found->second != bytes)
            differing.push_back(name);
    }
    for (const auto& [name, bytes] : otherContents) {
        if (!contents.contains(name))
            differing.push_back(name);
    }
    return differing;
}

bool SameBytes(const std::string& path, const std::string& other) {
    const std::string bytes = FileBytes(path);
    return !bytes.empty() && bytes == FileBytes(other);
}

} // namespace system_tests
