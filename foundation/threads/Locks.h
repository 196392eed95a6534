// Scoped holders of critical sections (recursive) and slim reader/writer locks. Every holder
// releases on every exit path, exceptions included.
// Holds CriticalSectionLock (one entered section, movable), CriticalSectionGuard (copyable,
// shares one count), Lockable and LockedObject (an object with its section), and SRWLockHolder
// with its shared and exclusive forms.
#pragma once

#include "win32/Synchronization.h"

#include <atomic>
#include <cstdint>
#include <utility>

using CriticalSection = win32::CRITICAL_SECTION;

inline CriticalSection& InitCriticalSection(CriticalSection& section) {
    win32::InitializeCriticalSection(&section);
    return section;
}
inline void DestroyCriticalSection(CriticalSection& section) {
    win32::DeleteCriticalSection(&section);
}

// Owns one entered section, or nothing; moving empties the source.
class CriticalSectionLock {
public:
    CriticalSectionLock() noexcept = default;
    explicit CriticalSectionLock(CriticalSection& section) noexcept : section_(&section) {
        win32::EnterCriticalSection(section_);
    }
    CriticalSectionLock(CriticalSectionLock&& other) noexcept
        : section_(std::exchange(other.section_, nullptr)) {}
    CriticalSectionLock& operator=(CriticalSectionLock&& other) noexcept {
        if (this != &other) {
            LeaveSectionIfHeld();
            section_ = std::exchange(other.section_, nullptr);
        }
        return *this;
    }
    ~CriticalSectionLock() { LeaveSectionIfHeld(); }

    bool IsHeld() const noexcept { return section_ != nullptr; }
    void LeaveSectionIfHeld() noexcept {
        if (section_ != nullptr)
            win32::LeaveCriticalSection(std::exchange(section_, nullptr));
    }

private:
    CriticalSection* section_ = nullptr;
};

[[nodiscard]] inline CriticalSectionLock LockCriticalSection(CriticalSection& section) {
    return CriticalSectionLock(section);
}

// An object that carries its own section beside its data.
template <typename T>
struct Lockable {
    T value{};
    CriticalSection section;
};

// The object and the lock on its section, held together.
template <typename T>
class LockedObject {
public:
    explicit LockedObject(Lockable<T>& object) : object_(&object.value), lock_(object.section) {}
    T& operator*() const noexcept { return *object_; }
    T* operator->() const noexcept { return object_; }

private:
    T* object_;
    CriticalSectionLock lock_;
};

template <typename T>
[[nodiscard]] LockedObject<T> LockObject(Lockable<T>& object) {
    return LockedObject<T>(object);
}

// A copyable holder of an entered section: copies share one count and only the last one to go
// leaves the section. The count is made when the first copy is.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) noexcept : section_(&section) {
        win32::EnterCriticalSection(section_);
    }
    CriticalSectionGuard(const CriticalSectionGuard& other)
        : section_(other.section_), count_(other.SharedCount()) {
        count_->fetch_add(1, std::memory_order_relaxed);
    }
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;
    ~CriticalSectionGuard() {
        if (count_ == nullptr || count_->load(std::memory_order_acquire) == 1)
            win32::LeaveCriticalSection(section_);
        if (count_ != nullptr && count_->fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete count_;
    }

private:
    std::atomic<std::int32_t>* SharedCount() const {
        if (count_ == nullptr)
            count_ = new std::atomic<std::int32_t>(1);
        return count_;
    }

    CriticalSection* section_;
    mutable std::atomic<std::int32_t>* count_ = nullptr;
};

// Holds a slim reader/writer lock in one mode until released or destroyed.
template <void (*Acquire)(win32::SRWLOCK*), void (*ReleaseLock)(win32::SRWLOCK*)>
class SRWLockHolder {
public:
    explicit SRWLockHolder(win32::SRWLOCK& lock) noexcept : lock_(&lock) { Acquire(lock_); }
    SRWLockHolder(SRWLockHolder&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    SRWLockHolder& operator=(SRWLockHolder&&) = delete;
    ~SRWLockHolder() { Release(); }
    void Release() noexcept {
        if (lock_ != nullptr)
            ReleaseLock(std::exchange(lock_, nullptr));
    }

private:
    win32::SRWLOCK* lock_;
};

using SRWSharedLock = SRWLockHolder<win32::AcquireSRWLockShared, win32::ReleaseSRWLockShared>;
using SRWExclusiveLock =
    SRWLockHolder<win32::AcquireSRWLockExclusive, win32::ReleaseSRWLockExclusive>;
