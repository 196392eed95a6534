// Reading and verifying a 20 KB masthead (header fields, an operator list, a text and an image)
// with ReadMastheadFile, against OpenSSL's own S/MIME reading and verification of the same file
// (SMIME_read_PKCS7 and PKCS7_verify with the same trusted root, what `openssl smime -verify`
// does), in one process; and ReadMastheadFile of a 50 MB masthead (a large image), whose
// memory must not grow with the file. The files are signed below the build's test root.
#include "crypto/CryptoSetup.h"
#include "documents/masthead/MastheadSignaturePolicy.h"
#include "documents/masthead/ReadMastheadFile.h"
#include "support/masthead/MastheadSigner.h"
#include "support/pki/FileBytes.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <stdexcept>
#include <string>

namespace {

namespace masthead = testing_support::masthead;

const std::string trustData = ZEL_TRUST_DATA_DIR;

// A signed masthead of about `bytes` bytes in the scratch folder ($TMPDIR), made once.
const std::string& MastheadFile(std::uint64_t bytes) {
    static std::map<std::uint64_t, std::string> files;
    auto found = files.find(bytes);
    if (found != files.end())
        return found->second;
    static const masthead::MastheadSigner signer = [] {
        masthead::MastheadChainSpec chain;
        chain.gatherURL = "https://127.0.0.1:52311";
        chain.server = "127.0.0.1";
        return masthead::MakeMastheadSigner(
            masthead::ReadIdentityFiles(trustData + "/trusted-root.pem",
                                        trustData + "/trusted-root.key"),
            chain);
    }();
    masthead::MastheadSpec spec;
    spec.headers = {{masthead::kGatherURLHeader, "https://127.0.0.1:52311"},
                    {masthead::kOrganizationHeader, "Tavrin Test Site"},
                    {masthead::kFipsHeader, "0"}};
    std::vector<masthead::OperatorRecord> operators;
    for (int i = 1; i <= 20; ++i)
        operators.push_back({std::to_string(i), "operator" + std::to_string(i), "user", "db"});
    // Base64 lines hold 48 bytes in 66; the rest of the masthead is about 5 KB.
    const std::uint64_t image = bytes > 6000 ? (bytes - 5000) / 66 * 48 : 0;
    spec.parts = masthead::UsualMastheadParts(std::string(1500, 't'), operators, image);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("masthead-" + std::to_string(bytes))).string();
    testing_support::pki::WriteFileBytes(path, masthead::SignedMastheadFile(spec, signer));
    return files.emplace(bytes, path).first->second;
}

void ReadWithService(benchmark::State& state) {
    InitializeCrypto(false);
    const std::string& file = MastheadFile(static_cast<std::uint64_t>(state.range(0)));
    for (auto _ : state) {
        SignedMasthead read;
        ReadMastheadFile(read, file, MastheadSignerKind::ActionSites);
        benchmark::DoNotOptimize(read.text.size());
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

void ReadWithOpenSSL(benchmark::State& state) {
    InitializeCrypto(false);
    const std::string& file = MastheadFile(static_cast<std::uint64_t>(state.range(0)));
    X509_STORE* store = X509_STORE_new();
    X509_STORE_load_file(store, (trustData + "/trusted-root.pem").c_str());
    for (auto _ : state) {
        BIO* in = BIO_new_file(file.c_str(), "rb");
        BIO* content = nullptr;
        PKCS7* signature = SMIME_read_PKCS7(in, &content);
        BIO* out = BIO_new(BIO_s_null());
        if (signature == nullptr || PKCS7_verify(signature, nullptr, store, content, out, 0) != 1)
            throw std::runtime_error("OpenSSL did not verify " + file);
        PKCS7_free(signature);
        BIO_free(content);
        BIO_free(out);
        BIO_free(in);
    }
    X509_STORE_free(store);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

BENCHMARK(ReadWithService)->Arg(20 << 10)->Arg(50 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadWithOpenSSL)->Arg(20 << 10)->Arg(50 << 20)->Unit(benchmark::kMicrosecond);

} // namespace
