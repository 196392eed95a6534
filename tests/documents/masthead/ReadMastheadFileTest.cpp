#include "documents/masthead/ReadMastheadFile.h"

#include "MastheadFixtures.h"
#include "crypto/pkcs7/SignatureErrors.h"
#include "documents/masthead/MastheadErrors.h"
#include "documents/masthead/MastheadSignaturePolicy.h"
#include "documents/mime/InvalidMIMEData.h"
#include "documents/mime/NotASignedMessage.h"
#include "foundation/files/FileIOError.h"
#include "foundation/streams/DataStreamErrors.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/FileBytes.h"
#include "win32/FailureHook.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace masthead_fixtures;
using masthead::MastheadChainSpec;
using masthead::MastheadSpec;
using masthead::OperatorRecord;

const std::vector<OperatorRecord> operators = {{"1", "alice", "user", "db", "Enable"},
                                               {"2", "bob%2Fx", "user", "db", "Disable", "true"}};

MastheadSpec UsualMasthead() {
    MastheadSpec spec;
    spec.headers = {{masthead::kGatherURLHeader, kGatherURL},
                    {masthead::kSiteNameHeader, kSiteName},
                    {masthead::kOrganizationHeader, kOrganization},
                    {masthead::kFipsHeader, "1"},
                    {masthead::kDownloadDigestsHeader, "sha1; sha256"},
                    {masthead::kTLSCiphersHeader, "ECDHE-RSA-AES256-GCM-SHA384:HIGH"}};
    spec.parts = masthead::UsualMastheadParts("The site's text.\r\nSecond line.", operators, 1000);
    return spec;
}

std::vector<std::string> Names(const HashAlgorithmNameList& list) {
    std::vector<std::string> names;
    for (const auto& name : list)
        names.emplace_back(name.View());
    return names;
}

class ReadMastheadFileTest : public ::testing::Test {
protected:
    void SetUp() override { UseNormalCrypto(); }

    std::string Write(const std::string& bytes) {
        const std::string path = files_ / "RavevoRade.ktvp";
        pki::WriteFileBytes(path, bytes);
        return path;
    }
    std::string WriteSigned(const MastheadSpec& spec,
                            const masthead::SignedMastheadOptions& options = {},
                            const masthead::MastheadSigner& signer = ActionSiteSigner()) {
        return Write(masthead::SignedMastheadFile(spec, signer, options));
    }

    testing_support::TemporaryDirectory files_;
};

TEST_F(ReadMastheadFileTest, AnActionSiteMastheadGivesEverythingTheServiceReads) {
    const std::string path = WriteSigned(UsualMasthead());
    SignedMasthead read;
    ReadMastheadFile(read, path, MastheadSignerKind::ActionSites);
    EXPECT_EQ(read.GatherURL().View(), kGatherURL);
    EXPECT_TRUE(read.RequiresFipsCryptography());
    EXPECT_EQ(Names(read.DownloadHashAlgorithms()), (std::vector<std::string>{"sha1", "sha256"}));
    EXPECT_EQ(Names(read.SignatureHashAlgorithms()), (std::vector<std::string>{"sha256", "sha1"}));
    EXPECT_EQ(read.TLSCiphers().View(), "ECDHE-RSA-AES256-GCM-SHA384:HIGH");
    EXPECT_EQ(read.headers.siteName.Text().View(), kSiteName);
    EXPECT_EQ(read.text, "The site's text.\r\nSecond line.");
    EXPECT_EQ(read.operators,
              (std::vector<MastheadOperator>{{1, "alice", "user", "db", true, true, false},
                                             {2, "bob/x", "user", "db", false, true, true}}));

    // The parts lie where the file holds them.
    const std::string bytes = pki::ReadFileBytes(path);
    auto at = [&](std::uint64_t location) {
        return bytes.substr(MastheadPartLocations::Start(location),
                            MastheadPartLocations::End(location) -
                                MastheadPartLocations::Start(location));
    };
    EXPECT_EQ(at(read.partLocations.mainText), read.text);
    EXPECT_EQ(at(read.partLocations.operatorList), masthead::OperatorListText(operators));
    EXPECT_EQ(at(read.partLocations.image).size(), 1000u / 3 * 4 + 4 + 21 * 2);
    EXPECT_EQ(read.partLocations.encryptionCertificate, 0u);
}

