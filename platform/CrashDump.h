// Crash dumps. When an exception thrown by the program leaves the body of a crash-dump guard,
// the guard writes a dump of the process (here a text report, win32/MiniDump.h) from the stack
// at the throw, and the exception then goes on, unchanged, to its handler. Only the program's
// own thrown exceptions are dumped, never one whose type is or derives from
// NonDumpableException (foundation/core/DebuggableException.h), and only while the vendor keys
// allow it:
//
//   HKLM "Software\Wow6432Node\Tavrin" "WriteMiniDumps"  default 1; 0 writes no dumps
//   HKLM "Software\Wow6432Node\Tavrin" "MaxDumpFiles"    default 5 numbered names in rotation;
//                                                        0 no limit; 1 one unnumbered file
//   HKCU "Software\Tavrin" "MINIDUMP_TYPE"               default 0, the dump type
//   HKCU "Software\Tavrin\Minidumps" <executable name>   the executable's next dump number
//
// Dumps go beside the executable when it runs as SYSTEM (root), else into "Tavrin" in the
// account's local application data folder, named after the executable without its extension,
// then "_" and the number unless "MaxDumpFiles" is 1, then ".dmp". A dump is readable by its
// owner alone from its first byte; what held its name (an older dump, a link) is replaced, and
// only by a report written whole (not by a part of one on a full disk). A report is written under
// a temporary name "dmpXXXX.tmp" beside its own; those that crashed writers left behind go when
// the next report is written. Only a whole report takes a number, and it takes it, and its name,
// under a lock that processes share (an exclusive open of "dmp.lock" in the dump folder): reports
// of crashes at one moment take numbers one after another, and the newest keep the rotation.
// Hardware faults (signals) are left to the system's core dumps.
#pragma once

#include "foundation/core/TextRange.h"
#include "win32/ThrownException.h"

#include <cstdint>
#include <utility>

// Writes a dump when the exception and the settings allow it. Never throws; whatever fails
// ends the attempt silently.
void CrashDumpFilter(const win32::ThrownException& exception) noexcept;

// An object of the program's own exception handling whose type is not NonDumpableException
// or derived from it.
bool IsDumpableException(const win32::ThrownException& exception);
bool AreCrashDumpsEnabled();
// The rotation's size: 5 when unset, 4294967295 for 0 (no limit).
std::uint32_t ReadMaxDumpFiles();
// The number of the next dump of the executable whose dump path (UTF-8) is given: the counter
// named after the path's file name, which moves on to (number + 1) modulo `limit` (0 is no
// limit). 0 when the counter cannot be kept.
std::uint32_t NextDumpFileIndex(TextRange dumpPath, std::uint32_t limit);
// The dump itself, for an exception that passes the checks of the filter, which it repeats.
void WriteCrashDump(const win32::ThrownException& exception, std::uint32_t dumpType);

// Runs `body`; an exception that leaves it is handed to CrashDumpFilter first and then
// rethrown as it was. Throws on this thread are recorded while the body runs.
template <class Body>
decltype(auto) RunUnderCrashDumpGuard(Body&& body) {
    win32::ThrowRecording recording;
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        CrashDumpFilter(win32::CurrentThrownException());
        throw;
    }
}
