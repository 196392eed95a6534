// Entries of a tree that an application replaces beside a walk, as a log rotation or a save by
// renaming does: each renamed away inside its own folder, and a new entry made at its name. Every
// entry the tree held at the start is held open as itself, so that what became of it can be told
// whatever names it has since, and whatever number a new entry takes.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// The trees whose entries are replaced: at the top, three files (one read-only) and two folders
// with a file each; or deep, in "x/y" (the top holding only "x", "x" only "y"), three files (one
// read-only), two folders with a file each, one file alone or one folder with a file alone (so
// that nothing else in it goes missing). Every entry may be written by its group and others but
// the read-only file, and every file holds "original".
enum class ReplaceableTree { Top, DeepFiles, DeepFolders, DeepFile, DeepFolder };
void MakeReplaceableTree(const std::string& top, ReplaceableTree shape);

class ReplacedEntries {
public:
    // What is made at the name of an entry renamed away, with group and other write access.
    enum class Kind {
        File,        // holding "new"
        Folder,      // holding a file "inside"
        EmptyFolder, // which a folder's removal would take
    };

    // When the entries of a folder are replaced during a walk.
    struct Step {
        std::string folder; // below the top, "" for the top
        int listings;       // once the walk has listed this many folders (calls of ListFolderW)
        // Then right before the first of these calls of the stand-in; after several, the first of
        // the next once one of them came.
        std::vector<std::vector<std::string>> before;
        Kind kind;
        int times = 1; // again at the same calls after each next listing, a chain
    };

    // Holds every entry below the existing folder `top`, not `top` itself.
    explicit ReplacedEntries(const std::string& top);
    ~ReplacedEntries();
    ReplacedEntries(const ReplacedEntries&) = delete;
    ReplacedEntries& operator=(const ReplacedEntries&) = delete;

    // Every entry of the folder `folder` (below the top, "" for the top) that the tree held at
    // the start, under whatever name it has now, gets a new name in that folder, and an entry of
    // `kind` is made at the name it had.
    void ReplaceIn(const std::string& folder, Kind kind);
    // Arms the failure hook to replace them at `step` of the walk that comes next; the armed
    // actions use this object, which outlives the walk (win32::ClearInjectedFailures after it).
    void ReplaceAt(const Step& step);
    // How many entries were replaced so far.
    int Replaced() const { return replaced_; }

    // The entries held at the start that a name still holds, where they are now: what an
    // emptying left.
    std::vector<std::string> Remaining() const;
    // Those of them that their group or others may read or write: what a lock-down left open.
    std::vector<std::string> OpenToOthers() const;

private:
    struct Held {
        int descriptor;
        dev_t device;
        ino_t inode;
    };
    std::vector<std::string> Select(const std::function<bool(mode_t mode)>& wanted) const;
    void ArmStep(std::size_t index);
    void ReplaceAndRearm();

    std::string top_;
    std::vector<Held> held_;
    int replaced_ = 0;
    Step step_;
    int timesLeft_ = 0;
};

// Runs a walk that either covers its tree or says it cannot: true when it returned, false when it
// ended with the file not found (FileNotFoundError, code 2) on the folder `folder` if one is
// given; anything else it throws is a test failure.
bool WalkCovered(const std::function<void()>& walk, const std::string& folder = "");

// Runs `action` right before the next call of whichever of the stand-in's `operations` comes
// first, once: a walk deletes a file listed as one at once ("DeleteFileInFolderW") and opens
// anything else first ("OpenEntryW").
void RunBeforeFirstOf(const std::vector<std::string>& operations, std::function<void()> action);

// Runs `action` right before the `nth` next call of the stand-in's `operation` (1: the next).
void RunBeforeCall(const std::string& operation, int nth, std::function<void()> action);

} // namespace testing_support
