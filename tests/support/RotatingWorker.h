// A worker of the application that outlives it and rotates its logs while a walk runs.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A worker of the application beside a walk, as a log rotation is: from the walk's first listing
// on, a thread renames each of the files `paths` away in its folder ("<path>.1") and makes a new,
// empty one at its name, until it has done them all or is stopped.
class RotatingWorker {
public:
    explicit RotatingWorker(std::vector<std::string> paths);
    ~RotatingWorker() { Stop(); }
    RotatingWorker(const RotatingWorker&) = delete;
    RotatingWorker& operator=(const RotatingWorker&) = delete;

    // Stops the worker and waits for it.
    void Stop();
    // Whether it started, and how many files it replaced so far.
    bool Started() const { return started_; }
    int Rotated() const { return rotated_; }

private:
    std::vector<std::string> paths_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};
    std::atomic<int> rotated_{0};
    std::thread thread_;
};

} // namespace testing_support
