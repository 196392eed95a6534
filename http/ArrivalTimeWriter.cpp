#include "http/ArrivalTimeWriter.h"

namespace {

void PutBigEndian32(char* out, std::uint64_t value) noexcept {
    for (int i = 3; i >= 0; --i, value >>= 8)
        out[i] = static_cast<char>(value & 0xFF);
}

} // namespace

void ArrivalTimeWriter::Start() {
    expectedOffset_ = 0;
    target_->Start();
    const char opening = 0;
    target_->Receive(TextRange(&opening, &opening + 1));
}

void ArrivalTimeWriter::Record(std::int64_t offset, std::uint64_t size, Duration elapsed) {
    if (offset != expectedOffset_)
        return;
    char record[RecordSize];
    PutBigEndian32(record, size);
    PutBigEndian32(record + 4, static_cast<std::uint64_t>(elapsed));
    target_->Receive(TextRange(record, record + RecordSize));
    expectedOffset_ += static_cast<std::int64_t>(size);
}
