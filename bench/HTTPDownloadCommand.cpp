// Downloads a URL over the HTTP client into nothing, or into a file and a SHA-256 digest
// (printed as sha256sum does), as the site downloader fetches a file: the program side of the
// whole-command comparison with curl (docs/performance.md).
//   HTTPDownloadCommand <url> <ca-file> [<output-file>]
#include "crypto/CryptoSetup.h"
#include "crypto/digests/OpenSSLHashReceiver.h"
#include "foundation/files/FileDataSink.h"
#include "foundation/files/FileWritingPath.h"
#include "foundation/streams/DataTee.h"
#include "foundation/streams/IgnoreDataReceiver.h"
#include "http/HTTP200ResponseReceiver.h"
#include "http/HTTPRequests.h"

#include <cstdio>
#include <exception>
#include <openssl/evp.h>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: HTTPDownloadCommand <url> <ca-file> [<output-file>]\n");
        return 2;
    }
    try {
        InitializeCrypto(false);
        const TextRange caFile(argv[2]);
        HTTPRequestSettings settings;
        settings.caInfoPath = &caFile;
        if (argc == 3) {
            HTTP200ResponseReceiver receiver(IgnoreDataReceiver::Instance());
            HTTPGet(argv[1], receiver, settings);
            return 0;
        }
        WindowsPlatform::FileWritingPath file{FileLocation(argv[3])};
        FileDataSink sink;
        sink.SetTarget(file, 0);
        OpenSSLHashReceiver digest(EVP_sha256());
        DataTee<2> tee({&sink, &digest});
        HTTP200ResponseReceiver receiver(tee);
        HTTPGet(argv[1], receiver, settings);
        std::printf("%s  -\n", digest.Value().ToHex().c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
