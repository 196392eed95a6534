#include "foundation/files/TreeWalk.h"

#include "foundation/files/FileErrorTables.h"
#include "foundation/files/FileIOError.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/NativePath.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace {

constexpr std::string_view elision = "...";

// A spelt location is made of escapes ("%XX", a '%' begins nothing else) and whole UTF-8
// characters; a character written escaped is the escapes of all its bytes, a lead byte's and
// those of its continuation bytes, and is cut as one. The byte an escape at `at` stands for.
unsigned char EscapedByte(std::string_view text, std::size_t at) noexcept {
    const auto digit = [&](std::size_t of) {
        const char hex = text[at + of];
        return hex <= '9' ? hex - '0' : hex - 'A' + 10;
    };
    return static_cast<unsigned char>(digit(1) << 4 | digit(2));
}

bool IsContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// How many bytes the UTF-8 character that `lead` begins has.
std::size_t CharacterLength(unsigned char lead) noexcept {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

bool IsEscapeAt(std::string_view text, std::size_t at) noexcept {
    return at + 3 <= text.size() && text[at] == '%';
}

// The length of the token that begins at `at`, and of the one that ends at `end`.
std::size_t TokenAt(std::string_view text, std::size_t at) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead != '%')
        return CharacterLength(lead);
    std::size_t end = at + 3;
    for (std::size_t bytes = CharacterLength(EscapedByte(text, at)); bytes > 1; --bytes) {
        if (!IsEscapeAt(text, end) || !IsContinuation(EscapedByte(text, end)))
            break;
        end += 3;
    }
    return end - at;
}

std::size_t TokenBefore(std::string_view text, std::size_t end) noexcept {
    if (end < 3 || text[end - 3] != '%') {
        std::size_t begin = end - 1;
        while (begin > 0 && IsContinuation(static_cast<unsigned char>(text[begin])))
            --begin;
        return end - begin;
    }
    // The escaped continuation bytes that end here, and the escaped lead before them, if any.
    std::size_t begin = end - 3;
    std::size_t continuations = 0;
    while (continuations < 4 && IsContinuation(EscapedByte(text, begin)) && begin >= 3 &&
           text[begin - 3] == '%') {
        begin -= 3;
        ++continuations;
    }
    if (continuations == 0 || IsContinuation(EscapedByte(text, begin)) ||
        CharacterLength(EscapedByte(text, begin)) <= continuations)
        return 3;
    return end - begin;
}

// What is left of a limit in UTF-16 units and in bytes.
struct Room {
    std::size_t units;
    std::size_t bytes;

    // Takes the token when it fits.
    bool Take(std::string_view token) noexcept {
        const std::size_t tokenUnits = token[0] == '%' ? token.size() : token.size() == 4 ? 2 : 1;
        if (tokenUnits > units || token.size() > bytes)
            return false;
        units -= tokenUnits;
        bytes -= token.size();
        return true;
    }
};

} // namespace

void TreeWalk::Run(Visitor& visitor) {
    levels_.clear();
    relistings_.clear();
    levels_.push_back({});
    win32::DWORD attributes = 0;
    if (!Identify(top_, levels_.back().identity, attributes) ||
        !win32::ListFolderW(top_, levels_.back().entries))
        ThrowLastFileError(FileErrorTable::Changing, Spell(levels_.size(), nullptr).Text());
    for (;;) {
        Level& level = levels_.back();
        if (level.next < level.entries.size()) {
            win32::ListedEntry& entry = level.entries[level.next++];
            missed_ = false;
            AutoHandle folder = visitor.Visit(Folder(), entry);
            if (missed_)
                NoteMissed(entry);
            else if (folder.IsValid())
                Descend(std::move(folder), entry);
        } else if (Relisting* relisting = DeepestRelisting();
                   relisting && !relisting->missed.empty()) {
            Relist(*relisting);
        } else if (levels_.size() > 1) {
            Climb(visitor);
        } else {
            return;
        }
    }
}

FileLocation TreeWalk::LocationOf(const std::string& name) const {
    return Spell(levels_.size(), &name);
}

