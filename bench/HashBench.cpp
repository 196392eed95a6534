// Digests of a file in the page cache: HashFile's read size (4 KiB, 64 KiB, 1 MiB reads into the
// same receiver), HashFile itself against a bare read(2) + EVP_DigestUpdate loop, and a HashSet
// of {sha1, sha256} in one pass against two separate passes. The whole-command comparison with
// sha256sum and openssl dgst uses HashFileCommand (docs/performance.md).
#include "crypto/CryptoSetup.h"
#include "crypto/digests/DigestRegistry.h"
#include "crypto/digests/HashAlgorithmNames.h"
#include "crypto/digests/HashFile.h"
#include "crypto/digests/HashSet.h"
#include "foundation/files/SendFile.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t fileSize = 256 << 20;

const std::string& BenchFile() {
    static const std::string path = [] {
        InitializeCrypto(false);
        std::string name = "/tmp/zel-hash-bench-" + std::to_string(::getpid());
        std::ofstream out(name, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 2654435761u >> 13);
        for (std::size_t written = 0; written < fileSize; written += block.size())
            out << block;
        std::atexit([] { ::unlink(BenchFile().c_str()); });
        return name;
    }();
    return path;
}

void SetBytes(benchmark::State& state, std::size_t passes = 1) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize * passes));
}

// HashFile's own steps with a read size of state.range(0).
void BM_HashFileReadSize(benchmark::State& state) {
    const FileLocation location(BenchFile());
    std::vector<char> buffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        OpenSSLHashReceiver receiver(GetSHA256Digest());
        SendFileTo(location, receiver, 0, buffer);
        benchmark::DoNotOptimize(receiver.Value());
    }
    SetBytes(state);
}
BENCHMARK(BM_HashFileReadSize)
    ->Arg(4 << 10)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->UseRealTime();

void BM_HashFile(benchmark::State& state) {
    const FileLocation location(BenchFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(HashFile(location, GetSHA256Digest()));
    SetBytes(state);
}
BENCHMARK(BM_HashFile)->UseRealTime();

// What a program would write with the library alone.
void BM_ReadAndEVPDigest(benchmark::State& state) {
    BenchFile();
    std::vector<unsigned char> buffer(64 << 10);
    for (auto _ : state) {
        const int fd = ::open(BenchFile().c_str(), O_RDONLY | O_CLOEXEC);
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        ssize_t count;
        while ((count = ::read(fd, buffer.data(), buffer.size())) > 0)
            EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(count));
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        EVP_MD_CTX_free(context);
        ::close(fd);
        benchmark::DoNotOptimize(digest);
    }
    SetBytes(state);
}
BENCHMARK(BM_ReadAndEVPDigest)->UseRealTime();

void BM_HashSetOnePass(benchmark::State& state) {
    const FileLocation location(BenchFile());
    const auto buffer = std::make_unique<char[]>(HashFileChunkSize);
    for (auto _ : state) {
        HashSet set;
        set.SetAlgorithms({SHA1NID, SHA256NID});
        SendFileTo(location, set, 0, std::span<char>(buffer.get(), HashFileChunkSize));
        benchmark::DoNotOptimize(set.FindReceiver(SHA1NID)->Value());
        benchmark::DoNotOptimize(set.FindReceiver(SHA256NID)->Value());
    }
    SetBytes(state);
}
BENCHMARK(BM_HashSetOnePass)->UseRealTime();

void BM_TwoSeparatePasses(benchmark::State& state) {
    const FileLocation location(BenchFile());
    for (auto _ : state) {
        benchmark::DoNotOptimize(HashFile(location, GetDigestByNID(SHA1NID)));
        benchmark::DoNotOptimize(HashFile(location, GetSHA256Digest()));
    }
    SetBytes(state);
}
BENCHMARK(BM_TwoSeparatePasses)->UseRealTime();

} // namespace
