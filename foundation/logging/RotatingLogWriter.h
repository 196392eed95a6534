// A log writer that appends to a file and keeps it under a size limit by rotating it into the
// backups "<name>.0" (newest) to "<name>.9" (oldest) beside it. The file is opened once per
// batch, so between batches other programs may read, move or delete it; they may append to it at
// any moment, since the writer's own writes land at the end. Its folder may be one that other
// users can write, so nothing there is followed: a link (or another hard link) at the file's name
// is replaced by a file of its own, and the rotation moves or removes a link at a backup's name,
// never its target. The folder itself is resolved once, when the writer is made, and reached
// again with no link followed at every batch: a folder on the way swapped for a link later costs
// batches, never a line or a rotation elsewhere.
// Holds RotatingLogWriter and LogClock (its injectable clock).
#pragma once

#include "foundation/encoders/CRLFLineEnds.h"
#include "foundation/files/FileLocation.h"
#include "foundation/logging/LogWriter.h"
#include "foundation/time/CalendarTime.h"
#include "foundation/time/TimeZoneState.h"
#include "win32/FileApi.h"

#include <cstdint>
#include <set>
#include <string>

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

    // Makes the file when it is missing, as a batch would, without rotating it: shows that the
    // writer can append there. Failures as a batch's.
    void Open();

    // Categories are added before the writer is registered and never change afterwards.
    void AddCategory(TextRange category);

    const FileLocation& Location() const noexcept { return location_; }
    // The file as the writer reaches it: in its folder as resolved when the writer was made.
    FileLocation ResolvedLocation() const;

    // The security that the files the writer makes get: the first one, and the new one after
    // each rotation (CreateFileW's rule). It must outlive the writer; without it they get the
    // folder's defaults.
    void SetNewFileSecurity(const win32::SECURITY_ATTRIBUTES* security) noexcept {
        newFileSecurity_ = security;
    }

    bool Accepts(TextRange category) const override;
    AutoUString<UTF8> Format(TextRange category, TextRange message) override;
    void Write(const LogTexts& texts) override;

private:
    // The stamp of the clock's current second. Reading the zone is costly and the text is the
    // same for every line of a second, so it is made once a second; a change of the zone shows
    // from the next second on.
    TextRange TimeStamp();

    FileLocation location_;
    FileLocation folder_; // the file's folder as resolved when the writer was made
    const win32::SECURITY_ATTRIBUTES* newFileSecurity_ = nullptr;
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
// the next batch tries the rotation again. The rotation drops backup 9, moves every existing
// backup n (8 down to 0) to n + 1, then the file to 0.
void AppendToRotatingFile(const FileLocation& location, std::uint64_t sizeLimit,
                          const LogTexts& texts);
// The same in a folder resolved before (no link, no "." or ".."), reached from the root again with
// no link followed, so that a folder on the way swapped for a link since fails the batch instead
// of leading the file or its rotation elsewhere.
void AppendToRotatingFileIn(const FileLocation& resolvedFolder, TextRange name,
                            std::uint64_t sizeLimit, const LogTexts& texts,
                            const win32::SECURITY_ATTRIBUTES* newFileSecurity = nullptr);

// The backup "<name>.<n>" beside the file.
FileLocation RotatedLogLocation(const FileLocation& location, unsigned n);
