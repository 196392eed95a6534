// What this process writes to its standard error while the object lives: the stream goes into
// a pipe (up to its 64 KiB) until Text() or the destructor puts it back.
#pragma once

#include <string>

namespace testing_support {

class CapturedStandardError {
public:
    CapturedStandardError();
    ~CapturedStandardError();
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    // Puts the stream back and returns what was written to it meanwhile.
    std::string Text();

private:
    void Restore();

    int saved_ = -1;
    int pipe_ = -1;
};

} // namespace testing_support
