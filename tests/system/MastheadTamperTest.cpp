// One byte of the signed masthead changed: the service refuses to start, says why in its log and
// reports a failing exit code, before it asks anything of the root server.
#include "system/NerioMachine.h"

#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

namespace system_tests {
namespace {

using testing::HasSubstr;

struct Tampering {
    const char* name;
    // Where in the masthead's bytes the changed byte is; it becomes another letter.
    std::function<std::size_t(const std::string&)> locate;
    // What the service logs as the reason.
    std::string refusal;
};

// The first byte of `text` in the masthead.
std::function<std::size_t(const std::string&)> At(const std::string& text) {
    return [text](const std::string& masthead) { return masthead.find(text); };
}

// A base64 letter of the signature's value, near the end of the signature part.
std::size_t InTheSignatureValue(const std::string& masthead) {
    const std::size_t end = masthead.rfind("\r\n--zel-masthead-signed-1--");
    return end == std::string::npos ? end : end - 20;
}

std::ostream& operator<<(std::ostream& out, const Tampering& tampering) {
    return out << tampering.name;
}

// The signed content no longer matches the digest the signature covers.
const std::string DigestFailure =
    " -- class NoAuthorizedSignature (digest failure (class PKCS7SignatureVerifyFailed))\r\n";

class MastheadTamperTest : public testing::TestWithParam<Tampering> {};

TEST_P(MastheadTamperTest, TheServiceRefusesToStart) {
    const Tampering& tampering = GetParam();
    NerioMachine machine;
    {
        std::fstream masthead(machine.MastheadPath(),
                              std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(masthead),
                                std::istreambuf_iterator<char>()};
        const std::size_t at = tampering.locate(bytes);
        ASSERT_LT(at, bytes.size());
        masthead.seekp(static_cast<std::streamoff>(at));
        masthead.put(bytes[at] == 'A' ? 'B' : 'A');
    }
    machine.Install();
    // The switch itself may see the service running for a moment, or already stopped.
    machine.Command({"-s"});

    ASSERT_TRUE(WaitUntil([&] { return machine.QueryServiceState().state == 1; }, 30s))
        << "the service still runs";
    const ServiceState stopped = machine.QueryServiceState();
    // ERROR_SERVICE_SPECIFIC_ERROR, with the service's own code for a failed set-up.
    EXPECT_EQ(stopped.win32ExitCode, 1066u);
    EXPECT_EQ(stopped.serviceSpecificExitCode, 1u);
    EXPECT_TRUE(machine.WaitForWrapperLog(tampering.refusal)) << machine.WrapperLog();
    EXPECT_THAT(machine.WrapperLog(), Not(HasSubstr("[Nerio] Starting site downloader")));
    EXPECT_FALSE(machine.ReadRecordedSite());
    EXPECT_EQ(machine.RootServerRequests(), R"({"requests":[]})");
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, MastheadTamperTest,
    testing::Values(Tampering{"HeaderField", At("Tavrin Test Site"), DigestFailure},
                    Tampering{"MainText", At("test masthead"), DigestFailure},
                    Tampering{"Signature", InTheSignatureValue,
                              " -- class NoAuthorizedSignature (signature failure (class "
                              "PKCS7SignatureVerifyFailed))\r\n"}),
    [](const testing::TestParamInfo<Tampering>& tampered) { return tampered.param.name; });

} // namespace
} // namespace system_tests
