// Reading a 64 MiB signed message in memory, fed in 64 KiB chunks: the whole signed-message
// reading (line maker, message maker, multipart splitter, the content to nothing and to its
// digests) against its floor, the same digests over the same bytes with nothing parsed, and the
// parsing alone (line maker and multipart splitter). The signature part holds no signature, so
// the figures are those of streaming the content; checking one signature is a constant on top.
#include "crypto/CryptoSetup.h"
#include "crypto/digests/HashAlgorithmNames.h"
#include "crypto/digests/HashSet.h"
#include "crypto/pkcs7/PKCS7SignatureVerifier.h"
#include "documents/mime/IgnoreLineReceiver.h"
#include "documents/mime/MessageMaker.h"
#include "documents/mime/MultipartSplitter.h"
#include "documents/mime/SignedMessageMaker.h"
#include "foundation/encoders/LineMaker.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <set>
#include <string>

namespace {

constexpr std::size_t contentSize = 64 * 1024 * 1024;
constexpr std::size_t chunkSize = 64 * 1024;
constexpr char head[] = "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; "
                        "micalg=\"sha-256\"; boundary=\"----=_bench_boundary\"\r\n\r\n"
                        "------=_bench_boundary\r\n";

// Content lines of 76 bytes, as a base64 or text masthead part has them.
const std::string& Content() {
    static const std::string content = [] {
        std::mt19937 engine(7);
        std::string text = "Content-Type: application/octet-stream\r\n\r\n";
        text.reserve(contentSize + 80);
        while (text.size() < contentSize) {
            for (int i = 0; i < 74; ++i)
                text += static_cast<char>('a' + engine() % 26);
            text += "\r\n";
        }
        return text;
    }();
    return content;
}

const std::string& Message() {
    static const std::string message =
        head + Content() +
        "\r\n------=_bench_boundary\r\nContent-Type: application/pkcs7-signature\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nTm8gc2lnbmF0dXJl\r\n"
        "------=_bench_boundary--\r\n";
    return message;
}

void FeedInChunks(DataReceiver& receiver, const std::string& bytes) {
    receiver.Start();
    for (std::size_t at = 0; at < bytes.size(); at += chunkSize)
        receiver.Receive(
            TextRange(bytes.data() + at, bytes.data() + std::min(at + chunkSize, bytes.size())));
    receiver.End();
}

void ReadSignedMessage(benchmark::State& state) {
    InitializeCrypto(false);
    PKCS7SignatureVerifier verifier;
    SignedMessageMaker maker;
    MessageMaker message(maker.SetTargets(IgnoreLineReceiver::Instance(), verifier));
    LineMaker lines(message);
    for (auto _ : state)
        FeedInChunks(lines, Message());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Content().size()));
}

void DigestOnly(benchmark::State& state) {
    InitializeCrypto(false);
    HashSet digests;
    digests.SetAlgorithms({SHA256NID});
    for (auto _ : state)
        FeedInChunks(digests, Content());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Content().size()));
}

void SplitOnly(benchmark::State& state) {
    MultipartSplitter parts("----=_bench_boundary", IgnoreLineReceiver::Instance());
    LineMaker lines(parts);
    for (auto _ : state)
        FeedInChunks(lines, Message());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Content().size()));
}

BENCHMARK(ReadSignedMessage)->Unit(benchmark::kMillisecond);
BENCHMARK(DigestOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(SplitOnly)->Unit(benchmark::kMillisecond);

} // namespace
