// Owns a kernel-object handle (event, thread, file) and closes it in its destructor; a failed
// close there is dropped.
#pragma once

#include "win32/Handles.h"

#include <utility>

class AutoHandle {
public:
    AutoHandle() noexcept = default;
    explicit AutoHandle(win32::HANDLE handle) noexcept : handle_(handle) {}
    AutoHandle(const AutoHandle&) = delete;
    AutoHandle& operator=(const AutoHandle&) = delete;
    AutoHandle(AutoHandle&& other) noexcept : handle_(other.Detach()) {}
    AutoHandle& operator=(AutoHandle&& other) noexcept {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }
    ~AutoHandle() { Reset(); }

    win32::HANDLE Get() const noexcept { return handle_; }
    // Null and INVALID_HANDLE_VALUE both mean "no handle", as Windows calls return either.
    bool IsValid() const noexcept {
        return handle_ != nullptr && handle_ != win32::INVALID_HANDLE_VALUE;
    }
    win32::HANDLE Detach() noexcept { return std::exchange(handle_, nullptr); }
    void Reset(win32::HANDLE handle = nullptr) noexcept {
        win32::HANDLE old = std::exchange(handle_, handle);
        if (old != nullptr && old != win32::INVALID_HANDLE_VALUE)
            win32::CloseHandle(old);
    }

private:
    win32::HANDLE handle_ = nullptr;
};
