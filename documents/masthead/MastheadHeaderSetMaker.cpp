#include "documents/masthead/MastheadHeaderSetMaker.h"

#include "foundation/logging/RequirementFailure.h"
#include "foundation/streams/IgnoreDataReceiver.h"

#include <algorithm>
#include <string_view>

// The masthead header table: each name with the route to its field.
struct MastheadHeaderRouting {
    using Route = DataReceiver& (*)(MastheadHeaderSetMaker&);

    struct Row {
        std::string_view name;
        Route route;
    };

    template <auto Field>
    static DataReceiver& To(MastheadHeaderSetMaker& maker) {
        return maker.ReceiverFor(maker.target_->*Field);
    }
    static DataReceiver& ToRelevanceClause(MastheadHeaderSetMaker& maker) {
        return maker.RelevanceClauseReceiver();
    }

    using S = MastheadHeaderSet;
    // Sorted by the bytes of the names, for the binary search.
    static constexpr Row table[] = {
        {"date", To<&S::date>},
        {"from", To<&S::from>},
        {"organization", To<&S::organization>},
        {"subject", To<&S::subject>},
        {"x-organization-common-name", To<&S::organizationCommonName>},
        {"x-pravel-site-assertion", To<&S::siteAssertion>},
        {"x-pravel-site-bbs", To<&S::siteBulletinBoard>},
        {"x-pravel-site-codicil", To<&S::siteCodicil>},
        {"x-pravel-site-download-hash-algorithms", To<&S::downloadDigests>},
        {"x-pravel-site-gather-url", To<&S::gatherURL>},
        {"x-pravel-site-location", To<&S::siteLocation>},
        {"x-pravel-site-masthead-version", To<&S::mastheadVersion>},
        {"x-pravel-site-name", To<&S::siteName>},
        {"x-pravel-site-registration-url", To<&S::siteRegistrationURL>},
        {"x-pravel-site-report-url", To<&S::siteReportURL>},
        {"x-pravel-site-serial-number", To<&S::siteSerialNumber>},
        {"x-pravel-site-signature-hash-algorithms", To<&S::signatureDigests>},
        {"x-pravel-site-unique-site-id", To<&S::uniqueSiteId>},
        {"x-pravel-site-update-frequency", To<&S::updatePeriod>},
        {"x-relevant-when", ToRelevanceClause},
        {"x-site-location-absolute-directory", To<&S::siteLocationAbsoluteDirectory>},
        {"x-web-page", To<&S::webPage>},
        {"x-zel-action-lock-controller", To<&S::actionLockController>},
        {"x-zel-action-lock-initial", To<&S::actionLockInitial>},
        {"x-zel-action-lock-omit-site", To<&S::actionLockOmitSite>},
        {"x-zel-archive-allow-utf-8", To<&S::archiveAllowsUTF8>},
        {"x-zel-fallback-server", To<&S::fallbackServer>},
        {"x-zel-fxf-charset", To<&S::fileTransferCharset>},
        {"x-zel-minimum-supported-client-level", To<&S::minimumSupportedClientLevel>},
        {"x-zel-minimum-supported-relay-level", To<&S::minimumSupportedRelayLevel>},
        {"x-zel-mirror-download-url", To<&S::mirrorDownloadURL>},
        {"x-zel-mirror-gather-url", To<&S::mirrorGatherURL>},
        {"x-zel-report-charset", To<&S::reportCharset>},
        {"x-zel-require-fips-cryptography", To<&S::requireFipsCryptography>},
        {"x-zel-require-tls12", To<&S::requireTLS12>},
        {"x-zel-tls-ciphers", To<&S::tlsCiphers>},
    };
    static_assert(std::ranges::is_sorted(table, {}, &Row::name));

    static const Row* Find(TextRange name) noexcept {
        const auto found = std::ranges::lower_bound(table, name.View(), {}, &Row::name);
        return found != std::end(table) && found->name == name.View() ? found : nullptr;
    }
};

MastheadHeaderSetMaker::MastheadHeaderSetMaker(DataReceiver& guard)
    : relevanceClause_({&guard, &freeTextBytes_}) {}

MastheadHeaderSetMaker& MastheadHeaderSetMaker::Bind(MastheadHeaderSet& target,
                                                     std::int32_t supportedVersion) {
    target_ = &target;
    target.supportedMastheadVersion = supportedVersion;
    Reset();
    return *this;
}

void MastheadHeaderSetMaker::Reset() {
    REQUIRE(target_ != nullptr);
    target_->Clear();
}

DataReceiver& MastheadHeaderSetMaker::Header(TextRange name) {
    REQUIRE(target_ != nullptr);
    const MastheadHeaderRouting::Row* row = MastheadHeaderRouting::Find(name);
    return row != nullptr ? row->route(*this) : IgnoreDataReceiver::Instance();
}

DataReceiver& MastheadHeaderSetMaker::ReceiverFor(MastheadTextList& field) {
    field.BeginOccurrence();
    return ReceiverFor(field.latest);
}

DataReceiver& MastheadHeaderSetMaker::ReceiverFor(std::uint32_t& field) {
    integer_.Aim(&field);
    return integer_;
}

DataReceiver& MastheadHeaderSetMaker::ReceiverFor(MastheadVersionComparison& field) {
    version_.Aim(field, target_->supportedMastheadVersion);
    return version_;
}

DataReceiver& MastheadHeaderSetMaker::ReceiverFor(Duration& field) {
    period_.Aim(field);
    return period_;
}

DataReceiver& MastheadHeaderSetMaker::ReceiverFor(MastheadDigestList& field) {
    digestText_.SetTarget(field.RawText());
    return digestText_;
}

DataReceiver& MastheadHeaderSetMaker::ReceiverFor(AutoUString<UTF8>& field) {
    freeText_.SetTarget(&field);
    return freeTextBytes_;
}

DataReceiver& MastheadHeaderSetMaker::RelevanceClauseReceiver() {
    freeText_.SetTarget(&target_->relevanceClause);
    return relevanceClause_;
}
