#include "crypto/digests/HashSet.h"

#include "crypto/digests/DigestRegistry.h"

void HashSet::SetAlgorithms(std::set<int> nids) {
    receivers_.clear();
    algorithms_ = std::move(nids);
    for (int nid : algorithms_)
        receivers_.emplace(nid, std::make_unique<OpenSSLHashReceiver>(GetDigestByNID(nid)));
}

OpenSSLHashReceiver* HashSet::FindReceiver(int nid) const noexcept {
    const auto found = receivers_.find(nid);
    return found != receivers_.end() ? found->second.get() : nullptr;
}

void HashSet::Start() {
    for (auto& [nid, receiver] : receivers_)
        receiver->Start();
}

void HashSet::Receive(TextRange bytes) {
    for (auto& [nid, receiver] : receivers_)
        receiver->Receive(bytes);
}

void HashSet::End() {
    for (auto& [nid, receiver] : receivers_)
        receiver->End();
}
