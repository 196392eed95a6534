// One line of UTF-8 describing the exception being handled, for logs and the command verbs.
#pragma once

#include "foundation/core/AutoUString.h"

inline constexpr char OutOfMemoryMessage[] =
    "The process is running out of memory, it may become unstable or unusable, and the data it "
    "is processing may not be reliable.";

// Must be called inside a handler. Swallows the exception it describes; only a failure while
// building the text escapes.
AutoUString<UTF8> DescribeCurrentException();
