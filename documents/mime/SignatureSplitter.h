// Takes the parts of a multipart/signed body from a MultipartSplitter: the first part, the
// signed content, goes to the content receiver and, at the same time, to the digests in the
// canonical form that signatures cover (every line end as CR LF, without the line break that
// belongs to the next delimiter); every later part goes to the signature receiver. The content is
// never held: lines reach the digests gathered in a fixed buffer, since a digest call per line
// piece and per line end would cost more than the hashing.
#pragma once

#include "foundation/streams/DataReceiver.h"
#include "foundation/streams/LineReceiver.h"

#include <cstddef>
#include <cstdint>

class SignatureSplitter : public LineReceiver {
public:
    // The next part is the signed content again.
    void SetUp(LineReceiver& content, DataReceiver& digests, LineReceiver& signatures) noexcept;

    void Start(std::uint64_t offset) override;
    void LineText(TextRange text) override;
    void LineEnd(StreamOffsets lineEnd, TextRange bytes) override;
    void End(std::uint64_t offset) override;

    // Where the signed content began and ended; meaningful once it has ended.
    std::uint64_t ContentStart() const noexcept { return contentStart_; }
    std::uint64_t ContentEnd() const noexcept { return contentEnd_; }

    static constexpr std::size_t DigestBufferSize = 8192;

private:
    void Digest(TextRange bytes);
    void FlushDigest();

    LineReceiver* content_ = nullptr;
    DataReceiver* digests_ = nullptr;
    LineReceiver* signatures_ = nullptr;
    std::uint64_t contentStart_ = 0;
    std::uint64_t contentEnd_ = 0;
    bool inContent_ = true;
    std::size_t digestLength_ = 0;
    char digestBuffer_[DigestBufferSize];
};
