#include "service/ClientCertificateSet.h"

#include "crypto/OpenSSLError.h"
#include "foundation/files/SendFile.h"
#include "service/InstallationPaths.h"
#include "win32/NativePath.h"

namespace {

// `read` of the text of the file `name` in `folder`; the crypto library's failure to read it
// names the file, since its own text names none.
template <typename Read>
auto ReadNamed(const FileLocation& folder, const char* name, Read read) {
    const FileLocation file = ChildFileLocation(folder, name);
    const std::string text = ReadFileToStdString(file);
    try {
        return read(TextRange(text));
    } catch (OpenSSLError& error) {
        error.NameSubject("the file \"" + win32::PathForMessage(file.Text().View()) + "\"");
        throw;
    }
}

} // namespace

ClientCertificateSet ReadClientCertificateSet() {
    const FileLocation folder = GetCertDirectory();
    ClientCertificateSet set;
    set.certificate = ReadNamed(folder, "auth_cert.crt", ReadX509FromPEM);
    set.caCertificate = ReadNamed(folder, "ca.crt", ReadX509FromPEM);
    set.privateKey = ReadNamed(folder, "auth_key.key", ReadPrivateKeyFromPEM);
    return set;
}
