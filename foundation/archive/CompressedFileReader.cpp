#include "foundation/archive/CompressedFileReader.h"

#include "foundation/archive/CompressionErrors.h"

#include <cstring>

void CompressedFileReader::Open(DataReader& source) {
    source_ = &source;
    char header[HeaderSize];
    source.Read(std::span<char>(header, Signature.size()));
    if (std::string_view(header, Signature.size()) != Signature)
        throw FileStartingBytesNotRecognized();
    source.Read(std::span<char>(header + Signature.size(), HeaderSize - Signature.size()));
    produced_ += HeaderSize;
    pending_ = ConstByteWindow();
    queueBegin_ = queueEnd_ = 0;
    FillQueue();
}

void CompressedFileReader::Rewind() {
    produced_ = 0;
    if (!source_)
        return;
    source_->Rewind();
    decompressor_.Reset();
    Open(*source_);
}

void CompressedFileReader::Pump(ByteWindow& window) {
    while (window.Room() != 0 && !decompressor_.IsComplete()) {
        if (pending_.Room() == 0 && !source_->AtEnd()) {
            ByteWindow refill(input_, input_ + sizeof input_);
            source_->ReadSome(refill);
            pending_ = ConstByteWindow(input_, refill.position);
        }
        char* const before = window.position;
        decompressor_.Filter(pending_, window);
        // A stream that the source cannot complete fails here rather than looping.
        if (source_->AtEnd() && !decompressor_.IsComplete() && window.Room() != 0)
            decompressor_.Finish(window);
        produced_ += static_cast<std::uint64_t>(window.position - before);
    }
}

void CompressedFileReader::FillQueue() {
    const std::size_t queued = queueEnd_ - queueBegin_;
    if (queueBegin_ != 0) {
        std::memmove(queue_, queue_ + queueBegin_, queued);
        queueBegin_ = 0;
        queueEnd_ = queued;
    }
    ByteWindow room(queue_ + queueEnd_, queue_ + sizeof queue_);
    Pump(room);
    queueEnd_ = static_cast<std::size_t>(room.position - queue_);
}

void CompressedFileReader::ReadSome(ByteWindow& window) {
    if (limit_ != 0 && produced_ > limit_)
        throw UntrustedByteLimitExceeded();
    std::size_t count = queueEnd_ - queueBegin_;
    if (count > window.Room())
        count = window.Room();
    if (count != 0) {
        std::memcpy(window.position, queue_ + queueBegin_, count);
        window.position += count;
    }
    Pump(window);
    queueBegin_ += count;
    FillQueue();
}
