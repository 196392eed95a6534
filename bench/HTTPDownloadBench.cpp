// A download over the HTTP client as the service makes it, with the check of the service's stop
// event that every one of its requests makes at each step, beside the same download without the
// check; and what one check costs. The body comes from the HTTP test server
// (tests/servers/http-test-server.js) on its client-certificate listener, with certificates made
// afresh by tests/servers/make-test-certs (docs/performance.md).
#include "crypto/CryptoSetup.h"
#include "crypto/keys/PrivateKey.h"
#include "crypto/x509/AutoX509.h"
#include "foundation/files/SendFile.h"
#include "foundation/streams/IgnoreDataReceiver.h"
#include "foundation/threads/Event.h"
#include "http/HTTP200ResponseReceiver.h"
#include "http/HTTPRequests.h"
#include "service/RootServerRequests.h"
#include "service/StopEventInterruptor.h"
#include "support/NodeServer.h"
#include "support/ProgramRun.h"
#include "support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// The certificates, the server and the credentials, made once for the program.
class Fixture {
public:
    static Fixture& Instance() {
        static Fixture fixture;
        return fixture;
    }

    std::string URL(std::int64_t bytes) const {
        return "https://127.0.0.1:" + std::to_string(server_->Port("mtls")) + "/bytes/" +
               std::to_string(bytes);
    }
    HTTPRequestSettings Settings() const {
        return RESTRequestSettings(certificate_.get(), key_.get(), ca_.get());
    }

private:
    Fixture() {
        const std::string script = testing_support::ServerFixturePath("make-test-certs");
        if (testing_support::RunProgram(script, {certificates_.Path()}).exitCode != 0)
            throw std::runtime_error(script + " failed");
        InitializeCrypto(false);
        server_.emplace(testing_support::ServerFixturePath("http-test-server.js"),
                        std::vector<std::string>{"--cert", certificates_ / "server.crt", "--key",
                                                 certificates_ / "server.key", "--client-ca",
                                                 certificates_ / "ca.crt"});
        certificate_ = ReadX509FromPEMFile(FileLocation(TextRange(certificates_ / "client.crt")));
        key_ = ReadPrivateKeyFromPEM(
            ReadFileToStdString(FileLocation(TextRange(certificates_ / "client.key"))));
        ca_ = ReadX509FromPEMFile(FileLocation(TextRange(certificates_ / "ca.crt")));
    }

    testing_support::TemporaryDirectory certificates_;
    std::optional<testing_support::NodeServer> server_;
    AutoX509 certificate_;
    AutoPrivateKey key_;
    AutoX509 ca_;
};

void Download(benchmark::State& state, bool stopCheck) {
    const Fixture& fixture = Fixture::Instance();
    const std::string url = fixture.URL(state.range(0));
    HTTPRequestSettings settings = fixture.Settings();
    Event stopEvent;
    StopEventInterruptor interruptor(stopEvent);
    if (stopCheck)
        settings.interruptor = &interruptor;
    for (auto _ : state) {
        HTTP200ResponseReceiver receiver(IgnoreDataReceiver::Instance());
        HTTPGet(TextRange(url), receiver, settings);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The check alone, on an event that is not set, as a download makes it.
void StopCheck(benchmark::State& state) {
    Event stopEvent;
    StopEventInterruptor interruptor(stopEvent);
    for (auto _ : state)
        interruptor.Check();
}

} // namespace

BENCHMARK_CAPTURE(Download, without_stop_check, false)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Download, with_stop_check, true)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(StopCheck);