TEST_F(ReadMastheadFileTest, EachFormOfAGoodMastheadIsRead) {
    struct Form {
        std::string label;
        masthead::SignedMastheadOptions options;
    };
    masthead::SignedMastheadOptions lf, nested, sha1, bare;
    lf.bareLineFeeds = true;
    nested.nested = true;
    sha1.digest = "sha1";
    bare = nested;
    bare.bareLineFeeds = true;
    const Form forms[] = {
        {"crlf", {}}, {"lf", lf}, {"nested", nested}, {"sha1", sha1}, {"nested lf", bare}};
    for (const auto& form : forms) {
        const std::string path = WriteSigned(UsualMasthead(), form.options);
        SignedMasthead read;
        ASSERT_NO_THROW(ReadMastheadFile(read, path, MastheadSignerKind::ActionSites))
            << form.label;
        EXPECT_EQ(read.GatherURL().View(), kGatherURL) << form.label;
        EXPECT_EQ(read.operators.size(), 2u) << form.label;
        EXPECT_EQ(read.text.substr(0, 16), "The site's text.") << form.label;
    }
}

// What a reading was refused with, by type.
enum class Refusal {
    None,
    NotAuthorized,
    NotVerified,
    NotSigned,
    NotAMasthead,
    Malformed,
    FileError
};

Refusal ReadRefusal(const std::string& path, std::int32_t kinds, SignedMasthead& read) {
    try {
        ReadMastheadFile(read, path, kinds);
        return Refusal::None;
    } catch (const NotASignedMessage&) {
        return Refusal::NotSigned;
    } catch (const NoVerifiedSignature&) {
        return Refusal::NotVerified;
    } catch (const NoAuthorizedSignature&) {
        return Refusal::NotAuthorized;
    } catch (const NotAMasthead&) {
        return Refusal::NotAMasthead;
    } catch (const InvalidMIMEData&) {
        return Refusal::Malformed;
    } catch (const DataOverflow&) {
        return Refusal::Malformed;
    } catch (const FileIOError&) {
        return Refusal::FileError;
    }
}

// One byte of the header field's value changed.
std::string Tampered(std::string bytes, const std::string& text) {
    const std::size_t at = bytes.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    bytes[at + text.size() - 1] ^= 0x01;
    return bytes;
}

TEST_F(ReadMastheadFileTest, MastheadsThatAreNotTrustedAreRefused) {
    const std::string good = masthead::SignedMastheadFile(UsualMasthead(), ActionSiteSigner());
    MastheadSpec notAMasthead = UsualMasthead();
    notAMasthead.mastheadType.clear();
    MastheadChainSpec consumer = ActionSiteChain();
    consumer.kind = masthead::MastheadSignerKind::Consumer;
    const auto stranger = pki::MakeRoot(pki::CommonName("Stranger Root"));
    masthead::SignedMastheadOptions sha512;
    sha512.digest = "sha512";

    struct Case {
        std::string label;
        std::function<std::string()> file;
        Refusal refusal;
    } cases[] = {
        {"one header byte", [&] { return Tampered(good, "X-Pravel-Site-Gather-URL: https"); },
         Refusal::NotAuthorized},
        {"the FIPS flag", [&] { return Tampered(good, "X-ZEL-Require-FIPS-Cryptography: 1"); },
         Refusal::NotAuthorized},
        {"one byte of the text", [&] { return Tampered(good, "Second"); }, Refusal::NotAuthorized},
        {"one operator byte", [&] { return Tampered(good, "cn=alice"); }, Refusal::NotAuthorized},
        {"a consumer masthead",
         [&] {
             return masthead::SignedMastheadFile(
                 UsualMasthead(), masthead::MakeMastheadSigner(TrustedRoot(), consumer));
         },
         Refusal::NotAuthorized},
        {"another root",
         [&] {
             return masthead::SignedMastheadFile(
                 UsualMasthead(), masthead::MakeMastheadSigner(stranger, ActionSiteChain()));
         },
         Refusal::NotAuthorized},
        {"a digest not allowed",
         [&] { return masthead::SignedMastheadFile(UsualMasthead(), ActionSiteSigner(), sha512); },
         Refusal::NotAuthorized},
        {"no signature",
         [&] {
             return masthead::SignedMessage(masthead::MastheadMessage(UsualMasthead()),
                                            {{"not DER"}});
         },
         Refusal::NotVerified},
        {"not signed", [&] { return masthead::MastheadMessage(UsualMasthead()); },
         Refusal::NotSigned},
        {"not a masthead",
         [&] { return masthead::SignedMastheadFile(notAMasthead, ActionSiteSigner()); },
         Refusal::NotAMasthead},
        {"empty", [] { return std::string(); }, Refusal::NotSigned},
        {"a malformed Content-Type",
         [&] { return "Content-Type: multipart/signed; boundary=\"a\" @\r\n\r\n" + good; },
         Refusal::Malformed},
        {"a micalg name over 20 bytes",
         [&] {
             std::string bytes = good;
             return bytes.replace(bytes.find("micalg=sha-256"), 14, "micalg=sha-256-and-much-more");
         },
         Refusal::Malformed},
    };
    for (const auto& c : cases) {
        SignedMasthead read;
        EXPECT_EQ(ReadRefusal(Write(c.file()), MastheadSignerKind::ActionSites, read), c.refusal)
            << c.label;
        // Nothing is taken from a masthead that is not trusted.
        EXPECT_TRUE(read.operators.empty()) << c.label;
        EXPECT_TRUE(read.text.empty()) << c.label;
    }
    SignedMasthead read;
    EXPECT_EQ(ReadRefusal(files_ / "missing.ktvp", MastheadSignerKind::ActionSites, read),
              Refusal::FileError);
}

