#include "foundation/files/TreeWalk.h"

#include "foundation/files/FileErrorTables.h"
#include "foundation/files/FileIOError.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"

#include <utility>

void TreeWalk::Run(Visitor& visitor) {
    levels_.clear();
    levels_.push_back({});
    if (!win32::ListFolderW(top_, levels_.back().entries))
        ThrowLastFileError(FileErrorTable::Changing, location_.Text());
    for (;;) {
        Level& level = levels_.back();
        if (level.next < level.entries.size()) {
            // Moved out: going down adds a level, and the listing's memory goes as it is used.
            win32::ListedEntry entry = std::move(level.entries[level.next++]);
            if (AutoHandle folder = visitor.Visit(Folder(), entry); folder.IsValid())
                Descend(std::move(folder), std::move(entry.name));
        } else if (levels_.size() > 1) {
            Climb(visitor);
        } else {
            return;
        }
    }
}

FileLocation TreeWalk::LocationOf(const std::string& name) const {
    FileLocation location = location_;
    for (std::size_t index = 1; index < levels_.size(); ++index)
        location = ChildFileLocation(location, levels_[index].name);
    return ChildFileLocation(location, name);
}

win32::HANDLE TreeWalk::Folder() const {
    return levels_.size() == 1 ? top_ : deepest_.Get();
}

bool TreeWalk::Identify(win32::HANDLE folder, FolderIdentity& identity) {
    win32::BY_HANDLE_FILE_INFORMATION information;
    if (!win32::GetFileInformationByHandle(folder, &information))
        return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                information.nFileIndexLow};
    return true;
}

void TreeWalk::Descend(AutoHandle folder, std::string name) {
    Level level{std::move(name)};
    if (!Identify(folder.Get(), level.identity) || !win32::ListFolderW(folder.Get(), level.entries))
        ThrowLastFileError(FileErrorTable::Changing, LocationOf(level.name).Text());
    levels_.push_back(std::move(level));
    // The folder above is reached again through "..".
    deepest_ = std::move(folder);
}

void TreeWalk::Climb(Visitor& visitor) {
    const std::string name = std::move(levels_.back().name);
    levels_.pop_back();
    if (levels_.size() == 1) {
        deepest_ = AutoHandle();
    } else {
        AutoHandle above(win32::OpenParentFolderW(deepest_.Get()));
        // The folder left may have been moved out of the one it was reached from: whatever ".."
        // leads to then is no part of the walk, and the way back is lost.
        FolderIdentity identity;
        win32::DWORD code = win32::ERROR_PATH_NOT_FOUND;
        if (!above.IsValid() || !Identify(above.Get(), identity))
            code = win32::GetLastError();
        else if (identity == levels_.back().identity)
            code = win32::ERROR_SUCCESS;
        if (code != win32::ERROR_SUCCESS)
            throw FileIOError(LocationOf(name).Text(), static_cast<std::int32_t>(code));
        deepest_ = std::move(above);
    }
    visitor.Leave(Folder(), name);
}
