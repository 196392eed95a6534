#include "http/HTTPSFailureSet.h"

#include "foundation/time/CalendarTime.h"

namespace {

constexpr Duration ForgetAfter = 3600 * MicrosecondsPerSecond;

} // namespace

HTTPSFailureSet& HTTPSFailureSet::Instance() {
    static HTTPSFailureSet instance;
    return instance;
}

HTTPSFailureSet::HTTPSFailureSet() : now_(&SystemTimeNow) {}

void HTTPSFailureSet::SetClock(Duration (*now)()) noexcept {
    std::lock_guard lock(mutex_);
    now_ = now;
}

bool HTTPSFailureSet::Insert(TextRange segment) {
    std::lock_guard lock(mutex_);
    const Duration now = now_();
    if (now - emptiedAt_ > ForgetAfter) {
        segments_.clear();
        emptiedAt_ = now;
    }
    return segments_.emplace(segment.View()).second;
}
