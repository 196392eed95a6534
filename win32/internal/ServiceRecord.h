// Internal to the stand-in: a service's record, the key
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name>, as the manager and a service's
// dispatcher write, read, mark and remove it. As on Windows, a service deleted while it runs keeps
// its record, marked with the REG_DWORD "DeleteFlag" = 1, until it has stopped: it stays openable
// and controllable, and it cannot start again.
//
// A record is whole or absent at every step, whenever a writer is killed or the power goes: it is
// written under the name "<name>/new" and renamed into place, and renamed to "<name>/old" before
// it is deleted ('/' is in no service's name). Its boot unit is there while it is: written before
// the record takes its name, removed after it has left it.
#pragma once

#include "win32/Registry.h"
#include "win32/internal/SystemdUnit.h"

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
// Marks the record, and removes its boot unit at once: a marked service never starts again, also
// not at the next boot before it stopped. A Win32 code.
DWORD MarkForDeletion(std::u16string_view serviceName);

struct NewRecord {
    std::u16string_view serviceName;
    std::u16string_view displayName;
    DWORD startType = 0;
    DWORD errorControl = 0;
    std::u16string_view image;
    std::u16string_view loadOrderGroup; // none when empty
};
// Under the start lock, where the name has no record: writes the record whole and gives it its
// name, after its boot unit (`unit`, when given). Leftovers of a write or a removal that was ended
// midway are replaced; a key of another kind at the name (with sub keys, such as the event log's)
// gives 1073. On failure nothing of it stays. A Win32 code.
DWORD CreateRecord(const NewRecord& record, const BootUnit* unit);

// Under the start lock: removes the record and its boot unit. What an instance that was killed
// left in the process groups of its children ends first: no start will come to end it. A Win32
// code.
DWORD RemoveRecord(std::u16string_view serviceName, const std::string& folder);
// RemoveRecord, and then the running state (`folder`, which holds the start lock): nothing may
// follow it under that lock.
DWORD RemoveService(std::u16string_view serviceName, const std::string& folder);

// Whether something of a record is left where there is none: a key without an image and without
// sub keys, a key under the names above, a boot unit, a running state.
bool HasLeftovers(std::u16string_view serviceName, const std::string& folder);
// Under the start lock, where the name has no record: removes what HasLeftovers finds, the
// running state (`folder`, which holds the lock) last: nothing may follow it under that lock.
void RemoveLeftovers(std::u16string_view serviceName, const std::string& folder);

} // namespace win32::detail
