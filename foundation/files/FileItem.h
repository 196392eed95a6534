// A snapshot of one directory entry as the platform's search describes it. Its data change only
// through Refresh or SetLastWriteTime.
#pragma once

#include "foundation/files/FileLocation.h"
#include "win32/FindFile.h"

#include <cstdint>

class FileItem {
public:
    // FileItemError (code 0) when nothing is found there.
    explicit FileItem(const FileLocation& location);
    // From a directory search's entry, without a new lookup.
    FileItem(const win32::WIN32_FIND_DATAW& data, const FileLocation& location)
        : found_(true), data_(data), location_(location) {}

    // Looks the location up again; returns whether it was found.
    bool Refresh(const FileLocation& location);
    void RequireFound() const;

    bool Found() const noexcept { return found_; }
    FileLocation Location() const { return location_; }
    const win32::WIN32_FIND_DATAW& FindData() const noexcept { return data_; }
    std::uint64_t Size() const noexcept {
        return (std::uint64_t{data_.nFileSizeHigh} << 32) | data_.nFileSizeLow;
    }

    // Microseconds since 1970 (UTC, or local time on a FAT volume); stored and applied.
    void SetLastWriteTime(std::int64_t microseconds);
    // Applies the stored last-write time, clearing a read-only bit for the call. A symbolic
    // link is refused: changing operations never follow one.
    void ApplyLastWriteTime();

private:
    bool found_ = false;
    win32::WIN32_FIND_DATAW data_;
    FileLocation location_;
};

// Whether the volume keeps local times (FAT); the platform answers.
bool IsFATVolume(const FileLocation& location);

// The FILETIME that stores an instant (microseconds since 1970) as the last-write time of a file
// at `location`: UTC, or the local-time equivalent on a FAT volume.
win32::FILETIME LastWriteFileTime(const FileLocation& location, std::int64_t microseconds);
