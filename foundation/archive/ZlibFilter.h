// zlib behind the DataFilter interface: compression or decompression, zlib or gzip framing.
// Holds ZlibFilter and ZlibDecompressor (the zlib-format inflating filter the system reads with).
#pragma once

#include "foundation/streams/DataFilter.h"

#include <cstdint>
#include <zlib.h>

class ZlibFilter : public DataFilter {
public:
    enum Kind : std::int32_t {
        Deflate = 0,     // zlib format (RFC 1950)
        Inflate = 1,     // zlib format
        GzipDeflate = 2, // gzip format (RFC 1952)
        GzipInflate = 3, // gzip only
    };

    // Throws ZlibInitError when zlib cannot set the stream up.
    explicit ZlibFilter(std::int32_t kind);
    ~ZlibFilter() override;
    ZlibFilter(const ZlibFilter&) = delete;
    ZlibFilter& operator=(const ZlibFilter&) = delete;

    // One zlib call without flushing; throws ZlibError for anything but Z_OK and Z_STREAM_END.
    // After the end of the stream it changes nothing.
    void Filter(ConstByteWindow& input, ByteWindow& output) override;
    bool IsComplete() override { return result_ == Z_STREAM_END; }
    // One zlib call with Z_FINISH; a stream that cannot end (cut short) throws ZlibError.
    void Finish(ByteWindow& output) override;

    // Starts a new stream of the same kind.
    void Reset();

private:
    bool Compresses() const { return kind_ == Deflate || kind_ == GzipDeflate; }
    void Run(ConstByteWindow& input, ByteWindow& output, int flush);

    int result_ = Z_OK;
    z_stream stream_{};
    std::int32_t kind_;
};

// The one kind the system reads with: zlib-format decompression.
class ZlibDecompressor : public ZlibFilter {
public:
    ZlibDecompressor() : ZlibFilter(Inflate) {}
};
