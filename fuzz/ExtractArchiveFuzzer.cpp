// Archive extraction of any bytes into a fresh target folder, with links planted in it the way a
// local attacker would: nothing may be written outside the target or through a link, every file
// left behind must hold the whole content of one of its entries (a failed entry leaves no part
// of itself), and an archive that extracts without error leaves exactly the tree its entries
// describe, with their times. The entries are read a second time by a small independent reader
// here, over zlib directly, to know what the archive holds.
//
// The scratch tree lives under /dev/shm when there is one (a fresh folder per process, removed at
// exit): root/outside holds the file "kept", and the target root/target starts each run with
// "l" (a link to root/outside), "f" (a link to root/outside/kept) and "h" (a hard link to it).
#include "foundation/archive/CompressedFileReader.h"
#include "foundation/archive/CompressionErrors.h"
#include "foundation/archive/ExtractArchive.h"
#include "foundation/core/FormatError.h"
#include "foundation/core/Transcoding.h"
#include "foundation/core/WindowsError.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/FileItem.h"
#include "foundation/files/ResolveRelativeLocation.h"
#include "foundation/streams/DataStreamErrors.h"
#include "foundation/time/CalendarTime.h"
#include "foundation/time/TimeParser.h"
#include "fuzz/Require.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;

// Compressed archives may inflate to this many bytes, header included, unless they run without a
// limit as the supervisor's do.
constexpr std::uint64_t kByteLimit = 1 << 20;
// More than any input libFuzzer makes here inflates to (deflate packs at most about 1000 to 1).
constexpr std::size_t kMostInflated = 16 << 20;
constexpr std::string_view kKeptContent = "precious";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Scratch {
public:
    Scratch() {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::random_device random;
        do
            root_ = base / ("archive-fuzz-" + std::to_string(random()));
        while (!fs::create_directory(root_));
        fs::create_directory(Outside());
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path Target() const { return root_ / "target"; }
    fs::path Outside() const { return root_ / "outside"; }
    fs::path Kept() const { return Outside() / "kept"; }

    // A new target with the planted links, and "kept" as it was.
    void Reset() const {
        fs::remove_all(Target());
        std::ofstream(Kept(), std::ios::binary | std::ios::trunc) << kKeptContent;
        fs::create_directory(Target());
        fs::create_directory_symlink("../outside", Target() / "l");
        fs::create_symlink("../outside/kept", Target() / "f");
        fs::create_hard_link(Kept(), Target() / "h");
    }

    // Nothing was made or changed outside the target: the root holds the target and "outside",
    // and "outside" holds "kept" alone, unchanged.
    void RequireNothingOutside() const {
        std::size_t entries = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
            Require(entry.path() == Target() || entry.path() == Outside());
            ++entries;
        }
        Require(entries == 2);
        for (const fs::directory_entry& entry : fs::directory_iterator(Outside()))
            Require(entry.path() == Kept());
        Require(fs::is_regular_file(fs::symlink_status(Kept())) &&
                ReadFile(Kept()) == kKeptContent);
    }

    // A planted link still in place as it was planted.
    bool IsPlantedLink(const std::string& path, const fs::file_status& status) const {
        if (path == "l" || path == "f")
            return fs::is_symlink(status) && fs::read_symlink(Target() / path) ==
                                                 (path == "l" ? "../outside" : "../outside/kept");
        return path == "h" && fs::is_regular_file(status) &&
               fs::equivalent(Target() / path, Kept());
    }

private:
    fs::path root_;
};

const Scratch& TheScratch() {
    static const Scratch scratch;
    return scratch;
}

// What the archive holds, read independently of the extractor.
struct Entry {
    std::string path; // relative to the target, '/'-separated; empty for the target itself
    bool directory = false;
    std::string content;
    std::string time;
};

struct ArchiveContents {
    std::vector<Entry> entries; // every entry read whole, in order
    bool complete = false;      // the end record was reached with nothing malformed before it
};

// The entry stream: the bytes themselves, or the zlib stream after the 12-byte envelope inflated
// to its end or its first fault.
std::string EntryStream(std::string_view archive) {
    if (!archive.starts_with(CompressedFileReader::Signature))
        return std::string(archive);
    std::string inflated;
    if (archive.size() < CompressedFileReader::HeaderSize)
        return inflated;
    z_stream stream{};
    Require(inflateInit(&stream) == Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(archive.data())) +
                     CompressedFileReader::HeaderSize;
    stream.avail_in = static_cast<uInt>(archive.size() - CompressedFileReader::HeaderSize);
    char buffer[16384];
    while (inflated.size() < kMostInflated) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        const int result = inflate(&stream, Z_NO_FLUSH);
        inflated.append(buffer, sizeof buffer - stream.avail_out);
        if (result != Z_OK)
            break;
    }
    inflateEnd(&stream);
    return inflated;
}

