// Reads the system's compressed files: the signature "##SC001" and a zero byte, a 4-byte
// header word that is not interpreted, then one zlib stream whose inflated bytes this reader
// delivers. Nothing is allocated while reading: the input buffer and the output queue are
// inline, and large caller windows are filled by zlib directly.
#pragma once

#include "foundation/archive/ZlibFilter.h"
#include "foundation/streams/DataReader.h"

#include <cstdint>
#include <string_view>

class CompressedFileReader : public DataReader {
public:
    static constexpr std::string_view Signature{"##SC001\0", 8};
    static constexpr std::size_t HeaderSize = 12; // the signature and the header word

    CompressedFileReader() = default;

    // Reads and checks the 12 header bytes of `source` (not owned) and inflates ahead.
    // Throws FileStartingBytesNotRecognized for another signature, NoMoreData for a source
    // shorter than the header.
    void Open(DataReader& source);
    // The most bytes, header included, the file may produce; 0 means no limit. Passing it is
    // noticed at the first read after the count went above it.
    void SetByteLimit(std::uint64_t limit) { limit_ = limit; }
    std::uint64_t ProducedCount() const { return produced_; }

    // Starts over from the source's first byte.
    void Rewind() override;
    bool AtEnd() override { return queueBegin_ == queueEnd_; }
    void ReadSome(ByteWindow& window) override;

private:
    // Inflates into `window` while it has room and the stream goes on.
    void Pump(ByteWindow& window);
    // Moves the queued bytes to the front and inflates into the free room.
    void FillQueue();

    ZlibDecompressor decompressor_;
    char input_[32768];
    ConstByteWindow pending_; // input still to inflate
    char queue_[1024];
    std::size_t queueBegin_ = 0;
    std::size_t queueEnd_ = 0;
    std::uint64_t limit_ = 0;
    std::uint64_t produced_ = 0;
    DataReader* source_ = nullptr;
};
