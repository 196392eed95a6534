// A log writer that appends to a file and keeps it under a size limit by rotating it into the
// backups "<name>.0" (newest) to "<name>.9" (oldest) beside it. The file is opened once per
// batch, so between batches other programs may read, move or delete it; they may append to it at
// any moment, since the writer's own writes land at the end. Its folder may be one that other
// users can write, so nothing there is followed: by place (the default), a link (or another hard
// link) at the file's name is replaced by a file of its own, and the rotation moves or removes a
// link at a backup's name, never its target; by mark, only files the writer made or took are
// written, moved or removed at all (LogFileClaim). The folder itself is resolved once, when the
// writer is made, and reached again with no link followed at every batch: a folder on the way
// swapped for a link later costs batches, never a line or a rotation elsewhere. A line is written
// whole or not at all: a write that fails part-way (a full disk) leaves no piece of a text behind,
// the next batch starts on a line of its own, and the writer tells how many lines were lost.
// Holds RotatingLogWriter, LogClock (its injectable clock) and the rules of its files.
#pragma once

#include "foundation/encoders/CRLFLineEnds.h"
#include "foundation/files/FileLocation.h"
#include "foundation/logging/LogWriter.h"
#include "foundation/time/CalendarTime.h"
#include "foundation/time/TimeZoneState.h"
#include "win32/FileApi.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

// Which files at the log's name and at its backups' names are the writer's to write, rotate and
// remove.
enum class LogFileClaim {
    // Whatever stands there: the log lies in a folder of the program's own, its default place.
    ByPlace,
    // Only a file the writer made: one that carries its mark and belongs to its account
    // (win32/FileMarks.h); or an empty one made for it (an operator's, a log rotator's new file)
    // that no other account may write, which it marks and takes as it is. Anything else there, a
    // file that holds what another wrote, another account's file, a system file a setting names
    // by mistake, a link, is left exactly as it is. The caller chose the folder (LogFileGuard.h).
    ByMark,
};

// How a batch treats the files of the log.
struct LogFileRules {
    // What every file the writer makes gets: the first one, and the new one after each rotation
    // (CreateFileW's rule). An existing file keeps its access: what its owner grants later (a
    // readers' group, an ACL for a log shipper) is kept. Without it, new files get their folder's
    // defaults.
    const win32::SECURITY_ATTRIBUTES* newFileSecurity = nullptr;
    // Given to every file the writer makes, so that it is known as the writer's across rotations
    // and restarts; by place, to the file it finds there too. Required by mark.
    const char* mark = nullptr;
    LogFileClaim claim = LogFileClaim::ByPlace;
};

// What a writer tells of its file besides the lines it is given (RotatingLogWriter::SetNotice).
struct LogFileNotice {
    enum class Kind {
        // `lines` lines could not be written and are lost, since the last such notice; `file`
        // and `failure` say where and why the first of them was. Told once a batch is written
        // again.
        LinesLost,
        // By mark, the name `file` of a backup holds what is not the writer's own: the rotation
        // passes it over. Told once a name, with the batch that first finds it so.
        BackupPassedOver,
        // The file `file` is over its size limit and a rotation failed (`failure`: an
        // append-only or immutable file or backup, a mount on it): it grows beyond its limit
        // while the rotation keeps failing. Told once, with the batch that first finds it so.
        RotationFailed,
    };
    Kind kind = Kind::LinesLost;
    FileLocation file;
    std::uint64_t lines = 0;
    std::string failure;
    // LinesLost, when the writer ends: its line could not be written in the log, nor can it be
    // later; what the notice returns is not written.
    bool untold = false;
};

// Where time-stamped lines take their time from; tests fix both.
struct LogClock {
    Duration (*now)() = SystemTimeNow;        // microseconds since 1970, UTC
    ZoneOffset (*zone)() = CurrentZoneOffset; // the offset the stamp is shown in
};

class RotatingLogWriter : public LogWriter {
public:
    // Lines as "<time stamp> -- <message>" (mode 0) or the message unchanged (mode 1).
    static constexpr std::int32_t TimeStampedMode = 0;
    static constexpr std::int32_t MessageMode = 1;

    using Clock = LogClock;

    // Creates the file's directory with every missing ancestor. A size limit of 0 means none.
    // Unless `noLineEnd` is set, Format ends every text with CR LF.
    RotatingLogWriter(const FileLocation& location, std::uint64_t sizeLimit, std::int32_t mode,
                      std::uint32_t noLineEnd, Clock clock = {});
    // Tells what is still untold (SetNotice).
    ~RotatingLogWriter() override;

    // Makes the file when it is missing, as a batch would, without rotating it: shows that the
    // writer can append there. Failures as a batch's, also by mark: file error 80 when the name
    // holds what is not the writer's own, 50 where the file system holds no marks.
    void Open();

    // Categories are added before the writer is registered and never change afterwards.
    void AddCategory(TextRange category);

