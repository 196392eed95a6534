// A port for a test's own listener or for a program under test to listen on.
#pragma once

#include <cstdint>

namespace testing_support {

// A TCP port of 127.0.0.1 that was free a moment ago; throws std::runtime_error when there is none.
std::uint16_t FreeLoopbackPort();

} // namespace testing_support
