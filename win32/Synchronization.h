// Critical sections (recursive, as on Windows) and slim reader/writer locks.
#pragma once

#include <mutex>
#include <shared_mutex>

namespace win32 {

struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};

inline void InitializeCriticalSection(CRITICAL_SECTION*) {} // constructed ready to use
inline void DeleteCriticalSection(CRITICAL_SECTION*) {}
inline void EnterCriticalSection(CRITICAL_SECTION* section) {
    section->mutex.lock();
}
inline void LeaveCriticalSection(CRITICAL_SECTION* section) {
    section->mutex.unlock();
}

struct SRWLOCK {
    std::shared_mutex mutex;
};

inline void AcquireSRWLockShared(SRWLOCK* lock) {
    lock->mutex.lock_shared();
}
inline void ReleaseSRWLockShared(SRWLOCK* lock) {
    lock->mutex.unlock_shared();
}
inline void AcquireSRWLockExclusive(SRWLOCK* lock) {
    lock->mutex.lock();
}
inline void ReleaseSRWLockExclusive(SRWLOCK* lock) {
    lock->mutex.unlock();
}

} // namespace win32
