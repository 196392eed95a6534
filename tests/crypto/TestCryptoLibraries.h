// The crypto libraries built for the tests (tests/crypto/fixtures), one directory per variant,
// and the FIPS provider that the build puts beside the crypto libraries.
//
// FIPS mode is real when the FIPS library loaded (from the test programs' directory, when
// ZEL_LIBPATH is not set) finds "openssl-fips.cnf" beside itself; the build writes it there when
// scripts/fips-provider could build OpenSSL's FIPS provider. TestLibraries("fips-emulated") is
// the FIPS library without one, where the mode is emulated.
#pragma once

#include "support/ProgramRun.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

inline std::string TestLibraries(const std::string& variant) {
    return std::string(ZEL_TEST_CRYPTO_LIBRARIES) + "/" + variant;
}

// The configuration of the build's FIPS provider, beside the crypto libraries.
inline std::string FipsProviderConfiguration() {
    return testing_support::ProgramDirectory() + "/openssl-fips.cnf";
}

inline bool FipsProviderBuilt() {
    return std::filesystem::exists(FipsProviderConfiguration());
}

// A test of what only a real FIPS provider does: skipped when none could be built.
template <class Base = ::testing::Test>
class RequiresFipsProvider : public Base {
protected:
    void SetUp() override {
        if (!FipsProviderBuilt())
            GTEST_SKIP() << "no FIPS provider was built (scripts/fips-provider; see "
                            "build/fips-provider/build.log), so FIPS mode is emulated";
    }
};
