#include "foundation/logging/RotatingLogWriter.h"

#include "foundation/encoders/Numerals.h"
#include "foundation/files/FileErrorTables.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/FileName.h"
#include "foundation/files/FileWriter.h"
#include "foundation/files/FileWritingPath.h"
#include "foundation/files/OpenFolder.h"
#include "foundation/logging/RequirementFailure.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/FileMarks.h"
#include "win32/FolderEntries.h"
#include "win32/LastError.h"
#include "win32/ResolvedPath.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr TextRange stampSeparator = " -- ";
constexpr TextRange lineEnd = "\r\n";

// Batches go to the file in pieces of about this size: one system call each, not one a line.
constexpr std::size_t writeChunk = 64 * 1024;

constexpr unsigned backups = 10;

// The folder a log file is in, every link on the way followed (root's and the account's own
// alone, win32/ResolvedPath.h) and every "." and ".." gone, as a Linux path.
FileLocation ResolvedFolderOf(const FileLocation& location) {
    const FileLocation parent = location.Parent();
    const std::string resolved = win32::GetResolvedPathNameW(parent.ToString().c_str());
    if (resolved.empty()) {
        ThrowLastFileError(FileErrorTable::Opening, parent.Text());
        throw FileIOError(parent.Text(), 0);
    }
    return FileLocation(TextRange(resolved));
}

// The same folder, made where it is missing: below the deepest folder of it that is there, one
// folder at a time with no link followed, so that a folder of the way swapped for a link since it
// was resolved leads no new folder elsewhere.
FileLocation MadeFolderOf(const FileLocation& location) {
    const FileLocation folder = ResolvedFolderOf(location);
    FileLocation existing = folder;
    std::vector<AutoUString<UTF8>> missing;
    while (!existing.Exists() && !existing.IsRoot()) {
        missing.emplace_back(existing.NameText().Text());
        existing = existing.Parent();
    }
    if (!existing.IsDirectory()) // a file where the folder should be, as CreateDirectories says
        throw FileFoundError(existing.Text(), 0);
    if (!missing.empty()) {
        std::vector<TextRange> segments;
        for (auto name = missing.rbegin(); name != missing.rend(); ++name)
            segments.push_back(name->Text());
        OpenFolder(OpenFolder::ReachedWithoutLinks(existing), segments, true);
    }
    return folder;
}

