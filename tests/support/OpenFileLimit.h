// A lower limit of open descriptors for this process, as a service manager may give a service.
#pragma once

namespace testing_support {

// Lowers this process's soft limit of open descriptors while the object lives; the hard limit
// stays, so the old soft limit can be put back.
class OpenFileLimit {
public:
    explicit OpenFileLimit(unsigned long softLimit);
    ~OpenFileLimit();
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;

    // Descriptors this process has open now.
    static int OpenNow();

private:
    unsigned long previous_ = 0;
};

} // namespace testing_support
