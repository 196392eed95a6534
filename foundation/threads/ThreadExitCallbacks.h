// Process-wide hooks that every thread started by StartThread runs when its body has returned
// (threads that the system or a library starts run none, unless the code hosted on them does, as
// the service framework does for the service manager's thread). They free per-thread data. The
// lists live from first use to process exit and only grow.
#pragma once

#include "foundation/threads/Callable.h"

using ThreadExitCallback = void (*)();

void RegisterThreadExitCallback(ThreadExitCallback callback);
// Calls every registered function, in registration order.
void RunThreadExitCallbacks();

void RegisterThreadExitCallable(VoidCallable* callable);
// Calls every registered Callable, in registration order. Registered as the first callback.
void RunThreadExitCallables();
