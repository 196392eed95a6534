#include "win32/internal/ServiceRecord.h"

#include "win32/ErrorCodes.h"
#include "win32/ServiceStatus.h"
#include "win32/internal/ServiceChildJobs.h"
#include "win32/internal/ServiceRuntime.h"
#include "win32/internal/SystemdUnit.h"

#include <sys/stat.h>

namespace win32::detail {

namespace {

constexpr std::u16string_view servicesKey = u"SYSTEM\\CurrentControlSet\\Services\\";
constexpr std::u16string_view deleteFlag = u"DeleteFlag";
// The names of a record while it is written and while it is deleted.
constexpr std::u16string_view pendingSuffix = u"/new";
constexpr std::u16string_view removedSuffix = u"/old";

std::u16string Suffixed(std::u16string_view serviceName, std::u16string_view suffix) {
    return std::u16string(serviceName).append(suffix);
}

LSTATUS SetText(HKEY key, std::u16string_view name, DWORD type, std::u16string_view text) {
    std::u16string terminated(text);
    terminated.push_back(u'\0');
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(terminated.data()),
                          static_cast<std::uint32_t>(terminated.size() * sizeof(char16_t)));
}

DWORD WriteValues(HKEY key, const NewRecord& record) {
    LSTATUS code = SetDword(key, u"Type", SERVICE_WIN32_OWN_PROCESS);
    if (code == ERROR_SUCCESS)
        code = SetDword(key, u"Start", record.startType);
    if (code == ERROR_SUCCESS)
        code = SetDword(key, u"ErrorControl", record.errorControl);
    if (code == ERROR_SUCCESS)
        code = SetText(key, u"ImagePath", REG_EXPAND_SZ, record.image);
    if (code == ERROR_SUCCESS)
        code = SetText(key, u"DisplayName", REG_SZ, record.displayName);
    if (code == ERROR_SUCCESS)
        code = SetText(key, u"ObjectName", REG_SZ, u"LocalSystem");
    if (code == ERROR_SUCCESS && !record.loadOrderGroup.empty())
        code = SetText(key, u"Group", REG_SZ, record.loadOrderGroup);
    return code;
}

// Deletes the key `keyName` below the services' key with all it holds; a missing one is no
// failure.
DWORD DeleteKey(std::u16string_view keyName) {
    const LSTATUS code = RegDeleteTreeW(HKEY_LOCAL_MACHINE, ServiceKey(keyName));
    return code == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : code;
}

bool KeyPresent(std::u16string_view keyName) {
    OpenKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(keyName), 0, KEY_READ, key.Out()) ==
           ERROR_SUCCESS;
}

enum class KeyAtName { None, Record, Leftover, Other };

// A key without an image is no record: a leftover of a writer or a remover that was ended midway
// (some values, no sub keys), or a key of another kind (the event log's has sub keys).
KeyAtName WhatIsAtName(std::u16string_view serviceName) {
    OpenKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(serviceName), 0, KEY_READ, key.Out()) !=
        ERROR_SUCCESS)
        return KeyAtName::None;
    std::u16string image;
    if (QueryText(key.Get(), u"ImagePath", image))
        return KeyAtName::Record;
    std::uint32_t subKeys = 0;
    if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        subKeys != 0)
        return KeyAtName::Other;
    return KeyAtName::Leftover;
}

// Takes the key at the name away in one step, then deletes it: a remover ended midway leaves
// either the whole key or none at the name, and never a part of it.
DWORD RemoveKeyAtName(std::u16string_view serviceName) {
    const std::u16string removed = Suffixed(serviceName, removedSuffix);
    // An earlier removal's, ended midway.
    if (DWORD code = DeleteKey(removed))
        return code;
    if (DWORD code = RegRenameKey(HKEY_LOCAL_MACHINE, ServiceKey(serviceName), removed))
        return code;
    DeleteKey(removed); // what a failure leaves goes with the next leftovers
    return ERROR_SUCCESS;
}

} // namespace

std::u16string ServiceKey(std::u16string_view serviceName) {
    return std::u16string(servicesKey).append(serviceName);
}

LSTATUS SetDword(HKEY key, std::u16string_view name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value);
}

bool QueryDword(HKEY key, std::u16string_view name, DWORD& value) {
    std::uint32_t type = 0;
    std::uint32_t size = sizeof value;
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof value;
}

