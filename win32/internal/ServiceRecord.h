// Internal to the stand-in: a service's record, the key
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name>, as the manager and a service's
// dispatcher read, mark and remove it. As on Windows, a service deleted while it runs keeps its
// record, marked with the REG_DWORD "DeleteFlag" = 1, until it has stopped: it stays openable
// and controllable, and it cannot start again.
#pragma once

#include "win32/Registry.h"

#include <string>
#include <string_view>

namespace win32::detail {

std::u16string ServiceKey(std::u16string_view serviceName);

// Closes a registry key when it goes out of scope.
class OpenKey {
public:
    OpenKey() = default;
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey() {
        if (key_)
            RegCloseKey(key_);
    }
    HKEY* Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

LSTATUS SetDword(HKEY key, std::u16string_view name, DWORD value);
bool QueryDword(HKEY key, std::u16string_view name, DWORD& value);
// The text up to its first NUL.
bool QueryText(HKEY key, std::u16string_view name, std::u16string& text);

// The service's record; 1060 when there is none (a key without an image is no service, such as
// the event log's).
DWORD OpenServiceKey(std::u16string_view serviceName, REGSAM access, OpenKey& key,
                     std::u16string* image = nullptr);

bool IsMarkedForDeletion(HKEY record);
bool IsMarkedForDeletion(std::u16string_view serviceName);
// A Win32 code.
DWORD MarkForDeletion(std::u16string_view serviceName);

// Removes the record, its boot unit and its running state (`folder`), under the start lock.
// What an instance that was killed left in the process groups of its children ends first: no
// start will come to end it. A Win32 code.
DWORD RemoveService(std::u16string_view serviceName, const std::string& folder);

} // namespace win32::detail
