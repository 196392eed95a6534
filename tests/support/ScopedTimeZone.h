// Sets TZ for the lifetime of the object and restores the previous value afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace test {

// The zones the calendar tests run through: fixed offsets, zones with and without daylight saving,
// half-hour and half-hour-daylight zones, Dublin's negative daylight saving, POSIX rules.
inline const char* const kZones[] = {"UTC",
                                     "Etc/GMT-14",
                                     "Etc/GMT+12",
                                     "Europe/Berlin",
                                     "Asia/Kolkata",
                                     "America/St_Johns",
                                     "Australia/Lord_Howe",
                                     "Europe/Dublin",
                                     "America/New_York",
                                     "EST5EDT,M3.2.0,M11.1.0",
                                     "<+0545>-5:45",
                                     "XST-3XDT,M1.1.0,M12.5.0/25"};

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone) {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        setenv("TZ", zone.c_str(), 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

} // namespace test
