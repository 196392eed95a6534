#include "LocalRootServer.h"

#include "crypto/CryptoSetup.h"
#include "documents/json/ParseJSON.h"
#include "foundation/FileTestSupport.h"
#include "foundation/streams/ConstDataReader.h"
#include "http/HTTPResponseMaker.h"
#include "http/SendHTTPRequest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <openssl/evp.h>
#include <stdexcept>
#include <thread>

namespace service_tests {

std::string CertificateFile(const std::string& name) {
    return std::string(ZEL_SERVICE_TEST_CERTIFICATES) + "/" + name;
}

namespace {

// Each file read once; the holders live until the program ends.
template <typename Holder, Holder (*Read)(TextRange)>
auto Loaded(const std::string& file) {
    static std::map<std::string, Holder> loaded;
    Holder& held = loaded[file];
    if (!held) {
        const std::string pem = file_test::ReadFile(CertificateFile(file));
        if (pem.empty())
            throw std::runtime_error("cannot read " + CertificateFile(file));
        held = Read(pem);
    }
    return held.get();
}

std::string Text(const JSONObject& object, TextRange name) {
    AutoUString<UTF8> text;
    if (const SharingPtr<JSONValue>* member = object.Find(name); member && !(*member)->IsNull())
        GetJSONString(*member, text);
    return std::string(text.View());
}

const JSONObject* ObjectMember(const JSONObject& object, TextRange name) {
    const SharingPtr<JSONValue>* member = object.Find(name);
    return member && (*member)->IsObject() ? &AsJSONObject(*member) : nullptr;
}

} // namespace

std::string HexDigest(const char* algorithm, const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_get_digestbyname(algorithm),
                    nullptr))
        throw std::runtime_error(std::string("cannot digest with ") + algorithm);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i)
        hex += {digits[digest[i] >> 4], digits[digest[i] & 15]};
    return hex;
}

X509* Certificate(const std::string& name) {
    return Loaded<AutoX509, ReadX509FromPEM>(name + ".crt");
}

EVP_PKEY* PrivateKey(const std::string& name) {
    return Loaded<AutoPrivateKey, ReadPrivateKeyFromPEM>(name + ".key");
}

LocalRootServer::LocalRootServer(const std::string& description) {
    InitializeCrypto(false);
    Describe(description);
    server_ = std::make_unique<testing_support::NodeServer>(
        testing_support::ServerFixturePath("root-server.js"),
        std::vector<std::string>{
            "--site-dir", folder_.Path(), "--cert", CertificateFile("server.crt"), "--key",
            CertificateFile("server.key"), "--client-ca", CertificateFile("ca.crt")});
}

void LocalRootServer::Describe(const std::string& description) {
    WriteContent("sites.json", description);
}

void LocalRootServer::WriteContent(const std::string& relativePath, const std::string& bytes) {
    const std::filesystem::path target = folder_ / relativePath;
    std::filesystem::create_directories(target.parent_path());
    const std::filesystem::path written = target.string() + ".new";
    file_test::WriteFile(written, bytes);
    std::filesystem::rename(written, target);
}

void LocalRootServer::WritePatternContent(const std::string& relativePath, std::uint64_t size) {
    const std::filesystem::path target = folder_ / relativePath;
    std::filesystem::create_directories(target.parent_path());
    const std::filesystem::path written = target.string() + ".new";
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i % 251);
    {
        std::ofstream out(written, std::ios::binary);
        for (std::uint64_t left = size; left > 0;) {
            const std::uint64_t piece = std::min<std::uint64_t>(left, block.size());
            out.write(block.data(), static_cast<std::streamsize>(piece));
            left -= piece;
        }
    }
    std::filesystem::rename(written, target);
}

std::string LocalRootServer::Control(const std::string& method, const std::string& path,
                                     const std::string& body) const {
    HTTPResponse response;
    HTTPResponseMaker maker;
    ConstDataReader reader(body);
    SendHTTPRequest(method, "http://127.0.0.1:" + std::to_string(server_->Port("control")) + path,
                    reader, static_cast<std::int64_t>(body.size()),
                    maker.SetTargets(NullHTTPResponseReceiver::Instance(), response),
                    HTTPRequestSettings(), HTTPHeaderMap());
    EXPECT_EQ(response.statusCode, 200) << method << " " << path << ": " << response.text.View();
    return std::string(response.text.View());
}

void LocalRootServer::SetFaults(const std::string& rules) {
    Control("PUT", "/faults", rules);
}

std::vector<SeenRequest> LocalRootServer::Requests() const {
    const SharingPtr<JSONValue> log = ParseJSONText(Control("GET", "/requests"));
    const SharingPtr<JSONValue>* entries = AsJSONObject(log).Find("requests");
    std::vector<SeenRequest> requests;
    for (const SharingPtr<JSONValue>& value :
         dynamic_cast<const JSONArray&>(**entries).GetValues()) {
        const JSONObject& entry = AsJSONObject(value);
        SeenRequest request{Text(entry, "listener"), Text(entry, "method"), Text(entry, "url")};
        if (const auto* length = dynamic_cast<const JSONInteger*>(entry.Find("bodyLength")->get()))
            request.bodyLength = length->Value();
        if (const JSONObject* tls = ObjectMember(entry, "tls"))
            if (const JSONObject* certificate = ObjectMember(*tls, "clientCertificate"))
                request.clientCertificate = Text(*certificate, "subject");
        requests.push_back(std::move(request));
    }
    return requests;
}

std::vector<std::string> LocalRootServer::RequestLines() const {
    std::vector<std::string> lines;
    for (const SeenRequest& request : Requests())
        lines.push_back(request.Line());
    return lines;
}

bool LocalRootServer::WaitForRequest(const std::string& line,
                                     std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::vector<std::string> lines = RequestLines();
        if (std::find(lines.begin(), lines.end(), line) != lines.end())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void LocalRootServer::ClearRequests() {
    Control("DELETE", "/requests");
}

} // namespace service_tests
