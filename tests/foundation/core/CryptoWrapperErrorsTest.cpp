#include "foundation/core/CryptoWrapperErrors.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(CryptoWrapperErrors, Messages) {
    struct Case {
        ExceptionPL error;
        std::string text;
    } cases[] = {
        {Crypto_wrapper_load_library_Failed("/opt/lib/libZELcrypto64.so", "file not found"),
         "Dynamic library failed to load (/opt/lib/libZELcrypto64.so): file not found"},
        {Crypto_wrapper_load_library_Failed(nullptr, nullptr),
         "Dynamic library failed to load (): "},
        {Crypto_wrapper_load_function_Failed("EVP_sha256", "libZELcrypto64.so"),
         "Failed to load crypto function 'EVP_sha256' from library 'libZELcrypto64.so'"},
        {Crypto_wrapper_unload_library_Failed("libZELcryptoFIPS64.so"),
         "Failed to unload dynamic library 'libZELcryptoFIPS64.so'"},
        // Braces in a value are data, not placeholders.
        {Crypto_wrapper_unload_library_Failed("{p}"), "Failed to unload dynamic library '{p}'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.MessageText().View(), c.text);
        EXPECT_EQ(std::string(c.error.what()), c.text);
    }
}

TEST(CryptoWrapperErrors, KeepsTheFunctionName) {
    static const char name[] = "RAND_bytes";
    const Crypto_wrapper_load_function_Failed error(name, "lib.so");
    EXPECT_EQ(error.FunctionName(), name);
}

} // namespace
