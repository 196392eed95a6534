#include "service/verbs/RevokeCredentialsCommand.h"

#include "crypto/CryptoSetup.h"
#include "crypto/keys/PrivateKey.h"
#include "crypto/x509/AutoX509.h"
#include "documents/masthead/ClientMastheadPath.h"
#include "documents/masthead/MastheadSignaturePolicy.h"
#include "documents/masthead/ReadMastheadFile.h"
#include "documents/masthead/ReadMastheadFipsMode.h"
#include "foundation/core/DescribeCurrentException.h"
#include "foundation/core/MessageTemplate.h"
#include "foundation/encoders/Numerals.h"
#include "foundation/files/SendFile.h"
#include "foundation/url/URLBuilder.h"
#include "foundation/url/URLInfo.h"
#include "foundation/url/URLPathBuilder.h"
#include "http/HTTPReasonPhrase.h"
#include "http/HTTPRequests.h"
#include "http/HTTPResponseMaker.h"
#include "platform/ConfigurationString.h"
#include "service/ConsoleLine.h"
#include "service/InstallationPaths.h"
#include "service/RootServerRequests.h"

namespace {

constexpr char kRejectionTemplate[] = "{status}: {reason} {body}";

AutoX509 ReadCertificateFile(const FileLocation& folder, TextRange name) {
    return ReadX509FromPEM(ReadFileToStdString(ChildFileLocation(folder, name)));
}

} // namespace

bool RevokeCredentialsCommand() {
    InitializeCrypto(ReadMastheadFipsMode(GetClientMastheadPath()));
    URLPathBuilder path;
    path.Append("api").Append("nerio-web-credentials");
    return SendRevokeCredentials(path.Text());
}

AutoUString<UTF8> GetGatherURLFromMasthead() {
    SignedMasthead masthead;
    ReadMastheadFile(masthead, GetClientMastheadPath(), MastheadSignerKind::ActionSites);
    return masthead.GatherURL();
}

AutoUString<UTF8> BuildRevokeCredentialsURL(TextRange path) {
    const AutoUString<UTF8> gatherURL = GetGatherURLFromMasthead();
    const URLInfo gather(gatherURL);
    const ConfigurationString host(2, "NerioAppEnv", "PLATFORM", "HOST", gather.Host());
    return URLBuilder()
        .SetScheme("https")
        .SetHost(host.Value())
        .SetPort(gather.Port() + RootServerRESTPortOffset)
        .SetPath(path)
        .ToText();
}

bool SendRevokeCredentials(TextRange path) {
    try {
        const FileLocation certificates = GetCertDirectory();
        const AutoX509 clientCertificate = ReadCertificateFile(certificates, "auth_cert.crt");
        const AutoX509 caCertificate = ReadCertificateFile(certificates, "ca.crt");
        const AutoPrivateKey privateKey = ReadPrivateKeyFromPEM(
            ReadFileToStdString(ChildFileLocation(certificates, "auth_key.key")));
        const AutoUString<UTF8> url = BuildRevokeCredentialsURL(path);
        HTTPResponse response;
        HTTPResponseMaker maker;
        HTTPDelete(
            url, maker.SetTargets(NullHTTPResponseReceiver::Instance(), response),
            RESTRequestSettings(clientCertificate.get(), privateKey.get(), caCertificate.get()));
        return CheckRevokeResponse(response);
    } catch (...) {
        PrintConsoleLine(ConsoleStream::Error, DescribeCurrentException());
        return false;
    }
}

bool CheckRevokeResponse(const HTTPResponse& response) {
    if (response.statusCode == 200)
        return true;
    const auto status = static_cast<std::uint32_t>(response.statusCode);
    PrintConsoleLine(ConsoleStream::Error,
                     ExpandTemplate3(kRejectionTemplate, FormatUInt32(status),
                                     HTTPReasonPhrase(status), response.text));
    return false;
}
