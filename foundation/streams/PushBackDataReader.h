// A reader that lets its user push bytes back: they are delivered again, in the order pushed,
// before anything more of the inner reader.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/ByteQueue.h"
#include "foundation/streams/DataReader.h"

#include <cstddef>

class PushBackDataReader : public DataReader {
public:
    static constexpr std::size_t Capacity = 1024;

    explicit PushBackDataReader(DataReader& inner) noexcept
        : queue_(storage_, Capacity), inner_(&inner) {}
    PushBackDataReader(const PushBackDataReader&) = delete;
    PushBackDataReader& operator=(const PushBackDataReader&) = delete;

    // Throws PushBackBufferOverflow, changing nothing, when the bytes do not fit.
    void PushBack(TextRange bytes);

    void Rewind() override;
    bool HasMore() override { return !queue_.IsEmpty() || inner_->HasMore(); }
    bool AtEnd() override { return !HasMore(); }
    void ReadSome(ByteWindow& window) override;
    void Read(std::span<char> bytes) override;

private:
    char storage_[Capacity];
    ByteQueue queue_;
    DataReader* inner_;
};
