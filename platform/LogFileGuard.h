// Whether a log path may be the service's own log file. A setting may name any path, by a typo or
// a value cut at a NUL, and the service runs as root: a log that took over what such a path
// names would append to it, change its owner and mode, and rotate it away, be it a system file,
// the service's own database or key, or another account's file. So a path is used only when it
// names nothing yet (the service makes the file and marks it as this log's), a file the service
// made as this log before, which carries the log's mark (win32/FileMarks.h) and belongs to the
// service's account, or an empty file made for it beforehand (an operator's, a log rotator's) that
// belongs to that account and that no other account may write, which the writer marks, outside
// the install folder (where an empty file is the service's own by place: its application's, its
// database before its first write); always in a folder outside the system's trees
// (LockDownGuard.h), reached through no other account's link.
#pragma once

#include "foundation/files/FileLocation.h"

#include <cstdint>
#include <string>

// Why `location` cannot be the log file whose files carry `mark`, as the end of a sentence that
// begins with the path ("names a folder, not a file"); empty when it can. Only looks: nothing is
// opened for writing, changed or made.
std::string LogFileRefusal(const FileLocation& location, const char* mark);

// Why a log writer could not take its file (RotatingLogWriter.h: file error 80 or 50), for a
// refusal that LogFileRefusal no longer sees once the writer has looked: what stands there changed
// in between; or why it left it (183: every backup's name held by others).
std::string LogFileTakeOverRefusal(std::uint32_t code);
