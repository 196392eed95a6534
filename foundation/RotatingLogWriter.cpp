#include "foundation/RotatingLogWriter.h"

#include "foundation/FileIOError.h"
#include "foundation/FileItem.h"
#include "foundation/FileName.h"
#include "foundation/FileWriter.h"
#include "foundation/FileWritingPath.h"
#include "foundation/Numerals.h"
#include "foundation/RequirementFailure.h"

namespace {

constexpr TextRange stampSeparator = " -- ";
constexpr TextRange lineEnd = "\r\n";

// Batches go to the file in pieces of about this size: one system call each, not one a line.
constexpr std::size_t writeChunk = 64 * 1024;

// The size in the file's directory entry; a missing file has none.
std::uint64_t FileSizeOf(const FileLocation& location) {
    try {
        return FileItem(location).Size();
    } catch (const FileItemError&) {
        return 0;
    }
}

} // namespace

RotatingLogWriter::RotatingLogWriter(const FileLocation& location, std::uint64_t sizeLimit,
                                     std::int32_t mode, std::uint32_t noLineEnd, Clock clock)
    : location_(location), sizeLimit_(sizeLimit), mode_(mode), noLineEnd_(noLineEnd),
      clock_(clock) {
    location_.Parent().CreateDirectories();
}

void RotatingLogWriter::AddCategory(TextRange category) {
    categories_.emplace(category.View());
}

bool RotatingLogWriter::Accepts(TextRange category) const {
    return categories_.find(category.View()) != categories_.end();
}

AutoUString<UTF8> RotatingLogWriter::Format(TextRange, TextRange message) {
    AutoUString<UTF8> line;
    if (mode_ == TimeStampedMode) {
        CalendarTimeText stamp = FormatTime(clock_.now(), clock_.zone());
        line.Allocate(0, stamp.Text().Length() + stampSeparator.Length() + message.Length() + 2);
        line.Append(stamp.Text());
        line.Append(stampSeparator);
        line.Append(message);
    } else if (mode_ == MessageMode) {
        if (noLineEnd_ != 0)
            return lineEnds_.Convert(message);
        line.Allocate(0, message.Length() + 2);
        line.Append(message);
    } else {
        REQUIRE(false);
    }
    if (noLineEnd_ == 0)
        line.Append(lineEnd);
    return lineEnds_.Convert(line);
}

void RotatingLogWriter::Write(const LogTexts& texts) {
    AppendToRotatingFile(location_, sizeLimit_, texts);
}

void AppendToRotatingFile(const FileLocation& location, std::uint64_t sizeLimit,
                          const LogTexts& texts) {
    try {
        if (sizeLimit != 0 && FileSizeOf(location) > sizeLimit)
            RotateLogFiles(location);
    } catch (...) {
        // The file stays over its limit, so the next batch tries again; this one is kept.
    }
    WindowsPlatform::FileWritingPath file(location, WindowsPlatform::FileWritingPath::Append{});
    FileWriter writer(file, file.Size());
    AutoUString<UTF8> chunk;
    chunk.Allocate(0, writeChunk);
    for (const AutoUString<UTF8>& text : texts) {
        if (chunk.Length() + text.Length() > writeChunk) {
            writer.Write(chunk.Text());
            chunk.SetEnd(chunk.Begin());
        }
        if (text.Length() >= writeChunk)
            writer.Write(text.Text());
        else
            chunk.Append(text.Text());
    }
    writer.Write(chunk.Text());
    file.Close();
}

void RotateLogFiles(const FileLocation& location) {
    constexpr unsigned backups = 10;
    RotatedLogLocation(location, backups - 1).Remove();
    for (unsigned n = backups - 1; n-- > 0;) {
        FileLocation backup = RotatedLogLocation(location, n);
        if (backup.Exists())
            backup.MoveTo(RotatedLogLocation(location, n + 1));
    }
    location.MoveTo(RotatedLogLocation(location, 0));
}

FileLocation RotatedLogLocation(const FileLocation& location, unsigned n) {
    AutoUString<UTF8> text = location.NameText();
    text.Append(".");
    text.Append(FormatUInt32(n).Text());
    FileName name(text);
    if (name.IsEmpty()) // too long to be a name: never let the parent directory stand in for it
        throw IllegalFileName();
    return ChildFileLocation(location.Parent(), name.Text());
}
