// Owns one open registry key and closes it when destroyed or given another.
#pragma once

#include "win32/Registry.h"

#include <utility>

class RegistryKey {
public:
    RegistryKey() noexcept = default;
    explicit RegistryKey(win32::HKEY key) noexcept : key_(key) {}
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.key_, nullptr));
        return *this;
    }
    ~RegistryKey() { Reset(); }

    win32::HKEY Get() const noexcept { return key_; }
    bool IsOpen() const noexcept { return key_ != nullptr; }
    // Closes the key held, if any, and takes `key`.
    void Reset(win32::HKEY key = nullptr) noexcept {
        if (win32::HKEY old = std::exchange(key_, key))
            win32::RegCloseKey(old);
    }

private:
    win32::HKEY key_ = nullptr;
};
