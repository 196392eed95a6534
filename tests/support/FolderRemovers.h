// Other programs that remove folders of a tree while a walk runs, as an operator's clean-up job
// or an application's own does: at one exact moment of the walk, or beside it all along.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// Makes the folder `path` holding `files` files and a chain of `depth` folders "d" below it, each
// holding `files` files too, every entry open to its group and others: what a remover takes
// whole.
void MakeRemovableFolder(const std::string& path, int depth, int files);

// A moment of a walk at which another program removes a folder with all it holds.
struct RemovalMoment {
    const char* what;
    const char* operation; // before whose call of the stand-in
    int nth;               // of the calls of that operation from the walk's first listing on
    const char* removed;   // below the top, or "" for the top itself
};

// The tree the moments are made for, below the folder `top`, which it makes: the folder "a",
// holding four folders with a file each, beside five files "z0" to "z4", every entry open to its
// group and others. A walk reaches "a" second of all folders, and a folder of "a" first of all
// folders it climbs back from, with three folders of "a" not walked yet.
void MakeTreeForRemovalMoments(const std::string& top);

// The moments a walk of that tree is tried at: "a" between its opening and its listing, while it
// is listed, and while the walk climbs back to it; the top before it is listed, and while the walk
// climbs back to it.
const std::vector<RemovalMoment>& RemovalMoments();

// Arms the failure hook to remove at `moment` of the walk of `top` that comes next; `removed` is
// set once it did.
void RemoveAt(const RemovalMoment& moment, const std::string& top, std::atomic<bool>& removed);

// From the walk's first listing on (the first call of ListFolderW), `removers` threads each remove
// every one of the folders `paths` with all it holds, depth first (files, then the folders they
// leave empty), passing over what another took first, until all are gone or they are stopped.
class FolderRemovers {
public:
    FolderRemovers(std::vector<std::string> paths, int removers);
    ~FolderRemovers() { Stop(); }
    FolderRemovers(const FolderRemovers&) = delete;
    FolderRemovers& operator=(const FolderRemovers&) = delete;

    // Stops the removers and waits for them.
    void Stop();
    // Whether they started, and how many of the folders they removed before the walk did.
    bool Started() const { return started_; }
    int Removed() const { return removed_; }

private:
    void Remove();

    std::vector<std::string> paths_;
    int removers_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};
    std::atomic<int> removed_{0};
    std::vector<std::thread> threads_;
};

} // namespace testing_support
