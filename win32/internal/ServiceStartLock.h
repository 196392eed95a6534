// Internal to the stand-in: the lock that makes a service's start, its deletion and its
// dispatcher's record that it stopped one step each, in any process ("start.lock" in the
// service's folder). A start reads the record and the status under it, a deletion decides
// whether the service runs under it, and the dispatcher records the stop and looks for the
// deletion mark under it, so no interleaving leaves a process without a record or a marked
// record of a stopped service.
#pragma once

#include <cstdint>
#include <string>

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

} // namespace win32::detail
