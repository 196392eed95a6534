// Stream encoders, the line maker and UTF-8 to UTF-16 conversion, each over 1 MB delivered in
// 1 KB pieces, against what a user would call instead: OpenSSL's EVP_EncodeBlock and
// EVP_DecodeBlock, a memchr loop, and ICU's u_strFromUTF8.
#include "foundation/core/Transcoding.h"
#include "foundation/encoders/Base64Decoder.h"
#include "foundation/encoders/Base64Encoder.h"
#include "foundation/encoders/HexDecoder.h"
#include "foundation/encoders/HexEncoder.h"
#include "foundation/encoders/LineMaker.h"
#include "foundation/streams/DataFilterer.h"
#include "foundation/streams/IgnoreDataReceiver.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <openssl/evp.h>
#include <random>
#include <string>
#include <unicode/ustring.h>
#include <vector>

namespace {

constexpr std::size_t totalSize = 1 << 20;
constexpr std::size_t pieceSize = 1024;

std::string RandomBytes(std::size_t size) {
    std::mt19937 engine(42);
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(engine());
    return bytes;
}

// Feeds `input` to the receiver in 1 KB pieces, as a download or a file reader would.
void FeedInPieces(DataReceiver& receiver, const std::string& input) {
    receiver.Start();
    for (std::size_t at = 0; at < input.size(); at += pieceSize)
        receiver.Receive(
            TextRange(input.data() + at, input.data() + std::min(input.size(), at + pieceSize)));
    receiver.End();
}

class CountingReceiver : public DataReceiver {
public:
    void Receive(TextRange bytes) override { count += bytes.Length(); }
    std::size_t count = 0;
};

template <class Filter>
void FilterStream(benchmark::State& state, const std::string& input) {
    for (auto _ : state) {
        Filter filter;
        CountingReceiver sink;
        DataFilterer filterer(sink, filter);
        FeedInPieces(filterer, input);
        benchmark::DoNotOptimize(sink.count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

const std::string& Binary() {
    static const std::string bytes = RandomBytes(totalSize);
    return bytes;
}

std::string OpenSslBase64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

const std::string& Base64Text() {
    static const std::string text = OpenSslBase64(Binary());
    return text;
}

const std::string& HexText() {
    static const std::string text = [] {
        std::string out;
        for (unsigned char b : Binary()) {
            out += "0123456789abcdef"[b >> 4];
            out += "0123456789abcdef"[b & 15];
        }
        return out;
    }();
    return text;
}

void Base64Encode_Filter(benchmark::State& state) {
    FilterStream<Base64Encoder>(state, Binary());
}
void Base64Decode_Filter(benchmark::State& state) {
    FilterStream<Base64Decoder>(state, Base64Text());
}
void HexEncode_Filter(benchmark::State& state) {
    FilterStream<HexEncoder>(state, Binary());
}
void HexDecode_Filter(benchmark::State& state) {
    FilterStream<HexDecoder>(state, HexText());
}

// OpenSSL's block calls over the same 1 KB pieces (1023 bytes, a multiple of 3, for encoding,
// so that no piece needs padding in the middle).
void Base64Encode_EVP_EncodeBlock(benchmark::State& state) {
    const std::string& input = Binary();
    unsigned char out[2048];
    for (auto _ : state) {
        std::size_t count = 0;
        for (std::size_t at = 0; at < input.size(); at += 1023) {
            int n = static_cast<int>(std::min<std::size_t>(1023, input.size() - at));
            count += static_cast<std::size_t>(
                EVP_EncodeBlock(out, reinterpret_cast<const unsigned char*>(input.data() + at), n));
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void Base64Decode_EVP_DecodeBlock(benchmark::State& state) {
    const std::string& input = Base64Text();
    unsigned char out[1024];
    for (auto _ : state) {
        std::size_t count = 0;
        for (std::size_t at = 0; at < input.size(); at += pieceSize) {
            int n = static_cast<int>(std::min(pieceSize, input.size() - at));
            count += static_cast<std::size_t>(
                EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(input.data() + at), n));
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// Text of lines of 20 to 100 bytes, ending in CR LF.
const std::string& LineText() {
    static const std::string text = [] {
        std::mt19937 engine(7);
        std::string out;
        while (out.size() < totalSize) {
            std::size_t length = 20 + engine() % 80;
            out.append(length, 'a');
            out += "\r\n";
        }
        out.resize(totalSize);
        return out;
    }();
    return text;
}

class CountingLines : public LineReceiver {
public:
    void LineEnd(StreamOffsets, TextRange) override { ++lines; }
    std::size_t lines = 0;
};

void Lines_LineMaker(benchmark::State& state) {
    const std::string& input = LineText();
    for (auto _ : state) {
        CountingLines lines;
        LineMaker maker(lines);
        FeedInPieces(maker, input);
        benchmark::DoNotOptimize(lines.lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// What a user would write instead: memchr for LF in each piece (it ignores lone CRs and pairs
// split across pieces, which the line maker handles).
void Lines_MemchrLoop(benchmark::State& state) {
    const std::string& input = LineText();
    for (auto _ : state) {
        std::size_t lines = 0;
        for (std::size_t at = 0; at < input.size(); at += pieceSize) {
            const char* p = input.data() + at;
            const char* end = input.data() + std::min(input.size(), at + pieceSize);
            while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
                ++lines;
                p = static_cast<const char*>(hit) + 1;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// Mixed text: ASCII with some two- and three-byte characters, in 1 KB texts.
const std::string& Utf8Text() {
    static const std::string text = [] {
        std::string out;
        const char* words[] = {"plain ascii words ", "gr\xC3\xBC\xC3\x9F\x65 ", "\xE2\x82\xAC 12 "};
        for (std::size_t i = 0; out.size() < pieceSize; ++i)
            out += words[i % 3];
        out.resize(pieceSize - 8);
        return out;
    }();
    return text;
}

// A short text: a name or a path segment, the usual argument of a Windows call.
const std::string& ShortUtf8Text() {
    static const std::string text = Utf8Text().substr(0, 40);
    return text;
}

void Utf8ToUtf16_U16FromU8(benchmark::State& state) {
    const std::string& text = state.range(0) ? Utf8Text() : ShortUtf8Text();
    for (auto _ : state) {
        AutoUString<UTF16> wide = U16FromU8(text);
        benchmark::DoNotOptimize(wide.Begin());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf8ToUtf16_IcuDirect(benchmark::State& state) {
    const std::string& text = state.range(0) ? Utf8Text() : ShortUtf8Text();
    std::vector<UChar> out(text.size());
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                      static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(Base64Encode_Filter);
BENCHMARK(Base64Encode_EVP_EncodeBlock);
BENCHMARK(Base64Decode_Filter);
BENCHMARK(Base64Decode_EVP_DecodeBlock);
BENCHMARK(HexEncode_Filter);
BENCHMARK(HexDecode_Filter);
BENCHMARK(Lines_LineMaker);
BENCHMARK(Lines_MemchrLoop);
// Argument 0: a 40-byte text; 1: a 1 KB text.
BENCHMARK(Utf8ToUtf16_U16FromU8)->Arg(0)->Arg(1);
BENCHMARK(Utf8ToUtf16_IcuDirect)->Arg(0)->Arg(1);
