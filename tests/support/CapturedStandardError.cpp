#include "support/CapturedStandardError.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace testing_support {

CapturedStandardError::CapturedStandardError() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    pipe_ = ends[0];
}

CapturedStandardError::~CapturedStandardError() {
    Restore();
    if (pipe_ >= 0)
        ::close(pipe_);
}

void CapturedStandardError::Restore() {
    if (saved_ < 0)
        return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
}

std::string CapturedStandardError::Text() {
    Restore();
    std::string text;
    char buffer[4096];
    for (ssize_t count; pipe_ >= 0 && (count = ::read(pipe_, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

} // namespace testing_support
