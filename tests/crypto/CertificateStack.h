// Certificate stacks of the PKI builder's certificates, for the calls that take a library stack.
#pragma once

#include "crypto/x509/AutoX509Stack.h"
#include "support/pki/Certificate.h"

#include <vector>

inline AutoX509Stack CertificateStack(const std::vector<testing_support::pki::Certificate>& list) {
    AutoX509Stack stack;
    for (const auto& certificate : list) {
        X509_up_ref(certificate.Get());
        sk_X509_push(stack.Get(), certificate.Get());
    }
    return stack;
}
