#include "service/verbs/RevokeCredentialsCommand.h"

#include "crypto/CryptoSetup.h"
#include "documents/masthead/ClientMastheadPath.h"
#include "documents/masthead/MastheadSignaturePolicy.h"
#include "documents/masthead/ReadMastheadFile.h"
#include "documents/masthead/ReadMastheadFipsMode.h"
#include "foundation/core/DescribeCurrentException.h"
#include "foundation/core/MessageTemplate.h"
#include "foundation/encoders/Numerals.h"
#include "foundation/url/URLBuilder.h"
#include "foundation/url/URLPathBuilder.h"
#include "http/HTTPReasonPhrase.h"
#include "http/HTTPRequests.h"
#include "http/HTTPResponseMaker.h"
#include "service/ClientCertificateSet.h"
#include "service/ConsoleLine.h"
#include "service/RootServerRequests.h"

namespace {

constexpr char kRejectionTemplate[] = "{status}: {reason} {body}";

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
    const RootServerAddress rootServer = ReadRootServerAddress(GetGatherURLFromMasthead());
    return URLBuilder()
        .SetScheme("https")
        .SetHost(rootServer.host)
        .SetPort(rootServer.restPort)
        .SetPath(path)
        .ToText();
}

bool SendRevokeCredentials(TextRange path) {
    try {
        const ClientCertificateSet certificates = ReadClientCertificateSet();
        const AutoUString<UTF8> url = BuildRevokeCredentialsURL(path);
        HTTPResponse response;
        HTTPResponseMaker maker;
        HTTPDelete(url, maker.SetTargets(NullHTTPResponseReceiver::Instance(), response),
                   RESTRequestSettings(certificates.certificate.get(),
                                       certificates.privateKey.get(),
                                       certificates.caCertificate.get()));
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
