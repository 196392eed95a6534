#include "foundation/streams/PushBackDataReader.h"

#include "foundation/streams/DataStreamErrors.h"

#include <cstring>

void PushBackDataReader::PushBack(TextRange bytes) {
    if (bytes.Length() > queue_.Room())
        throw PushBackBufferOverflow();
    queue_.Append(bytes.begin, bytes.Length());
}

void PushBackDataReader::Rewind() {
    inner_->Rewind();
    queue_.Clear();
}

void PushBackDataReader::ReadSome(ByteWindow& window) {
    if (queue_.IsEmpty()) {
        inner_->ReadSome(window);
        return;
    }
    std::size_t count = queue_.Size();
    if (count < window.Room()) {
        std::memcpy(window.position, queue_.Base(), count);
        window.position += count;
        queue_.Clear();
        inner_->ReadSome(window);
        return;
    }
    count = window.Room();
    if (count == 0)
        return;
    std::memcpy(window.position, queue_.Base(), count);
    window.position += count;
    queue_.Consume(count);
}

void PushBackDataReader::Read(std::span<char> bytes) {
    if (queue_.IsEmpty()) {
        inner_->Read(bytes);
        return;
    }
    std::size_t queued = queue_.Size();
    if (queued >= bytes.size()) {
        if (!bytes.empty())
            std::memcpy(bytes.data(), queue_.Base(), bytes.size());
        queue_.Consume(bytes.size());
        return;
    }
    std::memcpy(bytes.data(), queue_.Base(), queued);
    queue_.Clear();
    inner_->Read(bytes.subspan(queued));
}
