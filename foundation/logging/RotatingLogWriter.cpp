#include "foundation/logging/RotatingLogWriter.h"

#include "foundation/core/DescribeCurrentException.h"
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

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr TextRange stampSeparator = " -- ";
constexpr TextRange lineEnd = "\r\n";

// Batches go to the file in pieces of about this size: one system call each, not one a line.
constexpr std::size_t writeChunk = 64 * 1024;
// One platform write takes a 32-bit count.
constexpr std::size_t largestWrite = std::size_t{1} << 30;

constexpr unsigned backups = 10;

// What a batch tells its writer besides its failure.
struct BatchReport {
    bool afterLoss = false;      // in: an earlier batch lost texts; start on a line of its own
    std::size_t written = 0;     // out: how many of the texts the file holds whole
    unsigned passedOver = 0;     // out: bit n when the rotation passed over the name "<name>.n"
    std::string rotationFailure; // out: why a rotation failed, when one did
};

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

// The rotation of RotateIn over the writer's own files alone, moving none over another name. A
// backup's name that holds anything else is passed over (bit n of `passedOver` for "<name>.n"):
// the writer's backups move on to the next name that does not, the one at the last such name is
// dropped as the oldest, and the file takes the first. So whatever others put at those names,
// the file is kept under its limit and no backup of the writer's goes before its time. False,
// with nothing moved, when every backup's name holds something else: the file cannot be moved.
// A name is looked at before its entry is moved or dropped by name; whoever could put something
// else there in between may write that folder, and could remove that entry as well. A name taken
// between its look and the move stops the rotation, which the next batch tries again.
bool RotateOwnIn(const OpenFolder& folder, TextRange name, const char* mark, unsigned& passedOver) {
    const std::string file(name.View());
    if (ClaimIn(folder, file, mark) != win32::FileClaim::Own)
        return true; // not the writer's to move: the batch's open says so
    std::optional<win32::FileClaim> claims[backups];
    unsigned usable[backups];
    unsigned count = 0;
    for (unsigned n = 0; n < backups; ++n) {
        claims[n] = ClaimIn(folder, BackupName(name, n), mark);
        if (claims[n] && *claims[n] != win32::FileClaim::Own)
            passedOver |= 1u << n;
        else
            usable[count++] = n;
    }
    if (count == 0)
        return false;
    const auto moveOn = [&](const std::string& from, unsigned to) {
        const std::string target = BackupName(name, to);
        if (!MoveIfThere(folder, from, target, false))
            ThrowFileError(FileErrorTable::Changing, win32::ERROR_ALREADY_EXISTS,
                           ChildFileLocation(folder.Location(), TextRange(target)).Text());
    };
    if (claims[usable[count - 1]])
        DeleteIfThere(folder, BackupName(name, usable[count - 1]));
    for (unsigned i = count - 1; i-- > 0;) {
        if (claims[usable[i]])
            moveOn(BackupName(name, usable[i]), usable[i + 1]);
    }
    moveOn(file, usable[0]);
    return true;
}

// Cuts `tail`, what a failed write put of a text at the end of the open file, off again; only
// while the file's end holds those very bytes, so that what a program appending beside the
// writer put there since is never cut. Best effort: a file left so still ends in a piece of a
// line, and the writer's next batch starts with a line end (StartOnALineOfItsOwn).
void CutTail(win32::HANDLE file, TextRange tail) {
    std::int64_t size = 0;
    if (tail.Length() == 0 || !win32::GetFileSizeEx(file, &size) ||
        static_cast<std::uint64_t>(size) < tail.Length())
        return;
    const std::int64_t start = size - static_cast<std::int64_t>(tail.Length());
    char there[4096];
    for (std::size_t at = 0; at < tail.Length();) {
        const auto count = static_cast<win32::DWORD>(std::min(sizeof there, tail.Length() - at));
        win32::OVERLAPPED position = win32::OverlappedAt(static_cast<std::uint64_t>(start) + at);
        win32::DWORD read = 0;
        if (!win32::ReadFile(file, there, count, &read, &position) || read != count ||
            std::memcmp(there, tail.begin + at, count) != 0)
            return;
        at += count;
    }
    if (win32::SetFilePointerEx(file, start, nullptr, win32::FILE_BEGIN))
        win32::SetEndOfFile(file);
}

