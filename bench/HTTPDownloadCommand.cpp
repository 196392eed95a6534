// Downloads a URL over the HTTP client into nothing, or into a file and a SHA-256 digest
// (printed as sha256sum does), as the site downloader fetches a file: the program side of the
// whole-command comparison with curl (docs/performance.md).
//   HTTPDownloadCommand [--client <cert-file> <key-file>] [--stop-check] <url> <ca-file>
//                       [<output-file>]
// With --client the request is made as the service makes its REST requests
// (RESTRequestSettings): the client certificate and its key, the CA certificate as the extra
// chain certificate and the only trust anchor. With --stop-check the request consults the
// service's stop event at every step, as every request of the service does (an event never set
// here).
#include "crypto/CryptoSetup.h"
#include "crypto/digests/OpenSSLHashReceiver.h"
#include "crypto/keys/PrivateKey.h"
#include "crypto/x509/AutoX509.h"
#include "foundation/files/FileDataSink.h"
#include "foundation/files/FileWritingPath.h"
#include "foundation/files/SendFile.h"
#include "foundation/streams/DataTee.h"
#include "foundation/streams/IgnoreDataReceiver.h"
#include "foundation/threads/Event.h"
#include "http/HTTP200ResponseReceiver.h"
#include "http/HTTPRequests.h"
#include "service/RootServerRequests.h"
#include "service/StopEventInterruptor.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <openssl/evp.h>

int main(int argc, char** argv) {
    const bool client = argc > 1 && std::strcmp(argv[1], "--client") == 0;
    int first = client ? 4 : 1; // the URL's index
    const bool stopCheck = argc > first && std::strcmp(argv[first], "--stop-check") == 0;
    if (stopCheck)
        ++first;
    if (argc != first + 2 && argc != first + 3) {
        std::fprintf(stderr, "usage: HTTPDownloadCommand [--client <cert-file> <key-file>] "
                             "[--stop-check] <url> <ca-file> [<output-file>]\n");
        return 2;
    }
    try {
        InitializeCrypto(false);
        const char* url = argv[first];
        const TextRange caFile(argv[first + 1]);
        AutoX509 certificate, ca;
        AutoPrivateKey key;
        HTTPRequestSettings settings;
        if (client) {
            certificate = ReadX509FromPEMFile(FileLocation(argv[2]));
            key = ReadPrivateKeyFromPEM(ReadFileToStdString(FileLocation(argv[3])));
            ca = ReadX509FromPEMFile(FileLocation(argv[first + 1]));
            settings = RESTRequestSettings(certificate.get(), key.get(), ca.get());
        } else {
            settings.caInfoPath = &caFile;
        }
        Event stopEvent;
        StopEventInterruptor interruptor(stopEvent);
        if (stopCheck)
            settings.interruptor = &interruptor;
        if (argc == first + 2) {
            HTTP200ResponseReceiver receiver(IgnoreDataReceiver::Instance());
            HTTPGet(url, receiver, settings);
            return 0;
        }
        WindowsPlatform::FileWritingPath file{FileLocation(argv[first + 2])};
        FileDataSink sink;
        sink.SetTarget(file, 0);
        OpenSSLHashReceiver digest(EVP_sha256());
        DataTee<2> tee({&sink, &digest});
        HTTP200ResponseReceiver receiver(tee);
        HTTPGet(url, receiver, settings);
        std::printf("%s  -\n", digest.Value().ToHex().c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