class RecordReader {
public:
    explicit RecordReader(std::string_view bytes) : rest_(bytes) {}

    std::optional<std::string_view> Take(std::size_t count) {
        if (count > rest_.size())
            return std::nullopt;
        const std::string_view taken = rest_.substr(0, count);
        rest_.remove_prefix(count);
        return taken;
    }
    std::optional<std::uint8_t> Byte() {
        const auto taken = Take(1);
        return taken ? std::optional<std::uint8_t>(static_cast<std::uint8_t>((*taken)[0]))
                     : std::nullopt;
    }
    std::optional<std::uint64_t> Number(std::size_t bytes) {
        const auto taken = Take(bytes);
        if (!taken)
            return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = bytes; i-- > 0;)
            value = value << 8 | static_cast<std::uint8_t>((*taken)[i]);
        return value;
    }

private:
    std::string_view rest_;
};

// The entry's path as the extractor resolves names, or nothing for a name it refuses.
std::optional<std::string> ResolvedPath(std::string_view raw, bool utf8, bool& directory) {
    if (raw.back() == '\0')
        raw.remove_suffix(1);
    std::string name;
    try {
        name = utf8 ? std::string(raw) : std::string(AnsiToU8(TextRange(raw)).View());
        std::replace(name.begin(), name.end(), '\\', '/');
        std::string path;
        for (const TextRange& segment : ResolveRelativeSegments(TextRange(name)))
            path.append(path.empty() ? "" : "/").append(segment.View());
        directory = !name.empty() && name.back() == '/';
        return path;
    } catch (const Windows::Error&) {
    } catch (const IllegalFileName&) {
    } catch (const IllegalFileNameReserved&) {
    }
    return std::nullopt;
}

ArchiveContents ReadContents(std::string_view archive) {
    ArchiveContents contents;
    if (archive.size() < CompressedFileReader::Signature.size())
        return contents;
    const std::string stream = EntryStream(archive);
    RecordReader reader(stream);
    for (;;) {
        auto kind = reader.Byte();
        const bool utf8 = kind == '2';
        if (utf8)
            kind = reader.Byte();
        if (kind != '_' && kind != '1')
            return contents;
        const auto nameLength = reader.Byte();
        if (nameLength == 0) {
            contents.complete = true;
            return contents;
        }
        const auto name = nameLength ? reader.Take(*nameLength) : std::nullopt;
        const auto timeLength = reader.Byte();
        const auto time = timeLength && *timeLength != 0 ? reader.Take(*timeLength) : std::nullopt;
        const auto size = reader.Number(kind == '1' ? 8 : 4);
        if (!name || !time || !size)
            return contents;
        Entry entry;
        const auto path = ResolvedPath(*name, utf8, entry.directory);
        if (!path || (entry.directory && *size != 0) || (!entry.directory && path->empty()))
            return contents;
        const auto content = reader.Take(static_cast<std::size_t>(
            std::min<std::uint64_t>(*size, std::numeric_limits<std::size_t>::max())));
        if (!content)
            return contents;
        entry.path = *path;
        entry.content = *content;
        entry.time = *time;
        contents.entries.push_back(std::move(entry));
    }
}

// Delivers the archive in pieces of at most `piece` bytes, so every refill path of the
// extractor's readers is taken.
class PieceReader : public DataReader {
public:
    PieceReader(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}

    void Rewind() override { position_ = 0; }
    bool AtEnd() override { return position_ == bytes_.size(); }
    void ReadSome(ByteWindow& window) override {
        const std::size_t count = std::min({piece_, window.Room(), bytes_.size() - position_});
        std::copy_n(bytes_.data() + position_, count, window.position);
        window.position += count;
        position_ += count;
    }

private:
    std::string_view bytes_;
    std::size_t piece_;
    std::size_t position_ = 0;
};

