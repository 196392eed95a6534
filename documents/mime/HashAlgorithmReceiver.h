// Reads a "micalg" value, a comma-separated list of digest names ("sha-256,sha1"), into a set of
// digest NIDs: blanks and control bytes are skipped, names are lower-cased, and a name the
// system does not know is dropped. A name over 20 bytes throws DataOverflow.
#pragma once

#include "foundation/streams/DataReceiver.h"

#include <cstddef>
#include <set>

class HashAlgorithmReceiver : public DataReceiver {
public:
    static constexpr std::size_t NameCapacity = 20;

    // The set is filled from Start, which empties it.
    void SetTarget(std::set<int>& nids) noexcept { nids_ = &nids; }

    void Start() override;
    void Receive(TextRange bytes) override;
    void End() override;

private:
    void EndName();

    std::set<int>* nids_ = nullptr;
    std::size_t length_ = 0;
    char name_[NameCapacity] = {};
};
