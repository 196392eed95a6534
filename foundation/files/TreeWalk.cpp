#include "foundation/files/TreeWalk.h"

#include "foundation/files/FileErrorTables.h"
#include "foundation/files/FileIOError.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/NativePath.h"

#include <string_view>
#include <utility>

namespace {

constexpr std::string_view elision = "...";

// The UTF-16 units of the UTF-8 character a byte begins: a four-byte one is a surrogate pair,
// and a byte inside a character counts nothing.
std::size_t UnitsBegunBy(char byte) noexcept {
    const auto value = static_cast<unsigned char>(byte);
    if ((value & 0xC0) == 0x80)
        return 0;
    return value >= 0xF0 ? 2 : 1;
}

bool InsideCharacter(char byte) noexcept {
    return UnitsBegunBy(byte) == 0;
}

// The text, or beyond the limit its beginning and its end with the elision between, cut between
// whole characters.
std::string BoundedForMessage(std::string text) {
    std::size_t units = 0;
    for (char byte : text)
        units += UnitsBegunBy(byte);
    if (units <= TreeWalk::MessageLocationLimit)
        return text;
    const std::size_t side = (TreeWalk::MessageLocationLimit - elision.size()) / 2;
    std::size_t head = 0;
    for (std::size_t kept = 0; head < text.size(); ++head) {
        kept += UnitsBegunBy(text[head]);
        if (kept > side)
            break;
    }
    std::size_t tail = text.size();
    for (std::size_t kept = 0; tail > head; --tail) {
        kept += UnitsBegunBy(text[tail - 1]);
        if (kept > side)
            break;
    }
    while (tail < text.size() && InsideCharacter(text[tail]))
        ++tail;
    text.replace(head, tail - head, elision);
    return text;
}

} // namespace

void TreeWalk::Run(Visitor& visitor) {
    levels_.clear();
    levels_.push_back({});
    win32::DWORD attributes = 0;
    if (!Identify(top_, levels_.back().identity, attributes) ||
        !win32::ListFolderW(top_, levels_.back().entries))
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
    const std::string_view top = location_.Text().View();
    std::vector<std::string> spelled;
    spelled.reserve(levels_.size());
    std::size_t length = top.size() + 1;
    for (std::size_t index = 1; index <= levels_.size(); ++index) {
        spelled.push_back(
            win32::NameForMessage(index < levels_.size() ? levels_[index].name : name));
        length += spelled.back().size() + 1;
    }
    std::string text;
    text.reserve(length);
    text.append(top);
    for (const std::string& part : spelled) {
        if (!text.empty() && !IsFileSeparator(text.back()))
            text += '\\';
        text += part;
    }
    return FileLocation(BoundedForMessage(std::move(text)));
}

win32::HANDLE TreeWalk::Folder() const {
    return levels_.size() == 1 ? top_ : deepest_.Get();
}

bool TreeWalk::Identify(win32::HANDLE folder, FolderIdentity& identity, win32::DWORD& attributes) {
    win32::BY_HANDLE_FILE_INFORMATION information;
    if (!win32::GetFileInformationByHandle(folder, &information))
        return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                information.nFileIndexLow};
    attributes = information.dwFileAttributes;
    return true;
}

void TreeWalk::Descend(AutoHandle folder, std::string name) {
    Level level{std::move(name)};
    win32::DWORD attributes = 0;
    if (!Identify(folder.Get(), level.identity, attributes))
        ThrowLastFileError(FileErrorTable::Changing, LocationOf(level.name).Text());
    // A link, or a folder where another file system is mounted: what it leads to is no part of
    // the tree.
    if (attributes & win32::FILE_ATTRIBUTE_REPARSE_POINT)
        return;
    if (!win32::ListFolderW(folder.Get(), level.entries))
        ThrowLastFileError(FileErrorTable::Changing, LocationOf(level.name).Text());
    levels_.push_back(std::move(level));
    // The folder above is reached again through "..".
    deepest_ = std::move(folder);
}

void TreeWalk::Climb(Visitor& visitor) {
    const std::string name = std::move(levels_.back().name);
    levels_.pop_back();
    AutoHandle above(win32::OpenParentFolderW(deepest_.Get()));
    // The folder left may have been moved out of the one it was reached from: whatever ".."
    // leads to then is no part of the walk, and the way back is lost.
    FolderIdentity identity;
    win32::DWORD attributes = 0;
    win32::DWORD code = win32::ERROR_PATH_NOT_FOUND;
    if (!above.IsValid() || !Identify(above.Get(), identity, attributes))
        code = win32::GetLastError();
    else if (identity == levels_.back().identity)
        code = win32::ERROR_SUCCESS;
    if (code != win32::ERROR_SUCCESS)
        throw FileIOError(LocationOf(name).Text(), static_cast<std::int32_t>(code));
    // Back at the top, the walk goes on with the top's own handle.
    deepest_ = levels_.size() == 1 ? AutoHandle() : std::move(above);
    visitor.Leave(Folder(), name);
}
