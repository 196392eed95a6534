#include "foundation/logging/RotatingLogWriter.h"

#include "foundation/encoders/Numerals.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/FileItem.h"
#include "foundation/files/FileName.h"
#include "foundation/files/FileWriter.h"
#include "foundation/files/FileWritingPath.h"
#include "foundation/files/OpenFolder.h"
#include "foundation/logging/RequirementFailure.h"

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
    if (mode_ != TimeStampedMode && mode_ != MessageMode)
        REQUIRE_AT(63, false);
    // The writer's texts are one stream for the line-end rule: the stamp opens a line with a
    // letter, and the message of the application log may end in the middle of a CR LF.
    // The message's own line ends are only known once it is converted, which then sizes the
    // line: one allocation for the application log's large pieces.
    AutoUString<UTF8> line;
    const std::size_t ending = noLineEnd_ == 0 ? lineEnd.Length() : 0;
    if (mode_ == TimeStampedMode) {
        TextRange stamp = TimeStamp();
        line.Allocate(0, stamp.Length() + stampSeparator.Length() + message.Length() + ending);
        lineEnds_.Append(line, stamp);
        lineEnds_.Append(line, stampSeparator);
    }
    lineEnds_.Append(line, message, ending);
    if (ending != 0)
        lineEnds_.Append(line, lineEnd);
    return line;
}

TextRange RotatingLogWriter::TimeStamp() {
    Duration now = clock_.now();
    if (!stampValid_ || now != stampInstant_) {
        stampValid_ = false;
        stamp_ = FormatTime(now, clock_.zone());
        stampInstant_ = now;
        stampValid_ = true;
    }
    return stamp_.Text();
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
    // Reached from its folder and appended to: a link that another user planted at the log's
    // name gives way to a file of the log's own, and the lines of a program appending beside the
    // writer are neither written over nor torn.
    WindowsPlatform::FileWritingPath file;
    file.AppendInFolder(OpenFolder(location.Parent()), location.NameText().Text());
    FileWriter writer(file, 0); // every write lands at the end, whatever the position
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
