#include "support/FolderMovers.h"

#include "support/ReplacedEntries.h"

#include <cstdio>

namespace testing_support {

FolderMovers::FolderMovers(std::vector<std::pair<std::string, std::string>> moves)
    : moves_(std::move(moves)) {
    RunBeforeCall("ListFolderW", 1, [this] { thread_ = std::thread([this] { Move(); }); });
}

void FolderMovers::Move() {
    while (!stop_) {
        for (const auto& [first, second] : moves_) {
            if (stop_)
                return;
            if (std::rename(first.c_str(), second.c_str()) == 0 ||
                std::rename(second.c_str(), first.c_str()) == 0)
                ++moves_made_;
        }
    }
}

void FolderMovers::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

} // namespace testing_support