bool QueryText(HKEY key, std::u16string_view name, std::u16string& text) {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    text.assign(size / sizeof(char16_t) + 1, u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    text.resize(std::u16string_view(text.c_str()).size());
    return true;
}

DWORD OpenServiceKey(std::u16string_view serviceName, REGSAM access, OpenKey& key,
                     std::u16string* image) {
    std::u16string imagePath;
    const LSTATUS opened =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(serviceName), 0, access, key.Out());
    if (opened == ERROR_FILE_NOT_FOUND ||
        (opened == ERROR_SUCCESS && !QueryText(key.Get(), u"ImagePath", imagePath)))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    if (image)
        *image = std::move(imagePath);
    return opened;
}

bool IsMarkedForDeletion(HKEY record) {
    DWORD marked = 0;
    return QueryDword(record, deleteFlag, marked) && marked != 0;
}

bool IsMarkedForDeletion(std::u16string_view serviceName) {
    OpenKey key;
    return OpenServiceKey(serviceName, KEY_READ, key) == ERROR_SUCCESS &&
           IsMarkedForDeletion(key.Get());
}

DWORD MarkForDeletion(std::u16string_view serviceName) {
    {
        OpenKey key;
        if (DWORD code = OpenServiceKey(serviceName, KEY_ALL_ACCESS, key))
            return code;
        if (DWORD code = SetDword(key.Get(), deleteFlag, 1))
            return code;
    }
    // After the mark: ended in between, a boot start finds the mark and completes the removal.
    RemoveBootUnit(serviceName);
    return ERROR_SUCCESS;
}

DWORD CreateRecord(const NewRecord& record, const BootUnit* unit) {
    const std::u16string_view name = record.serviceName;
    const KeyAtName atName = WhatIsAtName(name);
    if (atName == KeyAtName::Record || atName == KeyAtName::Other)
        return ERROR_SERVICE_EXISTS;
    const std::u16string pending = Suffixed(name, pendingSuffix);
    DWORD code = DeleteKey(pending);
    if (code == ERROR_SUCCESS)
        code = DeleteKey(Suffixed(name, removedSuffix));
    if (code == ERROR_SUCCESS) {
        OpenKey key;
        std::uint32_t disposition = 0;
        code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(pending), 0, nullptr, 0,
                               KEY_ALL_ACCESS, nullptr, key.Out(), &disposition);
        if (code == ERROR_SUCCESS)
            code = WriteValues(key.Get(), record);
    }
    // A unit left by an earlier service of the name must not start this one.
    if (code == ERROR_SUCCESS && unit)
        code = InstallBootUnit(*unit);
    else if (code == ERROR_SUCCESS)
        RemoveBootUnit(name);
    if (code == ERROR_SUCCESS && atName == KeyAtName::Leftover)
        code = RemoveKeyAtName(name);
    if (code == ERROR_SUCCESS)
        code = RegRenameKey(HKEY_LOCAL_MACHINE, ServiceKey(pending), name);
    if (code != ERROR_SUCCESS) {
        DeleteKey(pending);
        RemoveBootUnit(name);
    }
    return code;
}

DWORD RemoveRecord(std::u16string_view serviceName, const std::string& folder) {
    if (RecordedStatus last;
        ReadStatusFile(folder, last) && last.status.dwCurrentState != SERVICE_STOPPED)
        EndRecordedChildJobs(folder, last.process);
    if (DWORD code = RemoveKeyAtName(serviceName))
        return code;
    RemoveBootUnit(serviceName);
    return ERROR_SUCCESS;
}

DWORD RemoveService(std::u16string_view serviceName, const std::string& folder) {
    if (DWORD code = RemoveRecord(serviceName, folder))
        return code;
    RemoveServiceFolder(folder);
    return ERROR_SUCCESS;
}

bool HasLeftovers(std::u16string_view serviceName, const std::string& folder) {
    struct stat info;
    return WhatIsAtName(serviceName) == KeyAtName::Leftover ||
           KeyPresent(Suffixed(serviceName, pendingSuffix)) ||
           KeyPresent(Suffixed(serviceName, removedSuffix)) || HasBootUnit(serviceName) ||
           ::stat(folder.c_str(), &info) == 0;
}

void RemoveLeftovers(std::u16string_view serviceName, const std::string& folder) {
    DeleteKey(Suffixed(serviceName, pendingSuffix));
    DeleteKey(Suffixed(serviceName, removedSuffix));
    if (WhatIsAtName(serviceName) == KeyAtName::Leftover)
        RemoveKeyAtName(serviceName);
    RemoveBootUnit(serviceName);
    // A process whose record was deleted by hand keeps what it reports its status through.
    if (LiveStatus(folder).status.dwCurrentState == SERVICE_STOPPED)
        RemoveServiceFolder(folder);
}

} // namespace win32::detail