TEST_F(ReadMastheadFileTest, TheRefusalNamesItsCause) {
    MastheadChainSpec consumer = ActionSiteChain();
    consumer.kind = masthead::MastheadSignerKind::Consumer;
    const std::string path = Write(masthead::SignedMastheadFile(
        UsualMasthead(), masthead::MakeMastheadSigner(TrustedRoot(), consumer)));
    SignedMasthead read;
    try {
        ReadMastheadFile(read, path, MastheadSignerKind::ActionSites);
        ADD_FAILURE() << "accepted";
    } catch (const NoAuthorizedSignature& refusal) {
        ASSERT_NE(refusal.Cause(), nullptr);
        EXPECT_THROW(refusal.Cause()->Rethrow(), UnacceptableMastheadType);
    }
    // The same file under the consumer kind is accepted.
    EXPECT_NO_THROW(ReadMastheadFile(read, path, MastheadSignerKind::Consumer));
}

TEST_F(ReadMastheadFileTest, TheTextsAreTheVerifiedBytesWhateverTheFileHoldsLater) {
    // Should the reader open the file again after verifying it, it would find another masthead
    // there: one whose operators and text were never verified with the headers read.
    const std::string path = WriteSigned(UsualMasthead());
    MastheadSpec other = UsualMasthead();
    other.parts = masthead::UsualMastheadParts("Replaced.", {{"9", "mallory", "admin", "db"}});
    const std::string replacement = masthead::SignedMastheadFile(other, ActionSiteSigner());
    bool opened = false;
    bool openedAgain = false;
    win32::RunBeforeNextCall("CreateFileW", [&] {
        opened = true;
        win32::RunBeforeNextCall("CreateFileW", [&] {
            openedAgain = true;
            pki::WriteFileBytes(path, replacement);
        });
    });
    SignedMasthead read;
    ReadMastheadFile(read, path, MastheadSignerKind::ActionSites);
    win32::ClearInjectedFailures();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(openedAgain);
    EXPECT_EQ(read.text, "The site's text.\r\nSecond line.");
    ASSERT_EQ(read.operators.size(), 2u);
    EXPECT_EQ(read.operators[0].commonName, "alice");
}

TEST_F(ReadMastheadFileTest, TheInnerMastheadOfANestedOneCounts) {
    // The outer layer's own fields are not the masthead's.
    MastheadSpec spec = UsualMasthead();
    masthead::SignedMessageSpec inner;
    inner.boundary = "inner";
    const std::string content = masthead::SignedMessage(
        masthead::MastheadMessage(spec),
        {{masthead::SignMastheadContent(masthead::MastheadMessage(spec), ActionSiteSigner())}},
        inner);
    const std::string outer = "X-ZEL-Require-FIPS-Cryptography: 0\r\n" + content;
    const std::string path = Write(masthead::SignedMessage(
        outer, {{masthead::SignMastheadContent(outer, ActionSiteSigner())}}));
    SignedMasthead read;
    ReadMastheadFile(read, path, MastheadSignerKind::ActionSites);
    EXPECT_TRUE(read.RequiresFipsCryptography());
    EXPECT_EQ(read.operators.size(), 2u);
}

} // namespace