// By place, the file the writer made or found is its own from now on: marked, so that it is known
// as the writer's where a setting names it later. A file system without marks leaves it as it is.
void MarkFoundFile(win32::HANDLE file, const char* mark) {
    if (!mark)
        return;
    switch (win32::ClaimOfFile(file, mark)) {
    case win32::FileClaim::Unmarked:
    case win32::FileClaim::Claimable:
    case win32::FileClaim::OthersMayWrite:
    case win32::FileClaim::Executable:
        win32::SetFileMarkW(file, mark);
        break;
    default:
        break;
    }
}

// Writes `bytes`, the texts [first, last) of `texts`, at the end of the open file. A write that
// fails or writes short leaves whole texts only: what it put there of a text is cut off again
// (when the file's end still holds it), so that the next write starts where that text began and
// no line is glued to a piece of another. Then throws the write's file error, with `written` the
// number of texts the file holds whole; otherwise `written` is `last`.
void WritePiece(const WindowsPlatform::FileWritingPath& file, TextRange bytes,
                const LogTexts& texts, std::size_t first, std::size_t last, std::size_t& written) {
    std::size_t done = 0;
    win32::DWORD code = win32::ERROR_SUCCESS;
    while (done < bytes.Length()) {
        const auto count = static_cast<win32::DWORD>(std::min(bytes.Length() - done, largestWrite));
        win32::DWORD wrote = 0;
        const bool ok = win32::WriteFile(file.Handle(), bytes.begin + done, count, &wrote, nullptr);
        done += wrote;
        if (!ok || wrote != count) {
            code = ok ? win32::ERROR_SUCCESS : win32::GetLastError();
            break;
        }
    }
    if (done == bytes.Length()) {
        written = last;
        return;
    }
    std::size_t whole = 0;
    for (written = first; written < last && whole + texts[written].Length() <= done; ++written)
        whole += texts[written].Length();
    CutTail(file.Handle(), TextRange(bytes.begin + whole, bytes.begin + done));
    if (code == win32::ERROR_SUCCESS)
        throw FileIOError(file.Location().Text(), 0);
    ThrowFileError(FileErrorTable::Writing, code, file.Location().Text());
    throw FileIOError(file.Location().Text(), static_cast<std::int32_t>(code));
}

// Appends the texts to the open file in pieces of about `writeChunk` bytes, one system call
// each; on a failure as WritePiece says.
void AppendTexts(const WindowsPlatform::FileWritingPath& file, const LogTexts& texts,
                 std::size_t& written) {
    AutoUString<UTF8> chunk;
    chunk.Allocate(0, writeChunk);
    std::size_t first = 0; // the first text the chunk holds
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const AutoUString<UTF8>& text = texts[i];
        if (chunk.Length() + text.Length() > writeChunk) {
            WritePiece(file, chunk.Text(), texts, first, i, written);
            chunk.SetEnd(chunk.Begin());
            first = i;
        }
        if (text.Length() >= writeChunk) {
            WritePiece(file, text.Text(), texts, i, i + 1, written);
            first = i + 1;
        } else {
            chunk.Append(text.Text());
        }
    }
    WritePiece(file, chunk.Text(), texts, first, texts.size(), written);
}