// The size of the file `name` of the folder; a missing entry, a link or anything else that is
// no file has none.
std::uint64_t FileSizeIn(const OpenFolder& folder, const std::string& name) {
    const AutoHandle entry(win32::OpenEntryW(folder.Handle(), name.c_str()));
    win32::BY_HANDLE_FILE_INFORMATION information;
    if (!entry.IsValid() || !win32::GetFileInformationByHandle(entry.Get(), &information) ||
        (information.dwFileAttributes &
         (win32::FILE_ATTRIBUTE_DIRECTORY | win32::FILE_ATTRIBUTE_REPARSE_POINT)))
        return 0;
    return (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
}

// The backup name "<name>.<n>".
std::string BackupName(TextRange name, unsigned n) {
    AutoUString<UTF8> text(name);
    text.Append(".");
    text.Append(FormatUInt32(n).Text());
    FileName checked(text);
    if (checked.IsEmpty()) // too long to be a name: never let the folder stand in for it
        throw IllegalFileName(text);
    return std::string(text.View());
}

// Moves the entry `from` of the folder to `to`, a link as itself, over what holds `to` when
// `replace`; false when there is nothing to move, or when `to` is held and not to be replaced.
bool MoveIfThere(const OpenFolder& folder, const std::string& from, const std::string& to,
                 bool replace = true) {
    if (win32::MoveFileInFolderW(folder.Handle(), from.c_str(), to.c_str(),
                                 replace ? win32::MOVEFILE_REPLACE_EXISTING : 0))
        return true;
    const win32::DWORD error = win32::GetLastError();
    if (error == win32::ERROR_FILE_NOT_FOUND || (!replace && error == win32::ERROR_ALREADY_EXISTS))
        return false;
    ThrowFileError(FileErrorTable::Changing, error,
                   ChildFileLocation(folder.Location(), TextRange(from)).Text(),
                   ChildFileLocation(folder.Location(), TextRange(to)).Text());
    throw FileIOError(folder.Location().Text(), 0);
}

void DeleteIfThere(const OpenFolder& folder, const std::string& name) {
    if (!win32::DeleteFileInFolderW(folder.Handle(), name.c_str()) &&
        win32::GetLastError() != win32::ERROR_FILE_NOT_FOUND)
        ThrowLastFileError(FileErrorTable::Changing,
                           ChildFileLocation(folder.Location(), TextRange(name)).Text());
}

// Drops backup 9, moves every backup n (8 down to 0) to n + 1, then the file to 0: names of the
// folder alone, so a link there is moved or removed, never followed.
void RotateIn(const OpenFolder& folder, TextRange name) {
    DeleteIfThere(folder, BackupName(name, backups - 1));
    for (unsigned n = backups - 1; n-- > 0;)
        MoveIfThere(folder, BackupName(name, n), BackupName(name, n + 1));
    MoveIfThere(folder, std::string(name.View()), BackupName(name, 0));
}

// What the entry `name` of the folder is to the writer (win32/FileMarks.h); nothing when there
// is none.
std::optional<win32::FileClaim> ClaimIn(const OpenFolder& folder, const std::string& name,
                                        const char* mark) {
    win32::FileClaim claim;
    if (!win32::ClaimOfEntryInFolderW(folder.Handle(), name.c_str(), mark, &claim))
        return std::nullopt;
    return claim;
}

bool IsOwnFile(const OpenFolder& folder, const std::string& name, const char* mark) {
    return ClaimIn(folder, name, mark) == win32::FileClaim::Own;
}

bool IsTakenByAnother(const OpenFolder& folder, const std::string& name, const char* mark) {
    const std::optional<win32::FileClaim> claim = ClaimIn(folder, name, mark);
    return claim && *claim != win32::FileClaim::Own;
}

// The rotation of RotateIn over the writer's own files alone, moving none over another name. A
// name is looked at before its entry is moved or dropped by name; whoever could put something
// else there in between may write that folder, and could remove that entry as well.
void RotateOwnIn(const OpenFolder& folder, TextRange name, const char* mark) {
    const std::string file(name.View());
    const std::string newest = BackupName(name, 0);
    if (!IsOwnFile(folder, file, mark))
        return; // not the writer's to move: the batch's open says so
    // The file could not follow its backups: none moves, or each failed rotation would move
    // them on until they were dropped.
    if (IsTakenByAnother(folder, newest, mark))
        ThrowFileError(FileErrorTable::Changing, win32::ERROR_ALREADY_EXISTS,
                       ChildFileLocation(folder.Location(), TextRange(newest)).Text());
    const std::string oldest = BackupName(name, backups - 1);
    if (IsOwnFile(folder, oldest, mark))
        DeleteIfThere(folder, oldest);
    for (unsigned n = backups - 1; n-- > 0;) {
        const std::string backup = BackupName(name, n);
        if (IsOwnFile(folder, backup, mark) &&
            !MoveIfThere(folder, backup, BackupName(name, n + 1), false))
            DeleteIfThere(folder, backup); // the next name is another's: this one is the oldest
    }
    if (!MoveIfThere(folder, file, newest, false))
        ThrowFileError(FileErrorTable::Changing, win32::ERROR_ALREADY_EXISTS,
                       ChildFileLocation(folder.Location(), TextRange(newest)).Text());
}

// By place, the file the writer made or found is its own from now on: marked, so that it is known
// as the writer's where a setting names it later. A file system without marks leaves it as it is.
void MarkFoundFile(win32::HANDLE file, const char* mark) {
    if (mark && win32::ClaimOfFile(file, mark) == win32::FileClaim::Unmarked)
        win32::SetFileMarkW(file, mark);
}

// AppendToRotatingFileIn; with `markFound`, by place, a file found at the name is marked too.
void AppendIn(const FileLocation& resolvedFolder, TextRange name, std::uint64_t sizeLimit,
              const LogTexts& texts, const LogFileRules& rules, bool markFound) {
    const OpenFolder folder = OpenFolder::ReachedWithoutLinks(resolvedFolder);
    const bool byMark = rules.claim == LogFileClaim::ByMark;
    try {
        if (sizeLimit != 0 && FileSizeIn(folder, std::string(name.View())) > sizeLimit) {
            if (byMark)
                RotateOwnIn(folder, name, rules.mark);
            else
                RotateIn(folder, name);
        }
    } catch (...) {
        // The file stays over its limit, so the next batch tries again; this one is kept.
    }
    // Reached from its folder and appended to, so that the lines of a program appending beside
    // the writer are neither written over nor torn. By place, a link that another user planted at
    // the log's name gives way to a file of the log's own; by mark, whatever is not the writer's
    // own stays as it is and takes nothing.
    WindowsPlatform::FileWritingPath file;
    if (byMark) {
        file.AppendToOwnFileInFolder(folder, name, rules.newFileSecurity, rules.mark);
    } else if (file.AppendInFolder(folder, name, rules.newFileSecurity) || markFound) {
        MarkFoundFile(file.Handle(), rules.mark);
    }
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

} // namespace

RotatingLogWriter::RotatingLogWriter(const FileLocation& location, std::uint64_t sizeLimit,
                                     std::int32_t mode, std::uint32_t noLineEnd, Clock clock)
    : location_(location), sizeLimit_(sizeLimit), mode_(mode), noLineEnd_(noLineEnd),
      clock_(clock) {
    folder_ = MadeFolderOf(location_);
}

FileLocation RotatingLogWriter::ResolvedLocation() const {
    return ChildFileLocation(folder_, location_.NameText().Text());
}

void RotatingLogWriter::Open() {
    AppendIn(folder_, location_.NameText().Text(), 0, {}, rules_, true);
}

void RotatingLogWriter::SetFallback(const FileLocation& fallback, FallbackNotice switched) {
    fallback_ = fallback;
    switched_ = std::move(switched);
}

bool RotatingLogWriter::FallBack(std::uint32_t code, LogTexts& note) {
    if (rules_.claim != LogFileClaim::ByMark || fallback_.IsEmpty() ||
        (code != win32::ERROR_FILE_EXISTS && code != win32::ERROR_NOT_SUPPORTED))
        return false;
    const FileLocation refused = ResolvedLocation();
    folder_ = MadeFolderOf(fallback_);
    location_ = std::exchange(fallback_, FileLocation());
    rules_.claim = LogFileClaim::ByPlace;
    if (switched_) {
        try {
            if (const std::string line = switched_(refused, code); !line.empty())
                note.push_back(OwnLine(TextRange(line)));
        } catch (...) {
            // Telling is a courtesy; the texts still go where they belong.
        }
    }
    return true;
}

AutoUString<UTF8> RotatingLogWriter::OwnLine(TextRange text) const {
    AutoUString<UTF8> line;
    if (mode_ == TimeStampedMode) {
        const CalendarTimeText stamp = FormatTime(clock_.now(), clock_.zone());
        line.Append(stamp.Text());
        line.Append(stampSeparator);
    }
    line.Append(ToCRLFLineEnds(text).Text());
    line.Append(lineEnd);
    return line;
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
    try {
        AppendToRotatingFileIn(folder_, location_.NameText().Text(), sizeLimit_, texts, rules_);
    } catch (const FileIOError& error) {
        LogTexts batch;
        if (!FallBack(static_cast<std::uint32_t>(error.Code()), batch))
            throw;
        // The note and the batch in one, so that no rotation parts them.
        batch.insert(batch.end(), texts.begin(), texts.end());
        AppendToRotatingFileIn(folder_, location_.NameText().Text(), sizeLimit_, batch, rules_);
    }
}

void AppendToRotatingFile(const FileLocation& location, std::uint64_t sizeLimit,
                          const LogTexts& texts) {
    AppendToRotatingFileIn(ResolvedFolderOf(location), location.NameText().Text(), sizeLimit,
                           texts);
}

void AppendToRotatingFileIn(const FileLocation& resolvedFolder, TextRange name,
                            std::uint64_t sizeLimit, const LogTexts& texts,
                            const LogFileRules& rules) {
    AppendIn(resolvedFolder, name, sizeLimit, texts, rules, false);
}

FileLocation RotatedLogLocation(const FileLocation& location, unsigned n) {
    return ChildFileLocation(location.Parent(),
                             TextRange(BackupName(location.NameText().Text(), n)));
}
