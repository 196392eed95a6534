// The owner of one kernel handle: CloseHandle unless null or INVALID_HANDLE_VALUE.
#pragma once

#include "foundation/threads/AutoHandle.h"

using KernelHandle = AutoHandle;