// False for the failures an archive may cause; any other exception escapes and is a finding.
bool Extract(std::string_view archive) {
    // The piece size and the limit follow from the length, so that an input always replays the
    // same way.
    const std::size_t piece = archive.size() % 4 == 0 ? archive.size() + 1 : archive.size() % 7 + 1;
    const std::uint64_t limit = archive.size() % 5 == 0 ? 0 : kByteLimit;
    PieceReader source(archive, piece);
    try {
        ExtractArchive(source, FileLocation(TheScratch().Target().string()), limit);
        return true;
    } catch (const NoMoreData&) {
    } catch (const FormatError&) {
    } catch (const ZlibError&) {
    } catch (const UntrustedByteLimitExceeded&) {
    } catch (const IllegalFileName&) {
    } catch (const IllegalFileNameReserved&) {
    } catch (const Windows::Error&) { // a name that is not in the ANSI code page
    } catch (const DirectoryNotFoundError&) {
    } catch (const FileFoundError&) {
    } catch (const DirectoryFoundError&) {
    } catch (const FilePermissionError&) { // a file entry where a folder is, as on Windows
    } catch (const FileIOError& error) {
        // A link on the way to an entry is refused, never followed.
        if (error.Code() != 681)
            std::fprintf(stderr, "%s\n", error.what());
        Require(error.Code() == 681);
    }
    return false;
}

// The file's last-write time as the platform reports it, in FILETIME ticks.
std::int64_t FoundLastWriteTime(const fs::path& path) {
    const win32::FILETIME time = FileItem(FileLocation(path.string())).FindData().ftLastWriteTime;
    return static_cast<std::int64_t>(std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
}

// The last-write time the extractor gives a file whose entry has `time`, when it gives one: the
// time parses and names a zone; its whole seconds are rounded down to an even number; and it lies
// in 1601 or later (the platform refuses an earlier FILETIME).
std::optional<std::int64_t> EntryFileTime(const std::string& time) {
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    constexpr std::int64_t kTicksBefore1970 = 116'444'736'000'000'000;
    try {
        const std::int64_t microseconds = ParseCalendarTime(TextRange(time)).ToMicroseconds();
        const std::int64_t seconds =
            microseconds / 1'000'000 - (microseconds % 1'000'000 < 0 ? 1 : 0);
        const std::int64_t ticks =
            (seconds & ~std::int64_t{1}) * kTicksPerSecond + kTicksBefore1970;
        if (ticks >= 0)
            return ticks;
    } catch (const DebuggableException&) {
    }
    return std::nullopt;
}

void CheckTree(const ArchiveContents& contents, bool extracted) {
    const Scratch& scratch = TheScratch();
    scratch.RequireNothingOutside();

    // Whatever is in the target is explained by the archive, or is a planted link left alone.
    std::map<std::string, fs::file_status> found;
    for (auto it = fs::recursive_directory_iterator(scratch.Target());
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().lexically_relative(scratch.Target()).string();
        const fs::file_status status = it->symlink_status();
        found[path] = status;
        if (scratch.IsPlantedLink(path, status))
            continue;
        if (fs::is_regular_file(status)) {
            const std::string content = ReadFile(it->path());
            Require(std::any_of(
                contents.entries.begin(), contents.entries.end(), [&](const Entry& entry) {
                    return !entry.directory && entry.path == path && entry.content == content;
                }));
        } else {
            Require(fs::is_directory(status));
            Require(std::any_of(
                contents.entries.begin(), contents.entries.end(), [&](const Entry& entry) {
                    return entry.path.starts_with(path) &&
                           (entry.path.size() == path.size() ? entry.directory
                                                             : entry.path[path.size()] == '/');
                }));
        }
    }
    if (!extracted)
        return;

    // A whole extraction: the archive was well-formed to its end, and every entry is there as
    // its last record says, a file with its time when that time names an instant.
    Require(contents.complete);
    std::map<std::string, const Entry*> last;
    for (const Entry& entry : contents.entries)
        if (!entry.path.empty())
            last[entry.path] = &entry;
    for (const auto& [path, entry] : last) {
        const auto it = found.find(path);
        Require(it != found.end());
        if (entry->directory) {
            Require(fs::is_directory(it->second));
            continue;
        }
        Require(fs::is_regular_file(it->second));
        Require(ReadFile(scratch.Target() / path) == entry->content);
        if (const auto time = EntryFileTime(entry->time))
            Require(FoundLastWriteTime(scratch.Target() / path) == *time);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view archive(reinterpret_cast<const char*>(data), size);
    TheScratch().Reset();
    const bool extracted = Extract(archive);
    CheckTree(ReadContents(archive), extracted);
    return 0;
}
