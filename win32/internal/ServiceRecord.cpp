#include "win32/internal/ServiceRecord.h"

#include "win32/ErrorCodes.h"
#include "win32/ServiceStatus.h"
#include "win32/internal/ServiceChildGroups.h"
#include "win32/internal/ServiceRuntime.h"
#include "win32/internal/SystemdUnit.h"

namespace win32::detail {

namespace {

constexpr std::u16string_view servicesKey = u"SYSTEM\\CurrentControlSet\\Services\\";
constexpr std::u16string_view deleteFlag = u"DeleteFlag";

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
    OpenKey key;
    if (DWORD code = OpenServiceKey(serviceName, KEY_ALL_ACCESS, key))
        return code;
    return SetDword(key.Get(), deleteFlag, 1);
}

DWORD RemoveService(std::u16string_view serviceName, const std::string& folder) {
    if (RecordedStatus last;
        ReadStatusFile(folder, last) && last.status.dwCurrentState != SERVICE_STOPPED)
        EndRecordedChildGroups(folder, last.process);
    if (DWORD code = RegDeleteTreeW(HKEY_LOCAL_MACHINE, ServiceKey(serviceName)))
        return code;
    RemoveBootUnit(serviceName);
    RemoveServiceFolder(folder);
    return ERROR_SUCCESS;
}

} // namespace win32::detail
