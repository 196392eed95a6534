#include "support/RotatingWorker.h"

#include "support/ReplacedEntries.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace testing_support {

RotatingWorker::RotatingWorker(std::vector<std::string> paths) : paths_(std::move(paths)) {
    RunBeforeCall("ListFolderW", 1, [this] {
        started_ = true;
        thread_ = std::thread([this] {
            for (std::size_t i = 0; i < paths_.size() && !stop_; ++i) {
                const std::string& path = paths_[i];
                if (::rename(path.c_str(), (path + ".1").c_str()) != 0)
                    continue;
                const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                if (made >= 0)
                    ::close(made);
                ++rotated_;
            }
        });
    });
}

void RotatingWorker::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

} // namespace testing_support
