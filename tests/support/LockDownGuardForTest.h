// The lock-down guard (platform/LockDownGuard.h) as a test sets it, put back as it was when the
// test ends: tests guard folders of their own, never pointing a lock-down at the system's.
// Header only: only the tests of the platform layer and above include it.
#pragma once

#include "platform/LockDownGuard.h"

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class LockDownGuardForTest {
public:
    // The system's own folders stay guarded.
    LockDownGuardForTest() : previous_(ReplaceGuardedSystemFolders({})) {
        ReplaceGuardedSystemFolders(previous_);
    }
    // This table in place of the system's.
    explicit LockDownGuardForTest(std::vector<GuardedFolder> systemFolders)
        : previous_(ReplaceGuardedSystemFolders(std::move(systemFolders))) {}
    // These folders, each guarded alone, in place of the system's.
    explicit LockDownGuardForTest(const std::vector<std::string>& systemFolders)
        : LockDownGuardForTest(Alone(systemFolders)) {}
    ~LockDownGuardForTest() {
        ReplaceGuardedSystemFolders(previous_);
        GuardFoldersHolding(FileLocation());
    }
    LockDownGuardForTest(const LockDownGuardForTest&) = delete;
    LockDownGuardForTest& operator=(const LockDownGuardForTest&) = delete;

private:
    static std::vector<GuardedFolder> Alone(const std::vector<std::string>& folders) {
        std::vector<GuardedFolder> table;
        for (const std::string& folder : folders)
            table.push_back({folder, GuardedReach::Itself});
        return table;
    }

    std::vector<GuardedFolder> previous_;
};

} // namespace testing_support
