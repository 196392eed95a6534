// The failure of a step of the test PKI builder, with the crypto library's reasons.
#pragma once

#include <stdexcept>

namespace testing_support::pki {

class PkiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace testing_support::pki
