// A walk of the tree below an open folder, depth first, that reaches every entry from the handle
// of the folder that listed it and never by path: a folder swapped for a link meanwhile, or a
// link planted in the tree, cannot lead it outside. It meets every name the file system holds,
// one holding a '\' too (win32::ListFolderW), and never enters a reparse point: a link, or a
// folder where a file system is mounted, is an entry of the tree, what it leads to is not.
//
// Only the top's handle and the deepest folder's are held: the walk comes back up through ".."
// (win32::OpenParentFolderW) and goes on only in the very folder it came down from (its volume
// and file index), the top included, so a tree of any depth takes a few descriptors. Per level it
// keeps the folder's name and its listing, never a whole path: a location is spelt only when one
// is asked for, for a message.
//
// What it guarantees when a folder is moved while the walk is inside it: a handle follows the
// folder it holds, as on Windows, so what the walk reaches below a folder moved out of the tree,
// or to another folder of it (what it empties, or locks down), may be where that folder went;
// once it comes back up from there, ".." leads elsewhere than to the folder it came down from,
// and it never goes on there: it reaches that folder again from the top, through the names it
// came down by, each the very folder it walked (volume and file index, no link, no mount point),
// and goes on with the rest of the tree. Only when one of them has left its name too is the way
// back lost: the walk ends with error 3 on the folder moved.
//
// An entry listed and gone when it is visited may have been renamed beside the walk rather than
// removed, and one that another entry stands in for at its name (a log rotated, a file saved by
// renaming it away and writing a new one) was: what is opened at a listed name is the listed entry
// only when its file index is the listed one (IsListed), and the walk goes below no other folder
// than the one listed. A visitor that must reach every entry says when it did not (MissedEntry),
// in Visit, for an entry gone or another at its name, or in Leave, for a folder it could not take
// there once walked: before the walk leaves that folder it lists it again, and when a file it
// missed is still there under some name (the file index the listing gives), it visits that name,
// then every name it has not met there yet, a folder it has walked from there already only once
// (one missed in Leave is walked again); what is no longer listed was removed. Entries made after
// the folder was first listed and gone again are not looked for. A folder whose missed files are
// still listed after RelistingLimit listings ends the walk.
//
// A folder removed beside the walk, between its opening and its listing, while it is listed or
// while the walk is below it, held nothing when it went, and its listing is empty
// (win32::ListFolderW): the walk passes over it and climbs on. ".." of a folder removed still leads
// to the folder it was in, which the walk checks as any other arrival, so it never leaves the tree
// that way either. The top removed once open is such a folder: the walk ends as over an empty
// one.
//
// So no entry that stays in its folder is left while the walk reports success, with two limits.
// An entry moved to another folder during the walk is no longer the walk's: nothing lists it
// where it went, and the walk takes it for removed. And a listing made while a folder changes
// shows each entry that does not change meanwhile once, but one renamed at that moment maybe under
// neither name (the rule of a directory read while it changes): a file renamed again while its
// folder is listed again may be taken for removed, as one moved away is.
#pragma once

#include "foundation/files/FileLocation.h"
#include "foundation/threads/AutoHandle.h"
#include "win32/FolderEntries.h"

#include <cstddef>
#include <cstdint>
#include <map>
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
        // Everything below the folder `entry` of the open folder `folder`, still open as `left`,
        // has been visited. Not called for a folder met again under another name after a new
        // listing, which is not walked again, unless the visitor said in Leave that it could not
        // take it there.
        virtual void Leave(win32::HANDLE folder, const win32::ListedEntry& entry,
                           win32::HANDLE left) = 0;

    protected:
        ~Visitor() = default;
    };

    // The longest location a message gets, in UTF-16 units (the longest path Windows allows) and
    // in bytes, whatever the bytes of its names are. A longer one keeps its beginning and its end,
    // with "..." for its middle.
    static constexpr std::size_t MessageLocationLimit = 32767;
    static constexpr std::size_t MessageLocationByteLimit = 64 * 1024;

    // How many times a folder is listed again when entries listed there go missing.
    static constexpr unsigned RelistingLimit = 32;

    // The tree below the open folder `top`, known as `location`; both outlive the walk.
    TreeWalk(win32::HANDLE top, const FileLocation& location) : top_(top), location_(location) {}

    // Visits every entry below the top. A folder removed meanwhile lists as empty; one that cannot
    // be listed ends the walk with the file error of the changing table on that folder; a folder
    // whose way back up is lost (moved out of the folder it was reached from, which cannot be
    // reached again from the top either) with FileIOError on it, code 3 (path not found); a
    // folder whose entries still go missing after RelistingLimit listings with FileNotFoundError
    // on it. What the visitor throws ends the walk too.
    void Run(Visitor& visitor);

    // Called by a visitor inside Visit or Leave: the entry it was given is not there. Its folder
    // is listed again before the walk leaves it, and what was not met there yet is visited.
    void MissedEntry() noexcept { missed_ = true; }

    // Whether the entry opened at the name of `entry`, described by `information`, is the one
    // listed there: the same file index, or a mount point, whose volume numbers its files anew.
    static bool IsListed(const win32::ListedEntry& entry,
                         const win32::BY_HANDLE_FILE_INFORMATION& information) noexcept;

    // The location of `name` in the folder whose entries are being visited, for a message: every
    // name in the form of win32::NameForMessage (the top's path as win32::PathForMessage writes
    // it), built in one pass and no longer than the message limits.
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
    // What a folder whose entries went missing needs to be listed again; kept beside the levels,
    // since few folders ever need it.
    struct Relisting {
        unsigned listings = 0;             // after the first
        std::vector<std::uint64_t> missed; // the files to look for in the next listing
        std::vector<std::uint64_t> sought; // the files missed that the last listing held
        std::vector<std::uint64_t> met;    // the files of the names met before it, sorted
    };
    // One folder of the way down: its name in the folder above, where it is, its listing and how
    // far through it the walk is (the names before `next` are those met; a missed one is
    // emptied).
    struct Level {
        std::string name;
        FolderIdentity identity;
        std::vector<win32::ListedEntry> entries;
        std::size_t next = 0;
    };

    win32::HANDLE Folder() const;
    // Where `folder` is, and its attributes; false with the last error set when it cannot be told.
    static bool Identify(win32::HANDLE folder, FolderIdentity& identity, win32::DWORD& attributes);
    // Below the folder the listed entry `entry` of the deepest level opened as; its name moves
    // with it.
    void Descend(AutoHandle folder, win32::ListedEntry& entry);
    // The entry `entry` of the deepest level was not there: looked for in the next listing.
    void NoteMissed(win32::ListedEntry& entry);
    // Back in the folder above the deepest one, which the visitor then leaves.
    void Climb(Visitor& visitor);
    // The deepest level's folder reached again from the top, one listed name at a time, each the
    // very folder walked there (volume and file index, no link, no mount point), as `reached`
    // (no handle for the top); false when one of them is no longer at its name.
    bool ReachAgain(AutoHandle& reached) const;
    // The deepest folder listed again, with the names not met yet to visit next.
    void Relist(Relisting& relisting);
    // The deepest folder's, when it has entries missed.
    Relisting* DeepestRelisting();
    // The location of the folder `levels` deep, or of `name` in it, for a message.
    FileLocation Spell(std::size_t levels, const std::string* name) const;

    win32::HANDLE top_;
    const FileLocation& location_;
    std::vector<Level> levels_;
    std::map<std::size_t, Relisting> relistings_; // by the index of their level
    AutoHandle deepest_;                          // the deepest level's folder, below the top
    bool missed_ = false;                         // said by the visitor of the entry being visited
};
