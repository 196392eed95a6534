#include "TestServer.h"

#include "crypto/CryptoSetup.h"
#include "crypto/bio/AutoBIO.h"
#include "foundation/streams/ConstDataReader.h"
#include "foundation/streams/StringReceiver.h"
#include "http/CurlError.h"
#include "http/HTTPRequestSender.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace http_tests {

std::string CertificateFile(const std::string& name) {
    return std::string(ZEL_HTTP_TEST_CERTIFICATES) + "/" + name;
}

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return text.str();
}

// Each file read once; the holders live until the program ends.
template <typename Holder, Holder (*Read)(TextRange)>
auto Loaded(const std::string& file) {
    static std::map<std::string, Holder> loaded;
    Holder& held = loaded[file];
    if (!held)
        held = Read(ReadFile(CertificateFile(file)));
    return held.get();
}

} // namespace

X509* Certificate(const std::string& name) {
    return Loaded<AutoX509, ReadX509FromPEM>(name + ".crt");
}

EVP_PKEY* PrivateKey(const std::string& name) {
    return Loaded<AutoPrivateKey, ReadPrivateKeyFromPEM>(name + ".key");
}

TestServer& TestServer::Instance() {
    static TestServer instance;
    return instance;
}

TestServer::TestServer() {
    InitializeCrypto(false);
    server_ = std::make_unique<testing_support::NodeServer>(
        testing_support::ServerFixturePath("http-test-server.js"),
        std::vector<std::string>{"--cert", CertificateFile("server.crt"), "--key",
                                 CertificateFile("server.key"), "--client-ca",
                                 CertificateFile("ca.crt")});
}

std::string TestServer::URL(const std::string& listener, const std::string& path) const {
    const bool tls = listener == "https" || listener == "mtls" || listener == "tls11";
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port(listener)) +
           path;
}

std::string TestServer::Control(const std::string& method, const std::string& path) const {
    HTTPRequestSettings settings;
    return Fetch(URL("control", path), settings, method).body;
}

Fetched Fetch(const std::string& url, const HTTPRequestSettings& settings,
              const std::string& method, const std::string& body) {
    HTTPRequestSender sender(settings);
    sender.Begin(method, url);
    ConstDataReader bodyReader(body);
    DataReader::SendTo(bodyReader, sender.Body(static_cast<std::int64_t>(body.size())));
    sender.End();
    Fetched fetched;
    fetched.status = sender.StatusCode();
    fetched.reason = std::string(sender.ReasonPhrase().View());
    fetched.headerBlock = std::string(sender.HeaderBlock().View());
    StringReceiver collector(fetched.body);
    DataReader::SendTo(sender.Body(), collector);
    return fetched;
}

Outcome FetchOutcome(const std::string& url, const HTTPRequestSettings& settings,
                     const std::string& method, const std::string& body) {
    try {
        Fetch(url, settings, method, body);
        return {};
    } catch (const curl::Error& error) {
        return {error.EasyCode(), error.what()};
    }
}

TrustingSettings::TrustingSettings() : caFile(CertificateFile("ca.crt")), caRange(caFile) {
    caInfoPath = &caRange;
}

} // namespace http_tests
