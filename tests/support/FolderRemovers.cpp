#include "support/FolderRemovers.h"

#include "support/ReplacedEntries.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// Whatever `path` holds, then `path` itself, each entry passed over when another took it first;
// whether this call removed `path`.
bool RemoveAllOf(const std::string& path) {
    std::error_code error;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path();
        struct stat status {};
        if (::lstat(entry.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            RemoveAllOf(entry);
        else
            ::unlink(entry.c_str());
    }
    return ::rmdir(path.c_str()) == 0;
}

void MakeOpenFolder(const std::string& path) {
    ::mkdir(path.c_str(), 0700);
    ::chmod(path.c_str(), 0777);
}

void MakeOpenFile(const std::string& path) {
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) {
        ::fchmod(made, 0666);
        ::close(made);
    }
}

} // namespace

void MakeRemovableFolder(const std::string& path, int depth, int files) {
    std::string folder = path;
    for (int level = 0; level <= depth; ++level) {
        MakeOpenFolder(folder);
        for (int i = 0; i < files; ++i)
            MakeOpenFile(folder + "/f" + std::to_string(i));
        folder += "/d";
    }
}

void MakeTreeForRemovalMoments(const std::string& top) {
    MakeOpenFolder(top);
    MakeOpenFolder(top + "/a");
    for (int i = 0; i < 4; ++i) {
        MakeOpenFolder(top + "/a/c" + std::to_string(i));
        MakeOpenFile(top + "/a/c" + std::to_string(i) + "/file");
    }
    for (int i = 0; i < 5; ++i)
        MakeOpenFile(top + "/z" + std::to_string(i));
}

const std::vector<RemovalMoment>& RemovalMoments() {
    // The top is listed first, "a" second; the first read of a listing's records asks the hook as
    // GetFileInformationByHandleEx, and the way back from the first folder of "a" walked is the
    // first call of OpenParentFolderW.
    static const std::vector<RemovalMoment> moments = {
        {"a folder between its opening and its listing", "ListFolderW", 2, "a"},
        {"a folder while it is listed", "GetFileInformationByHandleEx", 2, "a"},
        {"a folder while the walk climbs back to it", "OpenParentFolderW", 1, "a"},
        {"the top before it is listed", "ListFolderW", 1, ""},
        {"the top while the walk climbs back to a folder of it", "OpenParentFolderW", 1, ""},
    };
    return moments;
}

void RemoveAt(const RemovalMoment& moment, const std::string& top, std::atomic<bool>& removed) {
    const std::string path = *moment.removed ? top + "/" + moment.removed : top;
    std::function<void()> remove = [path, &removed] { removed = RemoveAllOf(path); };
    const std::string operation = moment.operation;
    if (operation == "ListFolderW")
        RunBeforeCall(operation, moment.nth, remove);
    else
        RunBeforeCall("ListFolderW", 1, [operation, nth = moment.nth, remove] {
            RunBeforeCall(operation, nth, remove);
        });
}

FolderRemovers::FolderRemovers(std::vector<std::string> paths, int removers)
    : paths_(std::move(paths)), removers_(removers) {
    RunBeforeCall("ListFolderW", 1, [this] {
        started_ = true;
        for (int i = 0; i < removers_; ++i)
            threads_.emplace_back([this] { Remove(); });
    });
}

void FolderRemovers::Remove() {
    for (const std::string& path : paths_) {
        struct stat status {};
        while (!stop_ && ::lstat(path.c_str(), &status) == 0)
            if (RemoveAllOf(path))
                ++removed_;
    }
}

void FolderRemovers::Stop() {
    stop_ = true;
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}

} // namespace testing_support
