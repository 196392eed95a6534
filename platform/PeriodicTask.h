// A function run at an interval that a registry setting (scope 2) gives in units of `unit`
// microseconds; the setting is read again after every run, so it can change while the service
// runs.
#pragma once

#include "foundation/time/Duration.h"

#include <cstdint>
#include <functional>
#include <string>

struct PeriodicTask {
    // The interval setting's coordinates, in the ANSI code page.
    std::string application;
    std::string module;
    std::string variable;
    Duration unit = 0;
    Duration defaultPeriod = 0;
    // Names the task in the error line; empty unless the creator sets it.
    std::string name;
    std::function<void()> function;
    Duration nextDue = 0; // microseconds since 1970-01-01 UTC

    // nextDue = the setting (default: defaultPeriod / unit) x unit after `now`.
    void ComputeNextDue(Duration now);
};
