// Failures of the crypto library loader. Their C-string arguments are in the ANSI code page;
// a null pointer gives an empty value.
#pragma once

#include "foundation/core/ExceptionPL.h"

// "Dynamic library failed to load ({p}): {e}"
class Crypto_wrapper_load_library_Failed : public ExceptionPL {
public:
    Crypto_wrapper_load_library_Failed(const char* libraryPath, const char* errorText);
};

// "Failed to load crypto function '{f}' from library '{p}'"
class Crypto_wrapper_load_function_Failed : public ExceptionPL {
public:
    Crypto_wrapper_load_function_Failed(const char* functionName, const char* libraryPath);
    // The pointer given at construction; it must outlive the exception.
    const char* FunctionName() const noexcept { return functionName_; }

private:
    const char* functionName_;
};

// "Failed to unload dynamic library '{p}'"
class Crypto_wrapper_unload_library_Failed : public ExceptionPL {
public:
    explicit Crypto_wrapper_unload_library_Failed(const char* libraryPath);
};
