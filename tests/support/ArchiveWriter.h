// Writes "##SC001" archives. The system itself only reads them; tests, benchmarks and the demo
// build their archives here, well-formed ones from a folder and hand-shaped ones for the
// reader's failure paths (odd kind bytes, wrong sizes, hostile names, bad times).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

enum class ArchiveEnvelope { Plain, Compressed };

// "Thu, 01 Jan 1970 00:00:00 +0000": the time text form the reader parses.
std::string FormatArchiveTime(std::int64_t secondsSince1970);

// How one record is written; the defaults give a well-formed record.
struct ArchiveRecord {
    char kind = '_';                   // '_' 4-byte size, '1' 8-byte size, anything else malformed
    bool utf8Flag = true;              // the '2' byte before the kind
    std::optional<std::uint64_t> size; // declared size; by default the content's length
    std::string time = FormatArchiveTime(0);
};

class ArchiveWriter {
public:
    using Record = ArchiveRecord;

    using Sink = std::function<void(std::string_view)>;

    // Bytes go to `sink` as they are finished. A compressed archive starts with the signature
    // and `headerWord` (little-endian), then one zlib stream at `level`.
    ArchiveWriter(Sink sink, ArchiveEnvelope envelope, std::uint32_t headerWord = 0,
                  int level = -1);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    void File(std::string_view name, std::string_view content, const Record& record = {});
    // A directory entry; a '/' is added unless the name already ends with a separator.
    void Directory(std::string_view name, const Record& record = {});
    // The record fields up to and including the size; the caller writes the content with Raw.
    void RecordHeader(std::string_view name, std::uint64_t size, const Record& record);
    // Bytes into the entry stream exactly as given.
    void Raw(std::string_view bytes);
    // The end record: the kind byte and a zero name length.
    void End(const Record& record = {});
    // Ends the zlib stream (when compressed) and hands out the last bytes. Called by the
    // destructor when not called before.
    void Finish();

private:
    class Deflater;
    Sink sink_;
    std::unique_ptr<Deflater> deflater_;
    bool finished_ = false;
};

// A whole archive as one string.
std::string BuildArchive(ArchiveEnvelope envelope,
                         const std::function<void(ArchiveWriter&)>& records,
                         std::uint32_t headerWord = 0);

// Archives everything below `folder` into the file `archive`: a directory entry before the
// contents of each subfolder, names relative to the folder with '/' separators, entries in
// name order, file times from the files' last-write times. Contents are streamed. A linked file
// is packed as the file it links to, and the archive itself, written inside the folder, is left
// out. Linked folders, special files and names holding a backslash are refused
// (std::runtime_error), and no archive is left.
void WriteFolderArchive(const std::string& folder, const std::string& archive,
                        ArchiveEnvelope envelope = ArchiveEnvelope::Compressed, int level = -1);

} // namespace testing_support
