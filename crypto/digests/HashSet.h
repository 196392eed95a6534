// A receiver that computes several digests of one stream in a single pass: each chunk goes to
// one OpenSSLHashReceiver per algorithm while it is still in the cache.
#pragma once

#include "crypto/digests/OpenSSLHashReceiver.h"
#include "foundation/streams/DataReceiver.h"

#include <map>
#include <memory>
#include <set>

class HashSet : public DataReceiver {
public:
    // One receiver per NID, replacing any earlier ones; call it before Start. The methods come
    // from the process's digest registry (OpenSSLNotInitialized before the crypto set-up).
    void SetAlgorithms(std::set<int> nids);
    const std::set<int>& Algorithms() const noexcept { return algorithms_; }
    // The receiver of the NID, whose Value is read after End; null for a NID not in the set.
    OpenSSLHashReceiver* FindReceiver(int nid) const noexcept;

    void Start() override;
    void Receive(TextRange bytes) override;
    void End() override;

private:
    std::set<int> algorithms_;
    std::map<int, std::unique_ptr<OpenSSLHashReceiver>> receivers_;
};
