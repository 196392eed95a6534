// The harnesses' check of a property: a broken one names its line and aborts, so that libFuzzer
// keeps the input as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void Require(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "broken property at line %d\n", line);
        std::abort();
    }
}
