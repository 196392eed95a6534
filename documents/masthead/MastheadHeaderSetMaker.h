// Routes a masthead's header values into a MastheadHeaderSet: a fixed table sorted by the bytes
// of the lower-case names maps each name to its field, whose kind chooses the receiver (text cut
// at the field's capacity, number, version, period, digest list, free text). Names not in the
// table are ignored. One receiver of each kind serves every field, so a value must end before
// the next header is asked for.
#pragma once

#include "documents/masthead/IntegerMaker.h"
#include "documents/masthead/MastheadHeaderReceiver.h"
#include "documents/masthead/MastheadHeaderSet.h"
#include "documents/masthead/MastheadPeriodMaker.h"
#include "documents/masthead/VersionComparisonMaker.h"
#include "documents/mime/BufferFiller.h"
#include "foundation/streams/DataFilter.h"
#include "foundation/streams/DataTee.h"
#include "foundation/streams/StringReceiver.h"
#include "foundation/streams/TextEncodingDataAdapters.h"
#include "foundation/streams/UStringReceiver.h"

#include <cstdint>

class MastheadHeaderSetMaker : public MastheadHeaderReceiver {
public:
    // The version every reader of this program supports.
    static constexpr std::int32_t SupportedMastheadVersion = 2;

    // `guard` receives a copy of the relevance clause.
    explicit MastheadHeaderSetMaker(DataReceiver& guard);
    MastheadHeaderSetMaker(const MastheadHeaderSetMaker&) = delete;
    MastheadHeaderSetMaker& operator=(const MastheadHeaderSetMaker&) = delete;

    // Aims the maker at `target`, records the supported version in it and empties its fields.
    MastheadHeaderSetMaker& Bind(MastheadHeaderSet& target, std::int32_t supportedVersion);

    void Reset() override;
    DataReceiver& Header(TextRange name) override;

private:
    friend struct MastheadHeaderRouting;

    template <std::size_t N>
    DataReceiver& ReceiverFor(MastheadText<N>& field) {
        text_.Aim(field.Window(), copy_);
        return text_;
    }
    DataReceiver& ReceiverFor(MastheadTextList& field);
    DataReceiver& ReceiverFor(std::uint32_t& field);
    DataReceiver& ReceiverFor(MastheadVersionComparison& field);
    DataReceiver& ReceiverFor(Duration& field);
    DataReceiver& ReceiverFor(MastheadDigestList& field);
    DataReceiver& ReceiverFor(AutoUString<UTF8>& field);
    DataReceiver& RelevanceClauseReceiver();

    MastheadHeaderSet* target_ = nullptr;
    DataFilter copy_;
    BufferFiller text_;
    IntegerMaker integer_;
    VersionComparisonMaker version_;
    MastheadPeriodMaker period_;
    StringReceiver digestText_;
    UStringReceiver<AutoUString<UTF8>> freeText_{nullptr};
    TextEncodingDataLabeller<UTF8> freeTextBytes_{freeText_};
    DataTee<2> relevanceClause_;
};
