// Another program that moves folders of a tree to other folders of it and back while a walk runs,
// as an application's worker moves a finished folder to where it is picked up.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

class FolderMovers {
public:
    // From the walk's first listing on (the first call of ListFolderW), a thread moves each folder
    // of `moves` from its first path to its second and back, one after the other and round again,
    // until it is stopped.
    explicit FolderMovers(std::vector<std::pair<std::string, std::string>> moves);
    ~FolderMovers() { Stop(); }
    FolderMovers(const FolderMovers&) = delete;
    FolderMovers& operator=(const FolderMovers&) = delete;

    // Stops the mover and waits for it.
    void Stop();
    // How many moves it made.
    long Moves() const { return moves_made_; }

private:
    void Move();

    std::vector<std::pair<std::string, std::string>> moves_;
    std::atomic<bool> stop_{false};
    std::atomic<long> moves_made_{0};
    std::thread thread_;
};

} // namespace testing_support
