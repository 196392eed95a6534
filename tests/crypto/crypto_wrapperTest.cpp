#include "crypto/crypto_wrapper.h"

#include "TestCryptoLibraries.h"
#include "support/ProgramRun.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using testing_support::ProgramDirectory;

// The file a resolved function was mapped from.
std::string MappedFrom(crypto_wrapper_function function) {
    Dl_info info{};
    if (!function || !dladdr(reinterpret_cast<void*>(function), &info) || !info.dli_fname)
        return {};
    return info.dli_fname;
}

enum class Use { Called, Unused };
enum class Source { System, Shim, Removed };
struct ListedName {
    const char* name;
    Use use;
    Source source;
};
#define ZEL_LISTED(name, use, source) {#name, Use::use, Source::source},
constexpr ListedName listedNames[] = {ZEL_CRYPTO_NAMES(ZEL_LISTED)};
#undef ZEL_LISTED

class CryptoWrapperLoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = std::getenv("ZEL_LIBPATH"))
            savedLibPath = value;
        unsetenv("ZEL_LIBPATH");
    }
    void TearDown() override {
        // Leave a usable table behind for whatever runs next in this process.
        unsetenv("ZEL_LIBPATH");
        crypto_wrapper_status status{};
        crypto_wrapper_load(&status, 0, ProgramDirectory().c_str());
        if (savedLibPath)
            setenv("ZEL_LIBPATH", savedLibPath->c_str(), 1);
    }

    std::optional<std::string> savedLibPath;
};

TEST(CryptoWrapperNames, ListHasTheLoaderOrderAndCounts) {
    ASSERT_EQ(std::size(listedNames), 733u);
    EXPECT_STREQ(listedNames[0].name, "sk_set_cmp_func");
    EXPECT_STREQ(listedNames[732].name, "d2i_PKCS12_bio");
    int unused = 0;
    for (const ListedName& entry : listedNames)
        unused += entry.use == Use::Unused;
    EXPECT_EQ(unused, 236);
    for (int slot = 0; slot < crypto_wrapper_slot_count; ++slot)
        EXPECT_STREQ(crypto_wrapper_slot_name(static_cast<crypto_wrapper_slot>(slot)),
                     listedNames[slot].name);
}

// The list's record of who serves each name must match the system library and the shims.
TEST_F(CryptoWrapperLoad, ShimsDefineExactlyTheNamesTheSystemLibraryLacks) {
    void* system = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(system, nullptr);
    for (const int fips : {0, 1}) {
        crypto_wrapper_status status{};
        crypto_wrapper_load(&status, fips, ProgramDirectory().c_str());
        ASSERT_EQ(status.code, 0);
        const std::string shim =
            ProgramDirectory() + (fips ? "/libZELcryptoFIPS64.so" : "/libZELcrypto64.so");
        for (int slot = 0; slot < crypto_wrapper_slot_count; ++slot) {
            const ListedName& entry = listedNames[slot];
            const bool systemExports = dlsym(system, entry.name) != nullptr;
            const std::string from =
                MappedFrom(crypto_wrapper_resolved(static_cast<crypto_wrapper_slot>(slot)));
            if (entry.source == Source::System) {
                EXPECT_TRUE(systemExports) << entry.name;
                EXPECT_NE(from, shim) << entry.name;
            } else {
                EXPECT_FALSE(systemExports) << entry.name;
                EXPECT_EQ(from, shim) << entry.name;
            }
        }
    }
    dlclose(system);
}

TEST_F(CryptoWrapperLoad, LoadsEitherBuildAndResolvesEveryName) {
    struct Case {
        int fips;
        const char* baseName;
    };
    for (const Case& c : {Case{0, "libZELcrypto64"}, Case{1, "libZELcryptoFIPS64"}}) {
        crypto_wrapper_status status{-1, "untouched", "untouched", "untouched"};
        crypto_wrapper_load(&status, c.fips, (ProgramDirectory() + "/").c_str());
        ASSERT_EQ(status.code, 0) << c.baseName;
        EXPECT_STREQ(status.function, "untouched");
        EXPECT_STREQ(status.library_path, "untouched");
        EXPECT_STREQ(status.message, "untouched");
        EXPECT_STREQ(crypto_wrapper_library_name(), c.baseName);
        for (int slot = 0; slot < crypto_wrapper_slot_count; ++slot)
            EXPECT_NE(crypto_wrapper_resolved(static_cast<crypto_wrapper_slot>(slot)), nullptr)
                << slot;
        EXPECT_EQ(MappedFrom(crypto_wrapper_resolved(crypto_wrapper_slot_FIPS_mode)),
                  ProgramDirectory() + "/" + c.baseName + ".so");
    }
}

