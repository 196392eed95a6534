// Failures of certificate verification, one class per verify result code the system tells
// apart: X509VerifyError<N> for N = 2 to 32 and 50 (the crypto library's published numbers:
// 2 unable to get issuer certificate ... 9 not yet valid, 10 expired ... 32 key usage does not
// include certificate signing; 50 application verification failure), X509VerifyGenericError for
// any other code. Each reports its type name, which carries N.
#pragma once

#include "foundation/core/DebuggableException.h"

#include <cstdint>

class X509VerifyGenericError : public DebuggableException {
public:
    explicit X509VerifyGenericError(std::int32_t code) noexcept : code_(code) {}
    std::int32_t Code() const noexcept { return code_; }

private:
    std::int32_t code_;
};

template <int N>
class X509VerifyError : public X509VerifyGenericError {
    static_assert((N >= 2 && N <= 32) || N == 50);

public:
    X509VerifyError() noexcept : X509VerifyGenericError(N) {}
};

// The class of the code, carrying it.
[[noreturn]] void ThrowX509VerifyError(std::int32_t code);
