#include "documents/masthead/MastheadHeaderSetMaker.h"

#include "documents/masthead/GuardReceiverBase.h"
#include "documents/mime/MessageMaker.h"
#include "foundation/encoders/LineMaker.h"
#include "foundation/logging/RequirementFailure.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The header block of a message, through the MIME layer (names lower-cased, values unfolded).
class HeaderFieldsMessage : public MessageReceiver {
public:
    explicit HeaderFieldsMessage(MastheadHeaderReceiver& fields) : fields_(fields) {}
    DataReceiver& Header(std::uint64_t, TextRange name) override { return fields_.Header(name); }

private:
    MastheadHeaderReceiver& fields_;
};

void ReadHeaderBlock(MastheadHeaderSetMaker& maker, const std::string& block) {
    HeaderFieldsMessage message(maker);
    MessageMaker messageMaker(message);
    LineMaker lines(messageMaker);
    DataReceiver::ReceiveAll(lines, TextRange(block + "\r\nbody\r\n"));
}

MastheadHeaderSet ReadHeaders(const std::string& block, DataReceiver& guard) {
    MastheadHeaderSet headers;
    MastheadHeaderSetMaker maker(guard);
    ReadHeaderBlock(maker.Bind(headers, MastheadHeaderSetMaker::SupportedMastheadVersion), block);
    return headers;
}

MastheadHeaderSet ReadHeaders(const std::string& block) {
    GuardReceiverBase guard;
    return ReadHeaders(block, guard);
}

std::string Text(TextRange text) {
    return std::string(text.View());
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts)
        joined += "[" + text + "]";
    return joined;
}

std::string Joined(const HashAlgorithmNameList& names) {
    std::vector<std::string> texts;
    for (const auto& name : names)
        texts.emplace_back(name.View());
    return Joined(texts);
}

using Field = std::function<std::string(MastheadHeaderSet&)>;

template <auto Member>
std::string TextOf(MastheadHeaderSet& headers) {
    return Text((headers.*Member).Text());
}

template <auto Member>
std::string NumberOf(MastheadHeaderSet& headers) {
    return std::to_string(headers.*Member);
}

struct RoutingCase {
    std::string name; // as written in the message
    std::string value;
    Field field;
    std::string stored; // what the field holds afterwards
    std::string empty;  // what it holds without the header
};

using S = MastheadHeaderSet;
const std::string Day = "86400000000";
const std::string DefaultDigests = "[sha256][sha1]";

const std::vector<RoutingCase> routingCases = {
    {"Date", "Thu, 01 Jan 1970", TextOf<&S::date>, "Thu, 01 Jan 1970", ""},
    {"From", "a@b", TextOf<&S::from>, "a@b", ""},
    {"Organization", "Org", TextOf<&S::organization>, "Org", ""},
    {"Subject", "Sub", TextOf<&S::subject>, "Sub", ""},
    {"X-Organization-Common-Name", "OCN", TextOf<&S::organizationCommonName>, "OCN", ""},
    {"X-Pravel-Site-Assertion", "SA", TextOf<&S::siteAssertion>, "SA", ""},
    {"X-Pravel-Site-BBS", "BBS", TextOf<&S::siteBulletinBoard>, "BBS", ""},
    {"X-Pravel-Site-Codicil", "COD", TextOf<&S::siteCodicil>, "COD", ""},
    {"X-Pravel-Site-Download-Hash-Algorithms", "sha1",
     [](S& s) { return Joined(s.DownloadHashAlgorithms()); }, "[sha1]", DefaultDigests},
    {"X-Pravel-Site-Gather-URL", "https://h:1/", TextOf<&S::gatherURL>, "https://h:1/", ""},
    {"X-Pravel-Site-Location", "LOC", TextOf<&S::siteLocation>, "LOC", ""},
    {"X-Pravel-Site-Masthead-Version", "3",
     [](S& s) { return std::to_string(static_cast<int>(s.mastheadVersion)); }, "3", "0"},
    {"X-Pravel-Site-Name", "Site", TextOf<&S::siteName>, "Site", ""},
    {"X-Pravel-Site-Registration-URL", "REG", TextOf<&S::siteRegistrationURL>, "REG", ""},
    {"X-Pravel-Site-Report-URL", "REP", TextOf<&S::siteReportURL>, "REP", ""},
    {"X-Pravel-Site-Serial-Number", "17", NumberOf<&S::siteSerialNumber>, "17", "0"},
    {"X-Pravel-Site-Signature-Hash-Algorithms", "sha512",
     [](S& s) { return Joined(s.SignatureHashAlgorithms()); }, "[sha512]", DefaultDigests},
    {"X-Pravel-Site-Unique-Site-Id", "18", NumberOf<&S::uniqueSiteId>, "18", "0"},
    {"X-Pravel-Site-Update-Frequency", "hour", NumberOf<&S::updatePeriod>, "3600000000", Day},
    {"X-Relevant-When", "true", [](S& s) { return Text(s.relevanceClause); }, "true", ""},
    {"X-Site-Location-Absolute-Directory", "DIR", TextOf<&S::siteLocationAbsoluteDirectory>, "DIR",
     ""},
    {"X-Web-Page", "WEB", TextOf<&S::webPage>, "WEB", ""},
    {"X-ZEL-Action-Lock-Controller", "CTL", TextOf<&S::actionLockController>, "CTL", ""},
    {"X-ZEL-Action-Lock-Initial", "INI", TextOf<&S::actionLockInitial>, "INI", ""},
    {"X-ZEL-Action-Lock-Omit-Site", "OMIT",
     [](S& s) {
         return Joined(s.actionLockOmitSite.earlier) + Text(s.actionLockOmitSite.latest.Text());
     },
     "OMIT", ""},
    {"X-ZEL-Archive-Allow-UTF-8", "19", NumberOf<&S::archiveAllowsUTF8>, "19", "0"},
    {"X-ZEL-Fallback-Server", "FB", TextOf<&S::fallbackServer>, "FB", ""},
    {"X-ZEL-FXF-Charset", "utf-8", TextOf<&S::fileTransferCharset>, "utf-8", ""},
    {"X-ZEL-Minimum-Supported-Client-Level", "9.1", TextOf<&S::minimumSupportedClientLevel>, "9.1",
     ""},
    {"X-ZEL-Minimum-Supported-Relay-Level", "9.2", TextOf<&S::minimumSupportedRelayLevel>, "9.2",
     ""},
    {"X-ZEL-Mirror-Download-URL", "MDL", TextOf<&S::mirrorDownloadURL>, "MDL", ""},
    {"X-ZEL-Mirror-Gather-URL", "MGA", TextOf<&S::mirrorGatherURL>, "MGA", ""},
    {"X-ZEL-Report-Charset", "latin1", TextOf<&S::reportCharset>, "latin1", ""},
    {"X-ZEL-Require-FIPS-Cryptography", "1", NumberOf<&S::requireFipsCryptography>, "1", "0"},
    {"X-ZEL-Require-TLS12", "20", NumberOf<&S::requireTLS12>, "20", "0"},
    {"X-ZEL-TLS-Ciphers", "HIGH:!aNULL", [](S& s) { return Text(s.tlsCiphers); }, "HIGH:!aNULL",
     ""},
};

