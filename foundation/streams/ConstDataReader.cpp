#include "foundation/streams/ConstDataReader.h"

#include "foundation/streams/ByteTransfer.h"
#include "foundation/streams/DataStreamErrors.h"

#include <cstring>

void ConstDataReader::ReadSome(ByteWindow& window) {
    TextRange rest = Remaining();
    DrainInto(rest, window);
    position_ = rest.IsEmpty() ? end_ : rest.begin;
}

void ConstDataReader::Read(std::span<char> bytes) {
    if (bytes.size() > Remaining().Length())
        throw NoMoreData();
    if (!bytes.empty())
        std::memcpy(bytes.data(), position_, bytes.size());
    position_ += bytes.size();
}
