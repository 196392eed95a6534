#include "foundation/archive/ExtractArchive.h"

#include "foundation/archive/CompressedFileReader.h"
#include "foundation/core/FormatError.h"
#include "foundation/core/Transcoding.h"
#include "foundation/files/FileDataSink.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/FileReader.h"
#include "foundation/files/FileReadingPath.h"
#include "foundation/files/FileWritingPath.h"
#include "foundation/files/OpenFolder.h"
#include "foundation/files/ResolveRelativeLocation.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/streams/DataStreamErrors.h"
#include "foundation/streams/IgnoreDataReceiver.h"
#include "foundation/streams/PushBackDataReader.h"
#include "foundation/streams/SectionReader.h"
#include "foundation/time/CalendarTime.h"
#include "foundation/time/TimeParser.h"
#include "win32/ErrorCodes.h"
#include "win32/NativePath.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr char kUtf8NameFlag = '2';
constexpr char kKind32 = '_';
constexpr char kKind64 = '1';
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;

std::uint8_t ReadByte(DataReader& reader) {
    char byte;
    reader.Read(std::span<char>(&byte, 1));
    return static_cast<std::uint8_t>(byte);
}

std::uint64_t ReadLittleEndian(DataReader& reader, std::size_t bytes) {
    unsigned char buffer[8];
    reader.Read(std::span<char>(reinterpret_cast<char*>(buffer), bytes));
    std::uint64_t value = 0;
    for (std::size_t i = bytes; i-- > 0;)
        value = value << 8 | buffer[i];
    return value;
}

struct EntryHeader {
    bool utf8Name = false;
    char kind = 0;
    char name[256];
    std::size_t nameLength = 0;
    char time[256];
    std::size_t timeLength = 0;
    std::uint64_t size = 0;
};

// False at the end record.
bool ReadEntryHeader(DataReader& reader, EntryHeader& entry) {
    char kind = static_cast<char>(ReadByte(reader));
    entry.utf8Name = kind == kUtf8NameFlag;
    if (entry.utf8Name)
        kind = static_cast<char>(ReadByte(reader));
    if (kind != kKind32 && kind != kKind64)
        throw FormatError();
    entry.kind = kind;
    entry.nameLength = ReadByte(reader);
    if (entry.nameLength == 0)
        return false;
    reader.Read(std::span<char>(entry.name, entry.nameLength));
    entry.timeLength = ReadByte(reader);
    if (entry.timeLength == 0)
        throw FormatError();
    reader.Read(std::span<char>(entry.time, entry.timeLength));
    entry.size = ReadLittleEndian(reader, kind == kKind64 ? 8 : 4);
    return true;
}

// The name as UTF-8 with '/' separators; a final zero byte is not part of it.
AutoUString<UTF8> EntryName(const EntryHeader& entry) {
    std::size_t length = entry.nameLength;
    if (entry.name[length - 1] == '\0')
        --length;
    const TextRange raw(entry.name, entry.name + length);
    AutoUString<UTF8> name = entry.utf8Name ? AutoUString<UTF8>(raw) : AnsiToU8(raw);
    std::replace(name.Begin(), name.End(), '\\', '/');
    return name;
}

// The entry's path below the target; a refused name is named whole, the entry it is.
std::vector<TextRange> EntrySegments(const AutoUString<UTF8>& name) {
    try {
        return ResolveRelativeSegments(name.Text());
    } catch (const IllegalFileName&) {
        throw IllegalFileName(name.Text());
    }
}

// The entry's content into its open file. The entry's time, when it parses and names a zone,
// is set on the open file before the flush that ends it, so the flush covers it too; a file
// keeps its writing time otherwise.
class EntryFileSink final : public FileDataSink {
public:
    EntryFileSink(WindowsPlatform::FileWritingPath& file, const EntryHeader& entry)
        : file_(file), entry_(entry) {
        SetTarget(file, 0);
    }

    void End() override {
        try {
            const CalendarTime time =
                ParseCalendarTime(TextRange(entry_.time, entry_.time + entry_.timeLength));
            file_.SetLastWriteTime(RoundDownToEvenSecond(time.ToMicroseconds()));
        } catch (...) {
        }
        FileDataSink::End();
    }

private:
    WindowsPlatform::FileWritingPath& file_;
    const EntryHeader& entry_;
};

// Reads the entry's content, exactly its size, into `sink`.
void SendContent(DataReader& entries, const EntryHeader& entry, DataReceiver& sink) {
    SectionReader content(entries, entry.size);
    DataReader::SendTo(content, sink);
    if (content.Remaining() != 0)
        throw NoMoreData();
}

// Writes exactly the entry's size of content into `file`, new in `folder`. A file whose content
// cannot be completed (cut short, corrupt, over the limit) is removed, so no partial file is left
// looking complete.
void ExtractFile(DataReader& entries, WindowsPlatform::FileWritingPath& file,
                 const OpenFolder& folder, TextRange name, const EntryHeader& entry) {
    try {
        EntryFileSink sink(file, entry);
        SendContent(entries, entry, sink);
        file.Close();
    } catch (...) {
        try {
            file.Close();
            folder.DeleteFile(name);
        } catch (...) {
        }
        throw;
    }
}

