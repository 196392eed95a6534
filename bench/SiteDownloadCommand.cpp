// Downloads and verifies the site a root server offers, as the service does: one pass of the
// site downloader over an emptied common state, so every run fetches every file into the mirror
// again. The program side of the whole-command comparison with curl | tee | sha256sum
// (docs/performance.md).
//   SiteDownloadCommand <file port> <certificate folder> <install folder>
// The root server is on 127.0.0.1 (REST port: the file port plus 4); the certificate folder
// holds client.crt, client.key and ca.crt. The install folder becomes the stand-in's setting,
// under the system root ZEL_SYSTEM_ROOT names.
#include "crypto/CryptoSetup.h"
#include "crypto/keys/PrivateKey.h"
#include "crypto/x509/AutoX509.h"
#include "foundation/files/SendFile.h"
#include "platform/ConfigurationKey.h"
#include "service/NerioCommonState.h"
#include "service/NerioSiteDownloader.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: SiteDownloadCommand <file port> <certificate folder> "
                             "<install folder>\n");
        return 2;
    }
    try {
        InitializeCrypto(false);
        const std::string certificates = argv[2];
        if (!WriteConfigurationString(2, "NerioAppEnv", "Nerio", "DIR", argv[3]))
            throw std::runtime_error("cannot set the install folder");
        const AutoX509 certificate = ReadX509FromPEMFile(certificates + "/client.crt");
        const AutoPrivateKey key =
            ReadPrivateKeyFromPEM(ReadFileToStdString(certificates + "/client.key"));
        const AutoX509 ca = ReadX509FromPEMFile(certificates + "/ca.crt");
        SQLite::ConnectionHolder database = OpenCommonStateDatabase();
        SQLite::Exec(database.get(), "delete from NERIO_COMMON_STATE", nullptr, nullptr);
        const auto port = static_cast<std::uint32_t>(std::stoul(argv[1]));
        Event stop;
        NerioSiteDownloader downloader(database.get(), "127.0.0.1", port,
                                       port + RootServerRESTPortOffset, certificate.get(),
                                       key.get(), ca.get(), stop);
        downloader.RunPass();
        if (!ReadCommonState(database.get()))
            throw std::runtime_error("the site was not downloaded");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
