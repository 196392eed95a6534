#include "crypto/digests/HashFile.h"

#include "crypto/digests/OpenSSLHashReceiver.h"
#include "foundation/files/SendFile.h"

#include <memory>

OpenSSLHashValue HashRange(TextRange bytes, const EVP_MD* method) {
    OpenSSLHashReceiver receiver(method);
    DataReceiver::ReceiveAll(receiver, bytes);
    return receiver.Value();
}

OpenSSLHashValue HashFile(const FileLocation& location, const EVP_MD* method, std::uint64_t from) {
    OpenSSLHashReceiver receiver(method);
    const auto buffer = std::make_unique_for_overwrite<char[]>(HashFileChunkSize);
    SendFileTo(location, receiver, from, std::span<char>(buffer.get(), HashFileChunkSize));
    return receiver.Value();
}