// Where the entries go: the target, opened once, and the folders below it, each reached
// without passing a link (a link planted in the target is never written through). The folder of
// the last file is kept, as an archive lists a folder's files together.
//
// What a file system mounted below the target holds is its own, as a container's volume is: an
// entry on or below a mount point, a folder or a mounted file, is not written, whatever the
// entry's kind (a new version may ship a file where a folder is mounted, or a folder where a file
// is bound), and the entries passed over are counted per mount point and logged once the
// extraction ends.
class Extraction {
public:
    explicit Extraction(const FileLocation& target) : targetLocation_(target) {}

    // False at the end record.
    bool ExtractEntry(DataReader& entries) {
        EntryHeader entry;
        if (!ReadEntryHeader(entries, entry))
            return false;
        const AutoUString<UTF8> name = EntryName(entry);
        std::vector<TextRange> segments = EntrySegments(name);
        if (!name.IsEmpty() && name.View().back() == '/') {
            if (entry.size != 0)
                throw FormatError();
            // A missing target is made with the first folder, as the folder's own parents are.
            if (!target_.IsOpen()) {
                targetLocation_.CreateDirectories();
                target_ = OpenFolder(targetLocation_);
            }
            if (!segments.empty())
                Reached([&] { OpenFolder(target_, segments, true); });
            return true;
        }
        // A file entry must name something below the target, not the target itself.
        if (segments.empty())
            throw FormatError();
        const TextRange fileName = segments.back();
        segments.pop_back();
        const OpenFolder* folder = nullptr;
        WindowsPlatform::FileWritingPath file;
        if (Reached([&] { folder = &FolderOf(segments); }) &&
            Reached([&] { file.CreateInFolder(*folder, fileName); })) {
            ExtractFile(entries, file, *folder, fileName, entry);
        } else {
            SendContent(entries, entry, IgnoreDataReceiver::Instance());
        }
        return true;
    }

    // One line for each mount point that entries were passed over on.
    void LogMountPointsKept() const {
        if (!IsLogCategoryEnabled("critical"))
            return;
        for (const auto& [location, count] : skipped_)
            LogStatement("critical") << "Skipped " << count << (count == 1 ? " entry" : " entries")
                                     << " of the archive on or below the mount point " << location;
    }

private:
    // Runs `reach`, which opens the folder or the file of an entry; false when it meets a mount
    // point (file error 170 on it), where the entry is counted as not written.
    template <typename Reach>
    bool Reached(Reach reach) {
        try {
            reach();
            return true;
        } catch (const FileIOError& error) {
            if (error.Code() != win32::ERROR_BUSY)
                throw;
            const std::string location = win32::PathForMessage(error.FirstLocation().View());
            auto kept = std::find_if(skipped_.begin(), skipped_.end(),
                                     [&](const auto& mount) { return mount.first == location; });
            if (kept == skipped_.end())
                skipped_.emplace_back(location, 1);
            else
                ++kept->second;
            return false;
        }
    }

    const OpenFolder& FolderOf(const std::vector<TextRange>& segments) {
        if (!target_.IsOpen())
            target_ = OpenFolder(targetLocation_);
        if (segments.empty())
            return target_;
        std::string relative;
        for (const TextRange& segment : segments)
            relative.append(segment.View()).push_back('/');
        if (relative != lastRelative_) {
            lastFolder_ = OpenFolder(target_, segments, false);
            lastRelative_ = std::move(relative);
        }
        return lastFolder_;
    }

    FileLocation targetLocation_;
    OpenFolder target_;
    std::string lastRelative_;
    OpenFolder lastFolder_;
    std::vector<std::pair<std::string, std::size_t>> skipped_; // mount point, entries passed over
};

} // namespace

std::int64_t RoundDownToEvenSecond(std::int64_t microseconds) {
    // The earliest even second of the range; no even second at or before an earlier value is
    // representable, so such values get this one.
    constexpr std::int64_t earliest = std::numeric_limits<std::int64_t>::min() /
                                      kMicrosecondsPerSecond / 2 * 2 * kMicrosecondsPerSecond;
    if (microseconds < earliest)
        return earliest;
    std::int64_t seconds = microseconds / kMicrosecondsPerSecond;
    if (microseconds % kMicrosecondsPerSecond < 0)
        --seconds; // whole seconds towards the past, also before 1970
    return (seconds & ~std::int64_t{1}) * kMicrosecondsPerSecond;
}

void ExtractArchive(DataReader& source, const FileLocation& target, std::uint64_t byteLimit) {
    PushBackDataReader start(source);
    char firstBytes[CompressedFileReader::Signature.size()];
    start.Read(std::span<char>(firstBytes, sizeof firstBytes));
    start.PushBack(TextRange(firstBytes, firstBytes + sizeof firstBytes));
    DataReader* entries = &start;
    CompressedFileReader compressed;
    if (std::string_view(firstBytes, sizeof firstBytes) == CompressedFileReader::Signature) {
        compressed.SetByteLimit(byteLimit);
        compressed.Open(start);
        entries = &compressed;
    }
    Extraction extraction(target);
    try {
        while (extraction.ExtractEntry(*entries)) {
        }
    } catch (...) {
        extraction.LogMountPointsKept();
        throw;
    }
    extraction.LogMountPointsKept();
}

void ExtractArchiveFile(const FileLocation& archive, const FileLocation& target,
                        std::uint64_t byteLimit) {
    WindowsPlatform::FileReadingPath file(archive, false);
    FileReader reader(file, 0);
    ExtractArchive(reader, target, byteLimit);
    file.Close();
}