TEST(MastheadHeaderSetMaker, EveryHeaderReachesItsOwnFieldAndNoOther) {
    ASSERT_EQ(routingCases.size(), 36u);
    for (const auto& header : routingCases) {
        MastheadHeaderSet headers = ReadHeaders(header.name + ": " + header.value + "\r\n");
        for (const auto& field : routingCases) {
            EXPECT_EQ(field.field(headers), &field == &header ? field.stored : field.empty)
                << header.name << " read, " << field.name << " looked at";
        }
    }
}

TEST(MastheadHeaderSetMaker, AllHeadersOfOneMessageAreKept) {
    std::string block;
    for (const auto& header : routingCases)
        block += header.name + ": " + header.value + "\r\n";
    MastheadHeaderSet headers = ReadHeaders(block);
    for (const auto& field : routingCases)
        EXPECT_EQ(field.field(headers), field.stored) << field.name;
}

TEST(MastheadHeaderSetMaker, NamesNotInTheTableAreIgnored) {
    GuardReceiverBase guard;
    MastheadHeaderSet headers;
    MastheadHeaderSetMaker maker(guard);
    maker.Bind(headers, 2);
    for (const char* name :
         {"x-web-pag", "x-web-page ", "x-web-pagex", "", "zzz", "a", "X-Web-Page"})
        EXPECT_EQ(&maker.Header(TextRange(name)), &IgnoreDataReceiver::Instance()) << name;
    EXPECT_NE(&maker.Header(TextRange("x-web-page")), &IgnoreDataReceiver::Instance());
}

struct CapacityCase {
    std::string name;
    Field field;
    std::size_t kept;
};

const CapacityCase capacityCases[] = {
    {"x-pravel-site-gather-url", TextOf<&S::gatherURL>, 256},
    {"date", TextOf<&S::date>, 256},
    {"x-pravel-site-assertion", TextOf<&S::siteAssertion>, 512},
    {"x-pravel-site-codicil", TextOf<&S::siteCodicil>, 512},
    {"x-zel-action-lock-controller", TextOf<&S::actionLockController>, 32},
    {"x-zel-action-lock-initial", TextOf<&S::actionLockInitial>, 32},
    {"x-zel-minimum-supported-client-level", TextOf<&S::minimumSupportedClientLevel>, 8},
    {"x-zel-minimum-supported-relay-level", TextOf<&S::minimumSupportedRelayLevel>, 16},
    {"x-zel-action-lock-omit-site", [](S& s) { return Text(s.actionLockOmitSite.latest.Text()); },
     256},
    // Free texts keep everything.
    {"x-zel-tls-ciphers", [](S& s) { return Text(s.tlsCiphers); }, 5000},
    {"x-relevant-when", [](S& s) { return Text(s.relevanceClause); }, 5000},
};

