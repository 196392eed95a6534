// Certificates of one authority that were re-issued with edited subject names still count as
// the same issuer: the table of such pairs (deployment data, crypto/trust/EmbeddedTrustData.h)
// and the name comparison that uses it.
#pragma once

#include "crypto/x509/AutoX509.h"

#include <utility>
#include <vector>

using EquivalentNamePair = std::pair<AutoX509, AutoX509>;
using EquivalentNamePairs = std::vector<EquivalentNamePair>;

// The table, decoded once per process (thread-safe) on the first call; CreateX509Failed when
// the embedded data does not decode, a fault of the build.
const EquivalentNamePairs& GetEquivalentNamePairs();
// Decodes the table unless it is decoded already: the crypto set-up does so after a FIPS switch.
void BuildEquivalentNamePairs();

// 0 when both names equal (CompareX509Names) a subject of the same pair, else CompareX509Names.
int CompareX509NamesWithEquivalents(const X509_NAME* p, const X509_NAME* q);
