// A folder held open, and the folders and files below it reached without passing a symbolic
// link, for filling a tree that must stay inside it: a link planted in the tree, or a folder
// swapped for one, cannot carry a file outside.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/files/FileLocation.h"
#include "foundation/threads/AutoHandle.h"

#include <utility>
#include <vector>

class OpenFolder {
public:
    OpenFolder() = default;
    // The folder at `location`, its path taken as any location's is.
    explicit OpenFolder(const FileLocation& location);
    // The folder that `segments` (single names) name below `base`. A link on the way is refused
    // (file error 681) and so is a missing folder (3), unless `create`: then missing folders are
    // made and a link where the last one should be is replaced by a folder. A folder where a file
    // system is mounted, on the way or the last, is not entered: file error 170 (in use) on it,
    // since what is mounted there is no part of the tree below `base`; a file bound where a folder
    // should be gives 170 too, as it can become no folder without an unmount.
    OpenFolder(const OpenFolder& base, const std::vector<TextRange>& segments, bool create);

    // The folder at `location`, resolved already (no link, no "." or ".."), reached from the root
    // one name at a time with no link followed, across the volumes mounted on the way: a folder
    // swapped for a link since it was resolved fails with 681, and so does a link in its place.
    static OpenFolder ReachedWithoutLinks(const FileLocation& location);

    bool IsOpen() const noexcept { return handle_.IsValid(); }
    win32::HANDLE Handle() const noexcept { return handle_.Get(); }
    const FileLocation& Location() const noexcept { return location_; }

    // Deletes the file `name` of this folder; a link there is removed, never followed. Failures
    // through the changing table.
    void DeleteFile(TextRange name) const;

private:
    OpenFolder(const FileLocation& location, AutoHandle handle)
        : location_(location), handle_(std::move(handle)) {}

    FileLocation location_;
    AutoHandle handle_;
};
