// A child started as the service's supervisor starts its application: forked inside a
// ChildLifetimeScope and recorded as the service's child once it runs its program, so that it
// is in its job (see win32/ChildLifetime.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Runs `/bin/sh -c command` so; its process id, or -1 when it could not be started. Its output
// and error go where the caller's go; `inChild`, when given, runs in the child before the exec
// (only async-signal-safe calls).
int StartTiedShell(const std::string& command, const std::function<void()>& inChild = {});

// Whether a child started so gets a job of its own here (a control group: cgroup v2, writable).
bool ChildJobsAvailable();
// The jobs this process made that are there now.
std::vector<std::string> JobsOfThisProcess();

} // namespace testing_support
