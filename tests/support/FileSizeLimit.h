// A file-size limit (`ulimit -f`), as an operator may give a service: a write beyond it fails
// with EFBIG where SIGXFSZ is ignored, and otherwise ends the process.
#pragma once

namespace testing_support {

// Lowers the soft limit of this process, or of the process `processId`, to `bytes` while the
// object lives; the hard limit stays, so the old soft limit can be put back.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes, int processId = 0);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    int processId_;
    unsigned long previous_ = 0;
};

} // namespace testing_support
