// A walk of the tree below an open folder, depth first, that reaches every entry from the handle
// of the folder that listed it and never by path: a folder swapped for a link meanwhile, or a
// link planted in the tree, cannot lead it outside. It meets every name the file system holds,
// one holding a '\' too (win32::ListFolderW), and never enters a reparse point: a link, or a
// folder where a file system is mounted, is an entry of the tree, what it leads to is not.
//
// Only the top's handle and the deepest folder's are held: the walk comes back up through ".."
// (win32::OpenParentFolderW) and goes on only in the very folder it came down from (its volume
// and file index), the top included, so a tree of any depth takes a few descriptors. Per level it
// keeps the folder's name and what is left of its listing, never a whole path: a location is
// spelt only when one is asked for, for a message.
//
// What it guarantees when a folder is moved while the walk is inside it: a handle follows the
// folder it holds, as on Windows, so what the walk reaches below a folder moved out of the tree
// (what it empties, or locks down) may be where that folder went; once it comes back up from
// there, it finds itself outside the folder it came down from and ends with error 3, instead of
// going on outside the tree.
#pragma once

#include "foundation/files/FileLocation.h"
#include "foundation/threads/AutoHandle.h"
#include "win32/FolderEntries.h"

#include <cstddef>
#include <string>
#include <vector>

class TreeWalk {
public:
    // What a walk does with the entries it meets.
    class Visitor {
    public:
        // The entry `entry` of the open folder `folder`. Returns the entry opened as a folder
        // (win32::OpenEntryW) for the walk to go below it next, or no handle to go on beside it.
        // A reparse point returned is closed without being entered, and never left.
        virtual AutoHandle Visit(win32::HANDLE folder, win32::ListedEntry& entry) = 0;
        // Everything below the folder `name` of the open folder `folder` has been visited.
        virtual void Leave(win32::HANDLE folder, const std::string& name) = 0;

    protected:
        ~Visitor() = default;
    };

    // The longest location a message gets, in UTF-16 units: the longest path Windows allows.
    // A longer one keeps its beginning and its end, with "..." for its middle.
    static constexpr std::size_t MessageLocationLimit = 32767;

    // The tree below the open folder `top`, known as `location`; both outlive the walk.
    TreeWalk(win32::HANDLE top, const FileLocation& location) : top_(top), location_(location) {}

    // Visits every entry below the top. A folder that cannot be listed ends the walk with the file
    // error of the changing table on that folder; a folder whose way back up is lost (moved out
    // of the folder it was reached from) with FileIOError on it, code 3 (path not found). What
    // the visitor throws ends the walk too.
    void Run(Visitor& visitor);

    // The location of `name` in the folder whose entries are being visited, for a message: built
    // in one pass, a name holding a '\' in the form of win32::NameForMessage, and no longer than
    // MessageLocationLimit.
    FileLocation LocationOf(const std::string& name) const;

    // How many folders below the top the folder whose entries are being visited is: 0 for the
    // top itself.
    std::size_t Depth() const noexcept { return levels_.empty() ? 0 : levels_.size() - 1; }

private:
    // Where a folder is: what the way back up through ".." must arrive in again.
    struct FolderIdentity {
        win32::DWORD volume = 0;
        win32::DWORD indexHigh = 0;
        win32::DWORD indexLow = 0;
        bool operator==(const FolderIdentity&) const = default;
    };
    // One folder of the way down: its name in the folder above, where it is, its listing and how
    // far through it the walk is.
    struct Level {
        std::string name;
        FolderIdentity identity;
        std::vector<win32::ListedEntry> entries;
        std::size_t next = 0;
    };

    win32::HANDLE Folder() const;
    // Where `folder` is, and its attributes; false with the last error set when it cannot be told.
    static bool Identify(win32::HANDLE folder, FolderIdentity& identity, win32::DWORD& attributes);
    void Descend(AutoHandle folder, std::string name);
    // Back in the folder above the deepest one, which the visitor then leaves.
    void Climb(Visitor& visitor);

    win32::HANDLE top_;
    const FileLocation& location_;
    std::vector<Level> levels_;
    AutoHandle deepest_; // the deepest level's folder, below the top
};
