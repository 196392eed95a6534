// The crypto libraries built for the tests (tests/crypto/fixtures), one directory per variant.
#pragma once

#include <string>

inline std::string TestLibraries(const std::string& variant) {
    return std::string(ZEL_TEST_CRYPTO_LIBRARIES) + "/" + variant;
}