    const FileLocation& Location() const noexcept { return location_; }
    // The file as the writer reaches it: in its folder as resolved when the writer was made.
    FileLocation ResolvedLocation() const;

    // The rules of the writer's files (LogFileRules). The security and the mark must outlive the
    // writer.
    void SetRules(const LogFileRules& rules) noexcept { rules_ = rules; }

    // By mark: where the log goes once a batch finds its name holding what is not the writer's
    // own (another account's file made there after a rotation, say), on a file system that holds
    // no marks, or when the file is over its limit and every backup's name holds what is not its
    // own: to `fallback`, taken by place, with that batch and every later one, and `switched` is
    // told once, with the log's file as it was and the file error's code (80, 50 or 183). What it
    // returns, unless empty, is written first in the fallback as a line of this log's form: a log
    // that tells of itself so loses no word of it, not even in its last batch.
    using FallbackNotice =
        std::function<std::string(const FileLocation& refused, std::uint32_t code)>;
    void SetFallback(const FileLocation& fallback, FallbackNotice switched);

    // Who is told of the writer's LogFileNotice: what it returns, unless empty, is written in this
    // log as a line of its form, after the batch; empty when it told elsewhere. Lost lines are
    // told again, with the ones lost since, until their line is written or told elsewhere; when
    // the writer ends with their line unwritten, once more as `untold`.
    using Notice = std::function<std::string(const LogFileNotice& notice)>;
    void SetNotice(Notice notice);

    bool Accepts(TextRange category) const override;
    AutoUString<UTF8> Format(TextRange category, TextRange message) override;
    void Write(const LogTexts& texts) override;

private:
    // The stamp of the clock's current second. Reading the zone is costly and the text is the
    // same for every line of a second, so it is made once a second; a change of the zone shows
    // from the next second on.
    TextRange TimeStamp();
    // Leaves a file that is not the writer's own for the fallback, with the notice's line in
    // `note`; false when a batch failing with `code` has none to go to.
    bool FallBack(std::uint32_t code, LogTexts& note);
    // `text` as a line of this log, made apart from the lines the log manager has formatted.
    AutoUString<UTF8> OwnLine(TextRange text) const;
    // Counts what of `batch` beyond its first `written` texts is lost; inside the handler of the
    // batch's failure.
    void NoteLoss(const LogTexts& batch, std::size_t written) noexcept;
    // After a batch was written: tells the notice of the lines lost before it, of the backups'
    // names passed over for the first time and of the first rotation that failed.
    void Tell() noexcept;
    // Keeps `failure`, a batch's failed rotation, for Tell, unless one was kept or told before.
    void NoteRotationFailure(std::string& failure) noexcept;

    FileLocation location_;
    FileLocation folder_; // the file's folder as resolved when the writer was made
    LogFileRules rules_;
    FileLocation fallback_;
    FallbackNotice switched_;
    Notice notice_;
    LogFileNotice lost_;          // the lines lost and not told yet
    unsigned passedOver_ = 0;     // bit n: the rotation passed over the name "<name>.n"
    unsigned toldPassedOver_ = 0; // the same, told
    std::string rotationFailure_; // why a rotation failed, not told yet
    bool rotationFailureTold_ = false;
    bool afterLoss_ = false; // the last batch lost texts
    std::uint64_t sizeLimit_;
    std::set<std::string, std::less<>> categories_;
    std::int32_t mode_;
    std::uint32_t noLineEnd_;
    Clock clock_;
    CRLFLineEnds lineEnds_; // the texts form one stream, split at posting boundaries
    bool stampValid_ = false;
    Duration stampInstant_ = 0;
    CalendarTimeText stamp_;
};

// Rotates first when the file is larger than the limit (not when equal; 0 means no limit), then
// appends every text. A failed rotation does not cost the batch: it is appended all the same and
// the next batch tries the rotation again (a writer tells the first such failure: LogFileNotice).
// The rotation drops backup 9, moves every existing backup n (8 down to 0) to n + 1, then the file
// to 0.
void AppendToRotatingFile(const FileLocation& location, std::uint64_t sizeLimit,
                          const LogTexts& texts);
// The same in a folder resolved before (no link, no "." or ".."), reached from the root again with
// no link followed, so that a folder on the way swapped for a link since fails the batch instead
// of leading the file or its rotation elsewhere. By mark, the rotation moves and drops only the
// writer's own files and never moves one over another name: a backup's name that holds
// something else is passed over, the backups moving on to the next free name, so the file stays
// under its limit whatever others put there; when every backup's name holds something else, the
// batch fails with file error 183 and nothing written. The file itself is appended to only when it
// is the writer's own or claimable (file error 80 otherwise, with nothing written). A write that
// fails part-way leaves only whole texts in the file.
void AppendToRotatingFileIn(const FileLocation& resolvedFolder, TextRange name,
                            std::uint64_t sizeLimit, const LogTexts& texts,
                            const LogFileRules& rules = {});

// The backup "<name>.<n>" beside the file.
FileLocation RotatedLogLocation(const FileLocation& location, unsigned n);