TEST(MastheadHeaderSetMaker, TextsAreCutAtTheirCapacityWithoutError) {
    std::string value;
    for (int i = 0; value.size() < 5000; ++i)
        value += static_cast<char>('a' + i % 26);
    for (const auto& c : capacityCases) {
        for (std::size_t length : {c.kept - 1, c.kept, c.kept + 1, std::size_t{5000}}) {
            MastheadHeaderSet headers =
                ReadHeaders(c.name + ": " + value.substr(0, length) + "\r\n");
            EXPECT_EQ(c.field(headers), value.substr(0, std::min(length, c.kept)))
                << c.name << " " << length;
        }
    }
}

TEST(MastheadHeaderSetMaker, RepeatedHeadersKeepTheLatestOccurrence) {
    MastheadHeaderSet headers = ReadHeaders(
        "X-Pravel-Site-Gather-URL: https://first:1\r\n"
        "X-Pravel-Site-Gather-URL: https://second:2\r\n"
        "X-ZEL-TLS-Ciphers: first\r\nX-ZEL-TLS-Ciphers: second\r\n"
        "X-Pravel-Site-Download-Hash-Algorithms: sha1\r\n"
        "X-Pravel-Site-Download-Hash-Algorithms: sha384\r\n"
        "X-Pravel-Site-Serial-Number: 5\r\nX-Pravel-Site-Serial-Number: 6\r\n"
        "X-Pravel-Site-Serial-Number: bad\r\n"
        "X-Pravel-Site-Update-Frequency: week\r\nX-Pravel-Site-Update-Frequency: hour\r\n");
    EXPECT_EQ(Text(headers.gatherURL.Text()), "https://second:2");
    EXPECT_EQ(Text(headers.tlsCiphers), "second");
    EXPECT_EQ(Joined(headers.DownloadHashAlgorithms()), "[sha384]");
    EXPECT_EQ(headers.siteSerialNumber, 6u);
    EXPECT_EQ(headers.updatePeriod, 3'600'000'000);
}

TEST(MastheadHeaderSetMaker, OmitSiteKeepsEveryOccurrence) {
    MastheadHeaderSet headers = ReadHeaders("X-ZEL-Action-Lock-Omit-Site: A\r\n"
                                            "X-ZEL-Action-Lock-Omit-Site: \r\n"
                                            "X-ZEL-Action-Lock-Omit-Site: B\r\n"
                                            "X-ZEL-Action-Lock-Omit-Site: C\r\n");
    EXPECT_EQ(Joined(headers.actionLockOmitSite.earlier), "[A][B]");
    EXPECT_EQ(Text(headers.actionLockOmitSite.latest.Text()), "C");
}

TEST(MastheadHeaderSetMaker, TheRelevanceClauseAlsoGoesToTheGuard) {
    std::string guarded;
    StringReceiver guard(guarded);
    MastheadHeaderSet headers =
        ReadHeaders("X-Relevant-When: a\r\n\tand b\r\nX-Web-Page: w\r\n", guard);
    EXPECT_EQ(Text(headers.relevanceClause), "a and b");
    EXPECT_EQ(guarded, "a and b");
}

TEST(MastheadHeaderSetMaker, BindingEmptiesTheSetAndKeepsTheSupportedVersion) {
    GuardReceiverBase guard;
    MastheadHeaderSet headers;
    MastheadHeaderSetMaker maker(guard);
    ReadHeaderBlock(maker.Bind(headers, 2), "X-Web-Page: w\r\nX-ZEL-Action-Lock-Omit-Site: A\r\n"
                                            "X-ZEL-Action-Lock-Omit-Site: B\r\n"
                                            "X-Pravel-Site-Update-Frequency: hour\r\n"
                                            "X-ZEL-TLS-Ciphers: c\r\nX-ZEL-Require-TLS12: 1\r\n");
    maker.Bind(headers, 5);
    EXPECT_EQ(headers.supportedMastheadVersion, 5);
    EXPECT_TRUE(headers.webPage.IsEmpty());
    EXPECT_TRUE(headers.actionLockOmitSite.earlier.empty());
    EXPECT_TRUE(headers.actionLockOmitSite.latest.IsEmpty());
    EXPECT_EQ(headers.updatePeriod, MastheadHeaderSet::DefaultUpdatePeriod);
    EXPECT_TRUE(headers.tlsCiphers.IsEmpty());
    EXPECT_EQ(headers.requireTLS12, 0u);

    // The version compares with the bound one; Reset keeps it.
    ReadHeaderBlock(maker, "X-Pravel-Site-Masthead-Version: 5\r\n");
    EXPECT_EQ(headers.mastheadVersion, MastheadVersionComparison::Equal);
    maker.Reset();
    EXPECT_EQ(headers.mastheadVersion, MastheadVersionComparison::None);
    EXPECT_EQ(headers.supportedMastheadVersion, 5);
}

TEST(MastheadHeaderSetMaker, AnUnboundMakerIsARequirementFailure) {
    GuardReceiverBase guard;
    MastheadHeaderSetMaker maker(guard);
    EXPECT_THROW(maker.Header(TextRange("date")), RequirementFailure);
    EXPECT_THROW(maker.Reset(), RequirementFailure);
}

} // namespace