TEST_F(CryptoWrapperLoad, EmptyEnvironmentEntryLoadsTheBareNameBesideTheProgram) {
    setenv("ZEL_LIBPATH", "", 1);
    crypto_wrapper_status status{};
    crypto_wrapper_load(&status, 1, "/nonexistent/caller");
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(MappedFrom(crypto_wrapper_resolved(crypto_wrapper_slot_FIPS_mode_set)),
              ProgramDirectory() + "/libZELcryptoFIPS64.so");
}

TEST_F(CryptoWrapperLoad, LibraryThatDoesNotLoadReportsThePathBuilt) {
    struct Case {
        const char* environmentName; // null: no entry
        const char* environmentValue;
        const char* directory;
        int fips;
        const char* expectedPath;
    };
    const Case cases[] = {
        {nullptr, nullptr, "/nonexistent/crypto", 0, "/nonexistent/crypto/libZELcrypto64.so"},
        {nullptr, nullptr, "/nonexistent/crypto", 1, "/nonexistent/crypto/libZELcryptoFIPS64.so"},
        {"ZEL_LIBPATH", "/nonexistent/env/", "/nonexistent/caller", 0,
         "/nonexistent/env/libZELcrypto64.so"},
        {nullptr, nullptr, "/nonexistent/crypto\\", 1,
         "/nonexistent/crypto\\/libZELcryptoFIPS64.so"},
        {nullptr, nullptr, "/nonexistent//", 0, "/nonexistent//libZELcrypto64.so"},
        {"zel_libpath", "/nonexistent/env", "/nonexistent/caller", 0,
         "/nonexistent/caller/libZELcrypto64.so"},
        {"ZEL_LIBPATHS", "/nonexistent/env", "/nonexistent/caller", 1,
         "/nonexistent/caller/libZELcryptoFIPS64.so"},
    };
    for (const Case& c : cases) {
        if (c.environmentName)
            setenv(c.environmentName, c.environmentValue, 1);
        crypto_wrapper_status status{};
        crypto_wrapper_load(&status, c.fips, c.directory);
        if (c.environmentName)
            unsetenv(c.environmentName);
        EXPECT_EQ(status.code, 1) << c.expectedPath;
        EXPECT_STREQ(status.library_path, c.expectedPath);
        EXPECT_STREQ(status.message, "LoadLibrary failed.");
        EXPECT_STREQ(crypto_wrapper_library_name(), "");
    }
}

TEST_F(CryptoWrapperLoad, LibraryLackingANameReportsTheFirstMissingOne) {
    struct Case {
        const char* variant;
        crypto_wrapper_slot missing;
    };
    const Case cases[] = {
        {"lacking-first", crypto_wrapper_slot_sk_set_cmp_func},
        {"lacking-unused", crypto_wrapper_slot_ENGINE_get_ssl_client_cert_function},
        {"lacking-last", crypto_wrapper_slot_d2i_PKCS12_bio},
    };
    for (const Case& c : cases) {
        const std::string directory = TestLibraries(c.variant);
        crypto_wrapper_status status{};
        crypto_wrapper_load(&status, 0, directory.c_str());
        ASSERT_EQ(status.code, 2) << c.variant;
        EXPECT_EQ(status.function, crypto_wrapper_slot_name(c.missing)); // the list's own constant
        EXPECT_STREQ(status.library_path, (directory + "/libZELcrypto64.so").c_str());
        EXPECT_STREQ(crypto_wrapper_library_name(), "libZELcrypto64");
        for (int slot = 0; slot < crypto_wrapper_slot_count; ++slot) {
            const bool resolved =
                crypto_wrapper_resolved(static_cast<crypto_wrapper_slot>(slot)) != nullptr;
            EXPECT_EQ(resolved, slot < c.missing) << c.variant << " slot " << slot;
        }
    }
}

TEST_F(CryptoWrapperLoad, FailedLoadKeepsTheEarlierTableButForgetsTheName) {
    crypto_wrapper_status status{};
    crypto_wrapper_load(&status, 0, ProgramDirectory().c_str());
    ASSERT_EQ(status.code, 0);
    const crypto_wrapper_function before =
        crypto_wrapper_resolved(crypto_wrapper_slot_SSLeay_version);

    crypto_wrapper_load(&status, 1, "/nonexistent");
    ASSERT_EQ(status.code, 1);
    EXPECT_EQ(crypto_wrapper_resolved(crypto_wrapper_slot_SSLeay_version), before);
    EXPECT_STREQ(crypto_wrapper_library_name(), "");
}

} // namespace
