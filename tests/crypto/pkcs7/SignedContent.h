// Signed content as the verifier sees it: the content's digests computed in one pass, and the PKI
// builder's signatures parsed as a signed message's parts would be.
#pragma once

#include "crypto/digests/DigestPolicy.h"
#include "crypto/digests/HashSet.h"
#include "crypto/pkcs7/PKCS7SignatureVerifier.h"
#include "support/pki/PKCS7Signature.h"

#include <set>
#include <string>

inline void DigestContent(HashSet& digests, const std::string& content,
                          std::set<int> algorithms = {SHA1NID, SHA256NID}) {
    digests.SetAlgorithms(std::move(algorithms));
    digests.Start();
    digests.Receive(content);
    digests.End();
}

inline AutoPKCS7 ParsedSignature(const testing_support::pki::PKCS7Signature& signature) {
    const std::string der = signature.Der();
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    return AutoPKCS7(d2i_PKCS7(nullptr, &bytes, static_cast<long>(der.size())));
}

// Puts the process's digest policy back to its defaults when it goes.
struct DefaultDigestPolicyAfterwards {
    ~DefaultDigestPolicyAfterwards() {
        GetDigestPolicy().Set({"sha256", "sha1"}, {"sha256", "sha1"});
    }
};
