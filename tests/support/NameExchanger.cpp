#include "support/NameExchanger.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

std::atomic_ref<long> Counter(long* shared) {
    return std::atomic_ref<long>(*shared);
}

} // namespace

NameExchanger::NameExchanger(const std::string& folder, const std::string& first,
                             const std::string& second) {
    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        throw std::runtime_error("cannot open " + folder);
    void* shared =
        ::mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        ::close(folderFd);
        throw std::runtime_error("cannot map a counter");
    }
    exchanges_ = static_cast<long*>(shared);
    const pid_t parent = ::getpid();
    child_ = ::fork();
    if (child_ == 0) {
        // Only calls that are safe after a fork: the test process may run threads.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent ||
            ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(10);
        // A name the test has taken away for a moment fails the exchange (ENOENT): tried again.
        for (;;) {
            if (::renameat2(folderFd, first.c_str(), folderFd, second.c_str(), RENAME_EXCHANGE) ==
                0)
                Counter(exchanges_).fetch_add(1, std::memory_order_relaxed);
            else if (errno != ENOENT)
                ::_exit(11);
        }
    }
    ::close(folderFd);
    if (child_ < 0)
        throw std::runtime_error("cannot fork");
    for (;;) {
        if (Exchanges() > 0) {
            started_ = true;
            return;
        }
        int status = 0;
        if (::waitpid(child_, &status, WNOHANG) == child_) {
            child_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

NameExchanger::~NameExchanger() {
    Stop();
    if (exchanges_)
        ::munmap(exchanges_, sizeof(long));
}

long NameExchanger::Exchanges() const {
    return exchanges_ ? Counter(exchanges_).load(std::memory_order_relaxed) : 0;
}

void NameExchanger::Stop() {
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        int status = 0;
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
    }
}

} // namespace testing_support