// After a batch lost texts, the file may end in a piece of a line (an application's output cut
// where a lost text went on): a line end is written first, so that what comes next starts a line.
void StartOnALineOfItsOwn(const WindowsPlatform::FileWritingPath& file) {
    std::int64_t size = 0;
    char last = '\n';
    win32::DWORD read = 0;
    win32::OVERLAPPED position{};
    if (win32::GetFileSizeEx(file.Handle(), &size) && size > 0) {
        position = win32::OverlappedAt(static_cast<std::uint64_t>(size) - 1);
        if (!win32::ReadFile(file.Handle(), &last, 1, &read, &position))
            last = '\n';
    }
    if (last == '\n')
        return;
    std::size_t written = 0;
    WritePiece(file, last == '\r' ? TextRange("\n") : lineEnd, {}, 0, 0, written);
}

// AppendToRotatingFileIn; with `markFound`, by place, a file found at the name is marked too.
void AppendIn(const FileLocation& resolvedFolder, TextRange name, std::uint64_t sizeLimit,
              const LogTexts& texts, const LogFileRules& rules, bool markFound,
              BatchReport& report) {
    const OpenFolder folder = OpenFolder::ReachedWithoutLinks(resolvedFolder);
    const bool byMark = rules.claim == LogFileClaim::ByMark;
    bool movable = true;
    try {
        if (sizeLimit != 0 && FileSizeIn(folder, std::string(name.View())) > sizeLimit) {
            if (byMark)
                movable = RotateOwnIn(folder, name, rules.mark, report.passedOver);
            else
                RotateIn(folder, name);
        }
    } catch (...) {
        // The file stays over its limit, so the next batch tries again; this one is kept. What
        // keeps failing (an append-only file, a mount on it) would let it grow without a word.
        try {
            report.rotationFailure = std::string(DescribeCurrentException().View());
        } catch (...) {
            // Only memory can run out here; the rotation's failure goes untold.
        }
    }
    // Others hold every name the file could move to: it would grow without end.
    if (!movable)
        ThrowFileError(FileErrorTable::Changing, win32::ERROR_ALREADY_EXISTS,
                       ChildFileLocation(resolvedFolder, name).Text());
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
    if (report.afterLoss)
        StartOnALineOfItsOwn(file);
    AppendTexts(file, texts, report.written);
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
    BatchReport report;
    AppendIn(folder_, location_.NameText().Text(), 0, {}, rules_, true, report);
}

void RotatingLogWriter::SetNotice(Notice notice) {
    notice_ = std::move(notice);
}

void RotatingLogWriter::SetFallback(const FileLocation& fallback, FallbackNotice switched) {
    fallback_ = fallback;
    switched_ = std::move(switched);
}

bool RotatingLogWriter::FallBack(std::uint32_t code, LogTexts& note) {
    if (rules_.claim != LogFileClaim::ByMark || fallback_.IsEmpty() ||
        (code != win32::ERROR_FILE_EXISTS && code != win32::ERROR_NOT_SUPPORTED &&
         code != win32::ERROR_ALREADY_EXISTS))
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
    BatchReport report{afterLoss_};
    const LogTexts* batch = &texts;
    LogTexts noted;
    try {
        try {
            AppendIn(folder_, location_.NameText().Text(), sizeLimit_, texts, rules_, false,
                     report);
        } catch (const FileIOError& error) {
            if (!FallBack(static_cast<std::uint32_t>(error.Code()), noted))
                throw;
            // The note and the batch in one, so that no rotation parts them. The note says why
            // the log left its file; the backups' names it passed over there are no more its.
            noted.insert(noted.end(), texts.begin(), texts.end());
            batch = &noted;
            report.written = 0;
            report.passedOver = 0;
            report.rotationFailure.clear();
            AppendIn(folder_, location_.NameText().Text(), sizeLimit_, noted, rules_, false,
                     report);
        }
    } catch (...) {
        passedOver_ |= report.passedOver;
        NoteRotationFailure(report.rotationFailure);
        NoteLoss(*batch, report.written);
        throw;
    }
    passedOver_ |= report.passedOver;
    NoteRotationFailure(report.rotationFailure);
    afterLoss_ = false;
    Tell();
}

