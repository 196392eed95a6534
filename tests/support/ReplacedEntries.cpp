#include "support/ReplacedEntries.h"

#include "foundation/files/FileIOError.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>
#include <utility>

namespace testing_support {

namespace {

[[noreturn]] void Throw(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The names in a folder but "." and "..".
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        Throw("listing " + folder);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// Where an entry held open as `descriptor` is now.
std::string PathOf(int descriptor) {
    char path[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(self.c_str(), path, sizeof path);
    return length < 0 ? self : std::string(path, static_cast<std::size_t>(length));
}

// A file holding `text`, with the mode `mode` whatever the process's mask.
void MakeFile(const std::string& path, const std::string& text, mode_t mode) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0 || ::write(file, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fchmod(file, mode) != 0)
        Throw("making " + path);
    ::close(file);
}

void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 || ::chmod(path.c_str(), 0777) != 0)
        Throw("making " + path);
}

} // namespace

void MakeReplaceableTree(const std::string& top, ReplaceableTree shape) {
    std::string folder = top;
    MakeFolder(top);
    if (shape != ReplaceableTree::Top) {
        for (const char* name : {"/x", "/y"})
            MakeFolder(folder += name);
    }
    const bool files = shape == ReplaceableTree::Top || shape == ReplaceableTree::DeepFiles;
    const bool folders = shape == ReplaceableTree::Top || shape == ReplaceableTree::DeepFolders;
    if (files || shape == ReplaceableTree::DeepFile)
        MakeFile(folder + "/a", "original", 0666);
    if (files) {
        MakeFile(folder + "/b", "original", 0666);
        MakeFile(folder + "/read-only", "original", 0444);
    }
    for (const char* name : {"/c", "/d"}) {
        if (folders || (shape == ReplaceableTree::DeepFolder && name[1] == 'c')) {
            MakeFolder(folder + name);
            MakeFile(folder + name + "/file", "original", 0666);
        }
    }
}

ReplacedEntries::ReplacedEntries(const std::string& top) : top_(top) {
    std::vector<std::string> folders = {top};
    while (!folders.empty()) {
        const std::string folder = folders.back();
        folders.pop_back();
        for (const std::string& name : NamesIn(folder)) {
            const std::string path = folder + "/" + name;
            const int descriptor = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            struct stat status {};
            if (descriptor < 0 || ::fstat(descriptor, &status) != 0)
                Throw("holding " + path);
            held_.push_back({descriptor, status.st_dev, status.st_ino});
            if (S_ISDIR(status.st_mode))
                folders.push_back(path);
        }
    }
}

ReplacedEntries::~ReplacedEntries() {
    for (const Held& held : held_)
        ::close(held.descriptor);
}

void ReplacedEntries::ReplaceIn(const std::string& folder, Kind kind) {
    const std::string path = folder.empty() ? top_ : top_ + "/" + folder;
    for (const std::string& name : NamesIn(path)) {
        const std::string entry = path + "/" + name;
        struct stat status {};
        if (::lstat(entry.c_str(), &status) != 0)
            continue;
        bool original = false;
        for (const Held& held : held_)
            original = original || (held.device == status.st_dev && held.inode == status.st_ino);
        if (!original)
            continue;
        const std::string away = entry + ".away" + std::to_string(++replaced_);
        if (::rename(entry.c_str(), away.c_str()) != 0)
            Throw("renaming " + entry);
        if (kind == Kind::File) {
            MakeFile(entry, "new", 0666);
        } else {
            MakeFolder(entry);
            if (kind == Kind::Folder)
                MakeFile(entry + "/inside", "new", 0666);
        }
    }
}

void ReplacedEntries::ReplaceAt(const Step& step) {
    step_ = step;
    timesLeft_ = step.times;
    RunBeforeCall("ListFolderW", step.listings, [this] { ArmStep(0); });
}

void ReplacedEntries::ArmStep(std::size_t index) {
    if (index + 1 == step_.before.size())
        RunBeforeFirstOf(step_.before[index], [this] { ReplaceAndRearm(); });
    else
        RunBeforeFirstOf(step_.before[index], [this, index] { ArmStep(index + 1); });
}

void ReplacedEntries::ReplaceAndRearm() {
    ReplaceIn(step_.folder, step_.kind);
    if (--timesLeft_ > 0)
        RunBeforeCall("ListFolderW", 1, [this] { ArmStep(0); });
}

std::vector<std::string> ReplacedEntries::Remaining() const {
    return Select([](mode_t) { return true; });
}

std::vector<std::string> ReplacedEntries::OpenToOthers() const {
    return Select([](mode_t mode) { return !S_ISLNK(mode) && (mode & 077) != 0; });
}

std::vector<std::string>
ReplacedEntries::Select(const std::function<bool(mode_t mode)>& wanted) const {
    std::vector<std::string> found;
    for (const Held& held : held_) {
        struct stat status {};
        if (::fstat(held.descriptor, &status) == 0 && status.st_nlink > 0 && wanted(status.st_mode))
            found.push_back(PathOf(held.descriptor));
    }
    return found;
}

bool WalkCovered(const std::function<void()>& walk, const std::string& folder) {
    try {
        walk();
        return true;
    } catch (const FileIOError& error) {
        EXPECT_EQ(typeid(error), typeid(FileNotFoundError)) << error.what();
        EXPECT_EQ(error.Code(), win32::ERROR_FILE_NOT_FOUND);
        if (!folder.empty()) {
            EXPECT_EQ(error.FirstLocation().View(), folder);
        }
        return false;
    }
}

void RunBeforeFirstOf(const std::vector<std::string>& operations, std::function<void()> action) {
    auto pending = std::make_shared<std::function<void()>>(std::move(action));
    for (const std::string& operation : operations)
        win32::RunBeforeNextCall(operation, [pending] {
            if (*pending)
                std::exchange(*pending, nullptr)();
        });
}

void RunBeforeCall(const std::string& operation, int nth, std::function<void()> action) {
    for (int call = 1; call < nth; ++call)
        action = [operation, action] { win32::RunBeforeNextCall(operation, action); };
    win32::RunBeforeNextCall(operation, action);
}

} // namespace testing_support
