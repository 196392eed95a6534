#include "support/ServiceProcess.h"

#include "win32/ServiceManager.h"

#include <string>

namespace testing_support {

unsigned ProcessOfService(std::u16string_view serviceName) {
    const std::u16string name(serviceName);
    win32::SC_HANDLE manager =
        win32::OpenSCManagerW(nullptr, nullptr, win32::SC_MANAGER_ALL_ACCESS);
    win32::SC_HANDLE service =
        win32::OpenServiceW(manager, name.c_str(), win32::SERVICE_ALL_ACCESS);
    win32::SERVICE_STATUS_PROCESS status{};
    win32::DWORD needed = 0;
    win32::QueryServiceStatusEx(service, win32::SC_STATUS_PROCESS_INFO,
                                reinterpret_cast<win32::BYTE*>(&status), sizeof status, &needed);
    win32::CloseServiceHandle(service);
    win32::CloseServiceHandle(manager);
    return status.dwProcessId;
}

} // namespace testing_support