FileLocation TreeWalk::Spell(std::size_t levels, const std::string* name) const {
    // The pieces of the text: the top's path, then each name below it with the '\' before it.
    const std::size_t pieces = levels + (name ? 1 : 0);
    std::string spelt; // the last piece asked for
    // The top ends with a separator only when it is one: the first name follows it directly.
    const std::string top = win32::PathForMessage(location_.Text().View());
    const bool topEndsWithSeparator = !top.empty() && IsFileSeparator(top.back());
    auto pieceAt = [&](std::size_t index) -> std::string_view {
        if (index == 0)
            return top;
        spelt.clear();
        if (index > 1 || !topEndsWithSeparator)
            spelt += '\\';
        spelt += win32::NameForMessage(index < levels ? levels_[index].name : *name);
        return spelt;
    };

    Room whole{MessageLocationLimit, MessageLocationByteLimit};
    bool fits = true;
    std::size_t bytes = 0;
    for (std::size_t index = 0; index < pieces && fits; ++index) {
        const std::string_view text = pieceAt(index);
        bytes += text.size();
        for (std::size_t at = 0; at < text.size() && fits; at += TokenAt(text, at))
            fits = whole.Take(text.substr(at, TokenAt(text, at)));
    }
    if (fits) {
        std::string text;
        text.reserve(bytes);
        for (std::size_t index = 0; index < pieces; ++index)
            text += pieceAt(index);
        return FileLocation(std::move(text));
    }

    // Its beginning and its end, each of half the room the elision leaves, cut between tokens.
    const Room side{(MessageLocationLimit - elision.size()) / 2,
                    (MessageLocationByteLimit - elision.size()) / 2};
    std::string text;
    Room room = side;
    for (std::size_t index = 0, taken = 0; index < pieces; ++index) {
        const std::string_view piece = pieceAt(index);
        for (taken = 0; taken < piece.size(); taken += TokenAt(piece, taken))
            if (!room.Take(piece.substr(taken, TokenAt(piece, taken))))
                break;
        text += piece.substr(0, taken);
        if (taken < piece.size())
            break;
    }
    text += elision;
    std::vector<std::string> ends; // of the last pieces, the last first
    room = side;
    for (std::size_t index = pieces; index-- > 0;) {
        const std::string_view piece = pieceAt(index);
        std::size_t kept = piece.size();
        for (; kept > 0; kept -= TokenBefore(piece, kept))
            if (!room.Take(piece.substr(kept - TokenBefore(piece, kept), TokenBefore(piece, kept))))
                break;
        ends.emplace_back(piece.substr(kept));
        if (kept > 0)
            break;
    }
    for (auto end = ends.rbegin(); end != ends.rend(); ++end)
        text += *end;
    return FileLocation(std::move(text));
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

bool TreeWalk::IsListed(const win32::ListedEntry& entry,
                        const win32::BY_HANDLE_FILE_INFORMATION& information) noexcept {
    const win32::DWORD attributes = information.dwFileAttributes;
    const bool mountPoint = (attributes & win32::FILE_ATTRIBUTE_REPARSE_POINT) &&
                            attributes != win32::FILE_ATTRIBUTE_REPARSE_POINT;
    return mountPoint || (std::uint64_t{information.nFileIndexHigh} << 32 |
                          information.nFileIndexLow) == entry.fileIndex;
}

void TreeWalk::NoteMissed(win32::ListedEntry& entry) {
    // Its file is looked for in the next listing when the folder held it when first listed, or
    // when a listing found it under this name: one made beside the walk and gone again is none of
    // the walk's. Its name is not met.
    Relisting& relisting = relistings_[levels_.size() - 1];
    if (relisting.listings == 0 ||
        std::binary_search(relisting.sought.begin(), relisting.sought.end(), entry.fileIndex))
        relisting.missed.push_back(entry.fileIndex);
    entry.name.clear();
}

void TreeWalk::Descend(AutoHandle folder, win32::ListedEntry& entry) {
    Level level;
    win32::DWORD attributes = 0;
    if (!Identify(folder.Get(), level.identity, attributes))
        ThrowLastFileError(FileErrorTable::Changing, LocationOf(entry.name).Text());
    // A link, or a folder where another file system is mounted: what it leads to is no part of
    // the tree.
    if (attributes & win32::FILE_ATTRIBUTE_REPARSE_POINT)
        return;
    const std::uint64_t index =
        std::uint64_t{level.identity.indexHigh} << 32 | level.identity.indexLow;
    // Another folder at the listed name: the listed one is looked for.
    if (index != entry.fileIndex) {
        NoteMissed(entry);
        return;
    }
    // Met again under another name since the folder above was listed again: walked already.
    if (const Relisting* relisting = DeepestRelisting();
        relisting && std::binary_search(relisting->met.begin(), relisting->met.end(), index))
        return;
    if (!win32::ListFolderW(folder.Get(), level.entries))
        ThrowLastFileError(FileErrorTable::Changing, LocationOf(entry.name).Text());
    // The name goes down with the level and comes back when the walk climbs out of it.
    level.name = std::move(entry.name);
    levels_.push_back(std::move(level));
    // The folder above is reached again through "..".
    deepest_ = std::move(folder);
}

void TreeWalk::Climb(Visitor& visitor) {
    std::string name = std::move(levels_.back().name);
    levels_.pop_back();
    relistings_.erase(levels_.size());
    // Held until the visitor has left it.
    const AutoHandle left = std::move(deepest_);
    AutoHandle above(win32::OpenParentFolderW(left.Get()));
    // The folder left may have been moved out of the one it was reached from: whatever ".."
    // leads to then is no part of the walk. The folder it came down from is then reached again
    // from the top, and the walk goes on there; the way back is lost only when that folder has
    // left its name too.
    FolderIdentity identity;
    win32::DWORD attributes = 0;
    win32::DWORD code = win32::ERROR_PATH_NOT_FOUND;
    if (!above.IsValid() || !Identify(above.Get(), identity, attributes))
        code = win32::GetLastError();
    else if (identity == levels_.back().identity || ReachAgain(above))
        code = win32::ERROR_SUCCESS;
    if (code != win32::ERROR_SUCCESS)
        throw FileIOError(LocationOf(name).Text(), static_cast<std::int32_t>(code));
    // Back at the top, the walk goes on with the top's own handle.
    deepest_ = levels_.size() == 1 ? AutoHandle() : std::move(above);
    Level& level = levels_.back();
    win32::ListedEntry& entry = level.entries[level.next - 1];
    entry.name = std::move(name);
    missed_ = false;
    visitor.Leave(Folder(), entry, left.Get());
    // Not taken where it was listed: looked for again, and walked again where it is found.
    if (missed_)
        NoteMissed(entry);
}

bool TreeWalk::ReachAgain(AutoHandle& reached) const {
    AutoHandle current;
    for (std::size_t depth = 1; depth < levels_.size(); ++depth) {
        AutoHandle next(
            win32::OpenEntryW(depth == 1 ? top_ : current.Get(), levels_[depth].name.c_str()));
        FolderIdentity identity;
        win32::DWORD attributes = 0;
        if (!next.IsValid() || !Identify(next.Get(), identity, attributes) ||
            !(identity == levels_[depth].identity) ||
            (attributes & win32::FILE_ATTRIBUTE_REPARSE_POINT))
            return false;
        current = std::move(next);
    }
    reached = std::move(current);
    return true;
}

TreeWalk::Relisting* TreeWalk::DeepestRelisting() {
    if (relistings_.empty())
        return nullptr;
    const auto found = relistings_.find(levels_.size() - 1);
    return found == relistings_.end() ? nullptr : &found->second;
}

void TreeWalk::Relist(Relisting& relisting) {
    Level& level = levels_.back();
    if (relisting.listings == RelistingLimit)
        ThrowFileError(FileErrorTable::Changing, win32::ERROR_FILE_NOT_FOUND,
                       Spell(levels_.size(), nullptr).Text());
    std::vector<win32::ListedEntry> listed;
    if (!win32::ListFolderW(Folder(), listed))
        ThrowLastFileError(FileErrorTable::Changing, Spell(levels_.size(), nullptr).Text());
    ++relisting.listings;
    // The files missed that are still there, under whatever name; the others were removed.
    std::sort(relisting.missed.begin(), relisting.missed.end());
    relisting.sought.clear();
    for (const win32::ListedEntry& entry : listed)
        if (std::binary_search(relisting.missed.begin(), relisting.missed.end(), entry.fileIndex))
            relisting.sought.push_back(entry.fileIndex);
    std::sort(relisting.sought.begin(), relisting.sought.end());
    relisting.missed.clear();
    // Next: the names that hold a file missed, at once, before they change again, a name met
    // too; then the names not met yet, also when no file missed is left: an entry renamed while
    // the folder was listed before may have been in neither listing. The names met stay, to be
    // told from new ones later.
    auto sought = [&](const win32::ListedEntry& entry) {
        return std::binary_search(relisting.sought.begin(), relisting.sought.end(),
                                  entry.fileIndex);
    };
    std::erase_if(level.entries,
                  [](const win32::ListedEntry& entry) { return entry.name.empty(); });
    std::unordered_set<std::string_view> met;
    met.reserve(level.entries.size());
    relisting.met.clear();
    for (const win32::ListedEntry& entry : level.entries) {
        met.insert(entry.name);
        relisting.met.push_back(entry.fileIndex);
    }
    std::sort(relisting.met.begin(), relisting.met.end());
    std::erase_if(listed, [&](const win32::ListedEntry& entry) {
        return met.contains(entry.name) && !sought(entry);
    });
    met.clear();
    std::stable_partition(listed.begin(), listed.end(), sought);
    level.next = level.entries.size();
    std::move(listed.begin(), listed.end(), std::back_inserter(level.entries));
}