void RotatingLogWriter::NoteRotationFailure(std::string& failure) noexcept {
    if (!rotationFailureTold_ && rotationFailure_.empty())
        rotationFailure_.swap(failure);
}

RotatingLogWriter::~RotatingLogWriter() {
    // What is still untold gets a last try in the log: the disk may have room again. Lines lost
    // for good are told elsewhere then.
    Tell();
    if (lost_.lines == 0 || !notice_)
        return;
    lost_.untold = true;
    try {
        notice_(lost_);
    } catch (...) {
        // Telling is a courtesy.
    }
}

void RotatingLogWriter::NoteLoss(const LogTexts& batch, std::size_t written) noexcept {
    std::uint64_t lines = 0;
    const AutoUString<UTF8>* last = nullptr;
    for (std::size_t i = written; i < batch.size(); ++i) {
        const std::string_view text = batch[i].View();
        lines += static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
        if (!text.empty())
            last = &batch[i];
    }
    if (last && last->View().back() != '\n')
        ++lines; // a line cut off where the batch ended
    if (lines == 0)
        return;
    afterLoss_ = true;
    try {
        if (lost_.lines == 0) {
            lost_.file = location_;
            lost_.failure = std::string(DescribeCurrentException().View());
        }
    } catch (...) {
        // The count is told all the same.
    }
    lost_.lines += lines;
}

void RotatingLogWriter::Tell() noexcept {
    const unsigned passedOver = passedOver_ & ~toldPassedOver_;
    if (!notice_ || (lost_.lines == 0 && passedOver == 0 && rotationFailure_.empty()))
        return;
    toldPassedOver_ |= passedOver;
    LogTexts lines;
    bool lossTold = lost_.lines == 0;
    try {
        if (!lossTold) {
            const std::string line = notice_(lost_);
            if (!line.empty())
                lines.push_back(OwnLine(TextRange(line)));
            lossTold = line.empty();
        }
        for (unsigned n = 0; n < backups; ++n) {
            if (!(passedOver & (1u << n)))
                continue;
            LogFileNotice held{LogFileNotice::Kind::BackupPassedOver};
            held.file = FileLocation(TextRange(location_.ToString() + "." + std::to_string(n)));
            if (const std::string line = notice_(held); !line.empty())
                lines.push_back(OwnLine(TextRange(line)));
        }
        if (!rotationFailure_.empty()) {
            rotationFailureTold_ = true;
            LogFileNotice failed{LogFileNotice::Kind::RotationFailed};
            failed.file = location_;
            failed.failure.swap(rotationFailure_);
            if (const std::string line = notice_(failed); !line.empty())
                lines.push_back(OwnLine(TextRange(line)));
        }
    } catch (...) {
        // Telling is a courtesy; what was made is written all the same.
    }
    BatchReport report;
    if (!lines.empty()) {
        try {
            AppendIn(folder_, location_.NameText().Text(), 0, lines, rules_, false, report);
        } catch (...) {
            afterLoss_ = true; // what it left of a line is cut off; the loss is told next time
        }
    }
    if (lossTold || report.written != 0)
        lost_ = {};
}

void AppendToRotatingFile(const FileLocation& location, std::uint64_t sizeLimit,
                          const LogTexts& texts) {
    AppendToRotatingFileIn(ResolvedFolderOf(location), location.NameText().Text(), sizeLimit,
                           texts);
}

void AppendToRotatingFileIn(const FileLocation& resolvedFolder, TextRange name,
                            std::uint64_t sizeLimit, const LogTexts& texts,
                            const LogFileRules& rules) {
    BatchReport report;
    AppendIn(resolvedFolder, name, sizeLimit, texts, rules, false, report);
}

FileLocation RotatedLogLocation(const FileLocation& location, unsigned n) {
    return ChildFileLocation(location.Parent(),
                             TextRange(BackupName(location.NameText().Text(), n)));
}
