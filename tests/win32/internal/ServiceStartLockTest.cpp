#include "win32/internal/ServiceStartLock.h"

#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/internal/ServiceRuntime.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace win32;
using namespace std::chrono_literals;

// Whether another open of the lock file at `path` could take it now; false while one holds it.
bool Free(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

TEST(ServiceStartLock, AWaiterWhoseHolderRemovedTheServiceTakesTheLockThatIsThereNow) {
    const testing_support::TemporaryDirectory root;
    const std::string folder = root.Path() + "/services/STANDIN";
    const std::string path = folder + "/start.lock";
    std::optional<detail::ServiceStartLock> holder(std::in_place, folder);
    ASSERT_EQ(holder->Result(), ERROR_SUCCESS);
    EXPECT_FALSE(Free(path));

    std::atomic<bool> taken = false;
    std::optional<detail::ServiceStartLock> waiter;
    std::thread waiting([&] {
        waiter.emplace(folder);
        taken = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(taken);
    // The holder deletes the service, folder and lock file with it, and lets go.
    detail::RemoveServiceFolder(folder);
    holder.reset();
    waiting.join();
    ASSERT_EQ(waiter->Result(), ERROR_SUCCESS);
    // It holds the lock that a newcomer finds, not the one that went with the folder.
    EXPECT_FALSE(Free(path));
    waiter.reset();
    EXPECT_TRUE(Free(path));
}

} // namespace
