// Internal to the stand-in: the lock that makes a service's start, its deletion and its
// dispatcher's record that it stopped one step each, in any process ("start.lock" in the
// service's folder). A start, through the manager or from the boot unit, reads the record and
// the status under it and records START_PENDING before it lets go; a deletion decides whether the
// service runs under it, and the dispatcher records the stop and looks for the deletion mark
// under it, so no interleaving leaves a process without a record, two instances, or a marked
// record of a stopped service.
#pragma once

#include "win32/ServiceManager.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win32::detail {

class ServiceStartLock {
public:
    // Waits for the lock, making the folder (and those above it) as needed.
    explicit ServiceStartLock(const std::string& folder);
    ~ServiceStartLock();
    ServiceStartLock(const ServiceStartLock&) = delete;
    ServiceStartLock& operator=(const ServiceStartLock&) = delete;

    // ERROR_SUCCESS while held, otherwise why it could not be taken.
    std::uint32_t Result() const { return result_; }

private:
    int fd_ = -1;
    std::uint32_t result_ = 0;
};

// What a start, a deletion and a creation read of a record under the start lock.
struct LockedRecord {
    std::u16string image;
    DWORD startType = SERVICE_DEMAND_START;
    bool marked = false;
};

// Whether the service's process runs, by its status in `folder`.
bool IsServiceRunning(const std::string& folder);

// Under the start lock: 0 while the service's record exists; 1060 when there is none, also once
// a service marked for deletion whose process ended without reporting its stop (killed, it could
// not remove itself) has had its record and boot unit removed here. The folder stays, and the
// lock in it holds.
DWORD ReadRecordUnderLock(std::u16string_view serviceName, const std::string& folder,
                          LockedRecord& record);

// 0 while the service's record exists, 1060 when it is gone. A marked service whose process
// has ended is gone too, and what is left of a record where there is none: the first to look
// (when it may take the lock) removes them.
DWORD CheckRecord(std::u16string_view serviceName);

// Takes the start lock and reads under it the record of a service to start or delete (a
// deletion may have come between the caller's look and the lock): 1060 when there is none (what
// is left of one is removed), 1072 when it is marked for deletion.
DWORD LockRecordToChange(std::u16string_view serviceName, const std::string& folder,
                         std::optional<ServiceStartLock>& lock, LockedRecord& record);

// The steps of a start under the lock once the record is read: 1058 when it is disabled, 1056
// when an instance runs. What an instance that was killed left in its children's process groups
// ends: it would hold the application's port and files against this start.
DWORD PrepareStart(const std::string& folder, const LockedRecord& record);

} // namespace win32::detail
