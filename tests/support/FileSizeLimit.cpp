#include "support/FileSizeLimit.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/resource.h>

namespace testing_support {

FileSizeLimit::FileSizeLimit(unsigned long bytes, int processId) : processId_(processId) {
    rlimit limit{};
    if (::prlimit(processId_, RLIMIT_FSIZE, nullptr, &limit) != 0)
        throw std::runtime_error(std::string("reading the file-size limit: ") +
                                 std::strerror(errno));
    previous_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    if (::prlimit(processId_, RLIMIT_FSIZE, &limit, nullptr) != 0)
        throw std::runtime_error(std::string("lowering the file-size limit: ") +
                                 std::strerror(errno));
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    if (::prlimit(processId_, RLIMIT_FSIZE, nullptr, &limit) != 0)
        return; // the process has ended
    limit.rlim_cur = previous_;
    ::prlimit(processId_, RLIMIT_FSIZE, &limit, nullptr);
}

} // namespace testing_support
