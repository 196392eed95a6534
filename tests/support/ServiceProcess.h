// The process of an installed service, as the service manager of the test's system root sees it.
#pragma once

#include <string_view>

namespace testing_support {

// The id of the service's running process; 0 when it is stopped, unknown or not installed.
unsigned ProcessOfService(std::u16string_view serviceName);

} // namespace testing_support
