#include "support/TemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace testing_support {

TemporaryDirectory::TemporaryDirectory()
    : TemporaryDirectory(std::filesystem::temp_directory_path().string()) {}

TemporaryDirectory::TemporaryDirectory(const std::string& parent) {
    std::string pattern = (std::filesystem::path(parent) / "zel-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = buffer.data();
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Tests may leave read-only entries behind; restore write access before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (!it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryDirectory::Put(const std::string& name, const std::string& bytes) const {
    std::string path = *this / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

TemporarySystemRoot::TemporarySystemRoot() {
    if (const char* value = std::getenv("ZEL_SYSTEM_ROOT")) {
        previous_ = value;
        hadPrevious_ = true;
    }
    ::setenv("ZEL_SYSTEM_ROOT", Path().c_str(), 1);
}

TemporarySystemRoot::~TemporarySystemRoot() {
    if (hadPrevious_)
        ::setenv("ZEL_SYSTEM_ROOT", previous_.c_str(), 1);
    else
        ::unsetenv("ZEL_SYSTEM_ROOT");
}

} // namespace testing_support
