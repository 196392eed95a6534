#include "foundation/files/FileLocation.h"

#include "foundation/core/AsciiCase.h"
#include "foundation/core/Transcoding.h"
#include "foundation/files/FileIOError.h"
#include "win32/FileApi.h"

#include <algorithm>
#include <string_view>

namespace {

bool IsAsciiLetter(char byte) noexcept {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// Equal ignoring ASCII case, with '/' and '\\' as the same separator.
bool SameLocationText(std::string_view a, std::string_view b) noexcept {
    auto fold = [](char byte) { return byte == '/' ? '\\' : LowerAsciiByte(byte); };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return fold(x) == fold(y); });
}

std::size_t LastSeparator(std::string_view text) noexcept {
    return text.find_last_of("\\/");
}

// Strict: ill-formed UTF-8 throws WindowsCharacterSetResult.
std::u16string ToUtf16(TextRange text) {
    return std::u16string(U16FromU8(text).View());
}

bool EndsWith(std::u16string_view text, std::u16string_view tail) noexcept {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

PathRoot PathRoot::Of(TextRange range) noexcept {
    PathRoot root;
    std::string_view text = range.View();
    if (text.empty())
        return root;
    if (text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':') {
        root.drive = root.rooted = true;
        root.rootAlone = text.size() == 2;
        root.rootText = TextRange(range.begin, range.begin + 2);
        return root;
    }
    if (!IsFileSeparator(text[0]))
        return root;
    root.rooted = true;
    root.rootText = TextRange(range.begin, range.begin + 1);
    if (text.size() == 1) {
        root.rootAlone = true;
    } else if (text.size() > 2 && text[0] == '\\' && text[1] == '\\') {
        root.unc = true;
        std::size_t serverEnd = text.find_first_of("\\/", 2);
        root.rootAlone = serverEnd == std::string_view::npos;
        root.rootText = TextRange(
            range.begin, serverEnd == std::string_view::npos ? range.end : range.begin + serverEnd);
    }
    return root;
}

FileLocation::FileLocation(TextRange text) : text_(text) {
    DropTrailingSeparator();
}

FileLocation::FileLocation(AutoUString<UTF8>&& text) : text_(std::move(text)) {
    DropTrailingSeparator();
}

void FileLocation::DropTrailingSeparator() noexcept {
    if (text_.Length() >= 2 && IsFileSeparator(*(text_.End() - 1)))
        text_.SetEnd(text_.End() - 1);
}

std::u16string FileLocation::ToWindowsPath(std::size_t limit) const {
    if (text_.Length() < limit)
        return ToUtf16(text_);
    PathRoot root = PathRoot::Of(text_);
    if (!root.drive && !root.unc)
        return ToUtf16(text_);
    std::u16string path = ToUtf16(text_);
    if (path.size() < limit)
        return path;
    std::replace(path.begin(), path.end(), u'/', u'\\');
    // The long-path form does not resolve dot segments: such a path stays as it is.
    if (path.find(u"\\..\\") != std::u16string::npos ||
        path.find(u"\\.\\") != std::u16string::npos || EndsWith(path, u"\\.") ||
        EndsWith(path, u"\\.."))
        return path;
    if (root.drive)
        return u"\\\\?\\" + path;
    return u"\\\\?\\UNC" + path.substr(1);
}

FileLocation FileLocation::Parent() const {
    if (IsEmpty())
        throw EmptyFileLocationError();
    if (PathRoot::Of(text_).rootAlone)
        throw RootHasNoParent(text_, 0);
    std::size_t separator = LastSeparator(text_.View());
    if (separator == std::string_view::npos)
        throw InvalidFileLocation(text_, 0);
    if (separator == 0)
        return FileLocation("\\");
    return FileLocation(TextRange(text_.Begin(), text_.Begin() + separator));
}

bool FileLocation::IsRoot() const {
    if (IsEmpty())
        throw EmptyFileLocationError();
    return PathRoot::Of(text_).rootAlone;
}

FileName FileLocation::Name() const {
    std::string_view text = text_.View();
    std::size_t separator = LastSeparator(text);
    return FileName(separator == std::string_view::npos ? text : text.substr(separator + 1));
}

AutoUString<UTF8> FileLocation::NameText() const {
    return Name().Text();
}

win32::DWORD FileLocation::Attributes() const {
    if (IsEmpty())
        return win32::INVALID_FILE_ATTRIBUTES;
    return win32::GetFileAttributesW(ToString().c_str());
}

bool FileLocation::Exists() const {
    return Attributes() != win32::INVALID_FILE_ATTRIBUTES;
}

bool FileLocation::IsDirectory() const {
    win32::DWORD attributes = Attributes();
    if (attributes == win32::INVALID_FILE_ATTRIBUTES)
        throw InvalidFileAttrs(text_, 0);
    return (attributes & win32::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int FileLocation::Compare(const FileLocation& other) const noexcept {
    return CompareIgnoringAsciiCase(text_, other.text_);
}

bool FileLocation::IsAncestorOf(const FileLocation& other) const {
    auto same = [this](const FileLocation& location) {
        return SameLocationText(text_.View(), location.text_.View());
    };
    if (!IsEmpty() && !other.IsEmpty() && same(other))
        return false;
    FileLocation current = other;
    while (!current.IsRoot()) {
        current = current.Parent();
        if (same(current))
            return true;
    }
    return false;
}

std::ptrdiff_t FileLocation::FindLast(TextRange bytes, std::size_t start) const noexcept {
    std::size_t found = text_.View().rfind(bytes.View(), start);
    return found == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(found);
}

FileLocation ChildFileLocation(const FileLocation& parent, TextRange name) {
    if (parent.IsEmpty())
        throw EmptyFileLocationError();
    std::string_view text = name.View();
    std::size_t first = text.find_first_not_of("\\/");
    if (first == std::string_view::npos)
        return parent;
    text = text.substr(first, text.find_last_not_of("\\/") - first + 1);
    AutoUString<UTF8> child = parent.Text();
    if (!IsFileSeparator(*(child.End() - 1)))
        child.Append("\\");
    child.Append(text);
    return FileLocation(std::move(child));
}

bool IsFileLocation(const FileLocation& location) {
    win32::DWORD attributes = location.Attributes();
    if (attributes == win32::INVALID_FILE_ATTRIBUTES)
        throw InvalidFileAttrs(location.Text(), 0);
    return (attributes & win32::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

FileLocation GetCurrentDirectoryLocation() {
    return FileLocation(win32::GetCurrentDirectoryW());
}

FileLocation GetExecutableLocation() {
    return FileLocation(GetModuleFileText());
}
