// Console control events: SIGINT (the terminal's Ctrl-C) arrives as CTRL_C_EVENT, SIGQUIT (its
// Ctrl-\) and SIGTERM as CTRL_BREAK_EVENT, on a thread of their own, at the handlers from the last
// added to the first until one returns TRUE. When none does, the signal ends the process as it
// would without handlers.
#pragma once

#include "win32/Types.h"

namespace win32 {

inline constexpr DWORD CTRL_C_EVENT = 0;
inline constexpr DWORD CTRL_BREAK_EVENT = 1;

using PHANDLER_ROUTINE = BOOL (*)(DWORD controlType);

// Adds or removes a handler; removing the last one gives the signals their former handling.
// A null handler fails with 87, removing one that was not added with 87 too.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);

} // namespace win32
