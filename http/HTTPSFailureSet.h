// The last path segments of URLs whose HTTPS attempt failed, so that a failure is reported
// loudly once an hour per segment and quietly after that. Shared by every thread.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/time/Duration.h"

#include <mutex>
#include <set>
#include <string>

class HTTPSFailureSet {
public:
    static HTTPSFailureSet& Instance();

    // Adds the segment (compared byte for byte); true when it was not there. The set is emptied
    // first when it was last emptied more than an hour ago.
    bool Insert(TextRange segment);

    // The wall clock, microseconds since 1970; tests turn it.
    void SetClock(Duration (*now)()) noexcept;

private:
    HTTPSFailureSet();

    std::mutex mutex_;
    std::set<std::string, std::less<>> segments_;
    Duration emptiedAt_ = 0;
    Duration (*now_)();
};
