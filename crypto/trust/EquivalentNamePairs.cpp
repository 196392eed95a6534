#include "crypto/trust/EquivalentNamePairs.h"

#include "crypto/trust/Base64Certificate.h"
#include "crypto/trust/EmbeddedTrustData.h"
#include "crypto/trust/X509NameComparison.h"

namespace {

EquivalentNamePairs DecodePairs() {
    EquivalentNamePairs pairs;
    for (std::size_t i = 0; i + 1 < EmbeddedTrustData::equivalentNameCertificateCount; i += 2) {
        AutoX509 first = DecodeBase64Certificate(EmbeddedTrustData::equivalentNameCertificates[i]);
        AutoX509 second =
            DecodeBase64Certificate(EmbeddedTrustData::equivalentNameCertificates[i + 1]);
        pairs.emplace_back(std::move(first), std::move(second));
    }
    return pairs;
}

bool NamesEither(const X509_NAME* name, const EquivalentNamePair& pair) {
    return CompareX509Names(name, X509_get_subject_name(pair.first.get())) == 0 ||
           CompareX509Names(name, X509_get_subject_name(pair.second.get())) == 0;
}

} // namespace

const EquivalentNamePairs& GetEquivalentNamePairs() {
    static const EquivalentNamePairs pairs = DecodePairs();
    return pairs;
}

void BuildEquivalentNamePairs() {
    GetEquivalentNamePairs();
}

int CompareX509NamesWithEquivalents(const X509_NAME* p, const X509_NAME* q) {
    for (const EquivalentNamePair& pair : GetEquivalentNamePairs()) {
        if (NamesEither(p, pair) && NamesEither(q, pair))
            return 0;
    }
    return CompareX509Names(p, q);
}
