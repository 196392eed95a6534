// Internal to the stand-in: the table behind Handles.h. One lock and one condition variable
// guard every object's state; a state change wakes all waiters, who re-check their objects.
// The system waits on a handful of objects, so one table-wide lock costs nothing measurable.
#pragma once

#include "win32/Handles.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <unordered_map>

namespace win32::detail {

struct KernelObject {
    // A started program (Process.h) is never signalled: its end is not watched.
    enum class Kind { Event, Thread, File, Process };
    explicit KernelObject(Kind k) : kind(k) {}

    const Kind kind;
    bool signalled = false;
    bool manualReset = true; // events only
    DWORD exitCode = 0;      // threads only
    pthread_t thread{};      // threads only
    int descriptor = -1;     // files only
};

class KernelObjectTable {
public:
    static KernelObjectTable& Instance();

    std::mutex& Lock() { return lock_; }
    // Every signalled-state change, made under Lock().
    void NotifyChanged() { changed_.notify_all(); }
    std::condition_variable& Changed() { return changed_; }

    HANDLE Insert(std::shared_ptr<KernelObject> object);     // under Lock()
    std::shared_ptr<KernelObject> Find(HANDLE handle) const; // under Lock()
    std::shared_ptr<KernelObject> Remove(HANDLE handle);     // under Lock()

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects_;
    std::uintptr_t next_ = 4;
};

// The descriptor behind a file handle, or -1 (last error 6) for any other handle.
int FileDescriptorOf(HANDLE handle) noexcept;
// A new file handle that owns `descriptor` (CloseHandle closes it).
HANDLE InsertFileHandle(int descriptor);

} // namespace win32::detail
