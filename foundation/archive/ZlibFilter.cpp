#include "foundation/archive/ZlibFilter.h"

#include "foundation/archive/CompressionErrors.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kZlibWindowBits = 15;
constexpr int kGzipWindowBits = 15 + 16; // +16: gzip header and trailer instead of zlib's
constexpr int kMemoryLevel = 8;

template <typename Window>
uInt Room32(const Window& window) {
    return static_cast<uInt>(
        std::min<std::size_t>(window.Room(), std::numeric_limits<uInt>::max()));
}

} // namespace

ZlibFilter::ZlibFilter(std::int32_t kind) : kind_(kind) {
    int result = Z_STREAM_ERROR;
    switch (kind) {
    case Deflate:
    case GzipDeflate:
        result = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED,
                              kind == Deflate ? kZlibWindowBits : kGzipWindowBits, kMemoryLevel,
                              Z_DEFAULT_STRATEGY);
        break;
    case Inflate:
    case GzipInflate:
        result = inflateInit2(&stream_, kind == Inflate ? kZlibWindowBits : kGzipWindowBits);
        break;
    }
    if (result != Z_OK)
        throw ZlibInitError();
}

ZlibFilter::~ZlibFilter() {
    if (Compresses())
        deflateEnd(&stream_);
    else
        inflateEnd(&stream_);
}

void ZlibFilter::Run(ConstByteWindow& input, ByteWindow& output, int flush) {
    if (IsComplete())
        return;
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.position));
    stream_.avail_in = Room32(input);
    stream_.next_out = reinterpret_cast<Bytef*>(output.position);
    stream_.avail_out = Room32(output);
    const uInt offered = stream_.avail_in;
    const uInt room = stream_.avail_out;
    result_ = Compresses() ? deflate(&stream_, flush) : inflate(&stream_, flush);
    input.position += offered - stream_.avail_in;
    output.position += room - stream_.avail_out;
    if (result_ != Z_OK && result_ != Z_STREAM_END)
        throw ZlibError();
}

void ZlibFilter::Filter(ConstByteWindow& input, ByteWindow& output) {
    Run(input, output, Z_NO_FLUSH);
}

void ZlibFilter::Finish(ByteWindow& output) {
    ConstByteWindow nothing;
    Run(nothing, output, Z_FINISH);
}

void ZlibFilter::Reset() {
    result_ = (Compresses() ? deflateReset(&stream_) : inflateReset(&stream_));
    if (result_ != Z_OK)
        throw ZlibInitError();
}
