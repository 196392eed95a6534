// The entries of a directory that match a pattern, without "." and "..". The platform's search
// is matched again against the long name with the shell's pattern rules. With
// skip-illegal-names, entries whose names FileName refuses are counted and passed over instead.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/files/FileLocation.h"
#include "win32/FindFile.h"

#include <cstdint>

class DirectoryLoop {
public:
    // An empty pattern means "*.*".
    DirectoryLoop(const FileLocation& directory, TextRange pattern) {
        Start(directory, pattern, false);
    }
    DirectoryLoop() = default;
    ~DirectoryLoop();
    DirectoryLoop(const DirectoryLoop&) = delete;
    DirectoryLoop& operator=(const DirectoryLoop&) = delete;

    void Start(const FileLocation& directory, TextRange pattern, bool skipIllegalNames);
    bool HasEntry() const noexcept { return !done_; }
    void Next();

    const FileLocation& Location() const noexcept { return location_; }
    const win32::WIN32_FIND_DATAW& FindData() const noexcept { return data_; }
    std::uint32_t SkippedIllegalNames() const noexcept { return skippedIllegalNames_; }

private:
    void MoveToWantedEntry();
    bool Wanted(TextRange name);
    void CloseSearch() noexcept;

    bool done_ = true;
    bool skipIllegalNames_ = false;
    std::uint32_t skippedIllegalNames_ = 0;
    FileLocation directory_;
    win32::HANDLE search_ = nullptr;
    win32::WIN32_FIND_DATAW data_;
    FileLocation location_;
    AutoUString<UTF8> pattern_;
};
