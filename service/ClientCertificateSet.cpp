#include "service/ClientCertificateSet.h"

#include "foundation/files/SendFile.h"
#include "service/InstallationPaths.h"

ClientCertificateSet ReadClientCertificateSet() {
    const FileLocation folder = GetCertDirectory();
    const auto text = [&folder](const char* name) {
        return ReadFileToStdString(ChildFileLocation(folder, name));
    };
    ClientCertificateSet set;
    set.certificate = ReadX509FromPEM(text("auth_cert.crt"));
    set.caCertificate = ReadX509FromPEM(text("ca.crt"));
    set.privateKey = ReadPrivateKeyFromPEM(text("auth_key.key"));
    return set;
}
