// How long the processes a program starts may outlive it. On Windows libuv puts every child it
// spawns into a job object that ends the child when the parent ends, however the parent ends;
// here a child forked inside a ChildLifetimeScope gets the same from the kernel's parent-death
// signal, and a job of its own, a control group that holds whatever it starts (where none can be
// made, a process group of its own), so that it ends together with what it started.
#pragma once

#include "win32/Types.h"

namespace win32 {

// While the object lives, each process that the calling thread forks, also inside a library
// (libuv's spawn forks with fork(), which runs the handlers this installs), joins the scope's
// job, leads a process group of its own and receives SIGKILL when the forking thread ends: when
// that thread returns, and when the whole process ends, killed included. Keep the thread alive
// as long as the child should run: the service's loop thread outlives its children. One scope
// per thread at a time, for one spawn.
class ChildLifetimeScope {
public:
    ChildLifetimeScope();
    ~ChildLifetimeScope();
    ChildLifetimeScope(const ChildLifetimeScope&) = delete;
    ChildLifetimeScope& operator=(const ChildLifetimeScope&) = delete;
};

// Records this process's child `processId`, just spawned inside a ChildLifetimeScope, as a child
// of the service, with the job that holds what it starts (the child itself dies by the death
// signal, what it started does not): EndServiceChild and ExitProcess end them, and, in a process
// that the service manager started as a service, so does a start of the service after it was
// killed; nothing that cannot be shown to be the child or to descend from it.
void RecordServiceChild(DWORD processId);

// Ends (SIGKILL) the recorded child `processId`, running or ended (reaped) already, and all it
// started, whatever process group or session that moved to. False when `processId` is no
// recorded child, or its job is gone already.
bool EndServiceChild(DWORD processId);

// Waits up to `milliseconds` until this process's child `processId` has ended, and leaves it to
// be waited for (reaped) by its owner: true once it has ended, when all it held (its files, its
// ports) has been released; false when it still runs at the end of the time, or is no child of
// this process.
bool WaitForChildEnd(DWORD processId, DWORD milliseconds);

} // namespace win32
