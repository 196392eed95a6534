// For tests that hand out process ids on purpose (/proc/sys/kernel/ns_last_pid), or that look at
// ids as another pid namespace sees them: a body run as the first process (init) of a pid
// namespace of its own, with a mount namespace of its own whose /proc shows that namespace.
#pragma once

#include <functional>

namespace testing_support {

// The exit code given when no such namespace can be made here (not root, no user namespaces).
inline constexpr int NoPidNamespace = 77;

// Runs `body` as the new namespace's init, in a process forked for it (the caller's own
// namespaces stay as they are), and returns its result: NoPidNamespace when the namespaces
// cannot be made, 2 when the body did not exit. What the body leaves running ends with it.
int RunInOwnPidNamespace(const std::function<int()>& body);

} // namespace testing_support
