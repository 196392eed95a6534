// How long the processes a program starts may outlive it. On Windows libuv puts every child it
// spawns into a job object that ends the child when the parent ends, however the parent ends;
// here a child forked inside a ChildLifetimeScope gets the same from the kernel's parent-death
// signal, and a process group of its own, so that it ends together with what it started.
#pragma once

#include "win32/Types.h"

namespace win32 {

// While the object lives, each process that the calling thread forks, also inside a library
// (libuv's spawn forks with fork(), which runs the handlers this installs), leads a process
// group of its own and receives SIGKILL when the forking thread ends: when that thread returns,
// and when the whole process ends, killed included. Keep the thread alive as long as the child
// should run: the service's loop thread outlives its children. One scope per thread at a time.
class ChildLifetimeScope {
public:
    ChildLifetimeScope();
    ~ChildLifetimeScope();
    ChildLifetimeScope(const ChildLifetimeScope&) = delete;
    ChildLifetimeScope& operator=(const ChildLifetimeScope&) = delete;
};

// Records that this process's child `processId`, just spawned inside a ChildLifetimeScope, leads
// a group of processes of the service (the child itself dies by the death signal, what it
// started does not): ExitProcess ends what is left of that group, and, in a process that the
// service manager started as a service, so does a start of the service after it was killed;
// nothing outside such groups. Does nothing for a child that leads no group of its own.
void RecordServiceChildGroup(DWORD processId);

// Waits up to `milliseconds` until this process's child `processId` has ended, and leaves it to
// be waited for (reaped) by its owner: true once it has ended, when all it held (its files, its
// ports) has been released; false when it still runs at the end of the time, or is no child of
// this process.
bool WaitForChildEnd(DWORD processId, DWORD milliseconds);

} // namespace win32
