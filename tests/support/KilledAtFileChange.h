// Ends a piece of code at one exact step of its work on disk, as a kill or a power loss would:
// for tests that prove that what the code leaves is whole at every step.
#pragma once

#include <functional>

namespace testing_support {

struct FileChangeRun {
    bool permitted = false; // false where system calls cannot be traced this way
    int changes = 0;        // the changes counted, the one the child was killed at included
    bool killed = false;
    int exitCode = -1; // what `body` returned, when it was not killed
};

// Runs `body` in a child process that this process traces, following each of its threads, and
// counts the system calls that change names on disk: making a file or folder (an open that may
// create one included), renaming, linking or removing one. The child is killed (SIGKILL) as it
// is about to make the `killAt`th (from 1) of them, before the kernel carries it out; 0 lets it
// run to its end. Its standard output goes nowhere. x86-64 only, like the numbers it reads.
FileChangeRun RunKilledAtFileChange(const std::function<int()>& body, int killAt);

} // namespace testing_support
