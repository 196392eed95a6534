// The current thread's name, as debuggers and log lines show it.
#pragma once

#include "foundation/core/AutoUString.h"

// "{name} ({id})" when the thread has a name, such as "Logging (5128)"; the bare decimal thread
// id otherwise.
AutoUString<UTF8> CurrentThreadLabel();

// Remembers the name for CurrentThreadLabel and names the thread for debuggers.
void SetCurrentThreadName(const char* name);
