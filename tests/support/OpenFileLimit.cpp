#include "support/OpenFileLimit.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>

namespace testing_support {

OpenFileLimit::OpenFileLimit(unsigned long softLimit) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        throw std::runtime_error(std::string("reading the open file limit: ") +
                                 std::strerror(errno));
    previous_ = limit.rlim_cur;
    limit.rlim_cur = softLimit;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        throw std::runtime_error(std::string("lowering the open file limit: ") +
                                 std::strerror(errno));
}

OpenFileLimit::~OpenFileLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = previous_;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

int OpenFileLimit::OpenNow() {
    int count = 0;
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(listing))
            count += entry->d_name[0] != '.';
        ::closedir(listing);
        --count; // the listing's own
    }
    return count;
}

} // namespace testing_support
