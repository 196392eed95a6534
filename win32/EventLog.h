// The event log: each reported event is one line appended to "eventlog/Application.log" under
// the system root:
//   <UTC time> <type> <source> 0x<event id> <user SID or -> <strings separated by "; ">
// Control characters in the texts are written as \xNN, so an event never spans lines. Event
// sources are registered in the registry (EventLog\Application\<source>) by their programs;
// every source writes to the one log here.
#pragma once

#include "win32/Types.h"

namespace win32 {

inline constexpr WORD EVENTLOG_SUCCESS = 0x0000;
inline constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
inline constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
inline constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
inline constexpr WORD EVENTLOG_AUDIT_SUCCESS = 0x0008;
inline constexpr WORD EVENTLOG_AUDIT_FAILURE = 0x0010;

// Only the local machine's log exists (a server name fails with 87).
HANDLE RegisterEventSourceW(const char16_t* serverName, const char16_t* sourceName);
// Binary data are accepted and not written.
BOOL ReportEventW(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PSID userSid,
                  WORD stringCount, DWORD dataSize, const char16_t* const* strings,
                  const void* rawData);
BOOL DeregisterEventSource(HANDLE eventLog);

} // namespace win32
