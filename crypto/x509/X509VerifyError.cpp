#include "crypto/x509/X509VerifyError.h"

#include <array>
#include <utility>

namespace {

constexpr int firstCode = 2;
constexpr int lastCode = 32;
constexpr int applicationVerificationCode = 50;

template <int N>
[[noreturn]] void Throw() {
    throw X509VerifyError<N>();
}

using Thrower = void (*)();

template <int... Offsets>
constexpr std::array<Thrower, sizeof...(Offsets)>
MakeThrowers(std::integer_sequence<int, Offsets...>) {
    return {&Throw<firstCode + Offsets>...};
}

constexpr auto throwers = MakeThrowers(std::make_integer_sequence<int, lastCode - firstCode + 1>());

} // namespace

void ThrowX509VerifyError(std::int32_t code) {
    if (code >= firstCode && code <= lastCode)
        throwers[static_cast<std::size_t>(code - firstCode)]();
    if (code == applicationVerificationCode)
        throw X509VerifyError<applicationVerificationCode>();
    throw X509VerifyGenericError(code);
}
