// Reads a masthead message: multipart/related whose "type" parameter is the masthead type (any
// case). Its header fields go to a MastheadHeaderReceiver, its parts to a line receiver (framed
// by Start and End); a multipart/signed message is unwrapped, its first part read as a masthead
// again and its signatures dropped unverified. Anything else throws NotAMasthead.
//
// Every message start resets the header fields, nested ones too, so the fields kept are those
// of the innermost masthead. Each message keeps its own type and stages until it ends.
#pragma once

#include "documents/masthead/MastheadHeaderReceiver.h"
#include "documents/masthead/NestedSignedMessage.h"
#include "documents/mime/ContentTypeReceiver.h"
#include "documents/mime/MessageReceiver.h"
#include "documents/mime/StructuredFieldMaker.h"
#include "foundation/threads/SegmentedList.h"

#include <cstdint>

inline constexpr char MastheadContentType[] = "Application/x-Pravel-Site-Masthead";

class MastheadMaker : public MessageReceiver {
public:
    MastheadMaker() noexcept = default;
    // The stages point back at the maker.
    MastheadMaker(const MastheadMaker&) = delete;
    MastheadMaker& operator=(const MastheadMaker&) = delete;

    // Forgets any message in progress and resets the header receiver.
    MastheadMaker& SetReceivers(MastheadHeaderReceiver& headers, LineReceiver& parts);

    void Start(std::uint64_t offset) override;
    DataReceiver& Header(std::uint64_t offset, TextRange name) override;
    LineReceiver& Body(std::uint64_t offset) override;
    void End(std::uint64_t offset) override;

private:
    struct Message {
        std::int32_t contentType;
        NestedSignedMessage stages;
        explicit Message(std::int32_t type) noexcept : contentType(type) {}
    };

    MastheadHeaderReceiver* headers_ = nullptr;
    LineReceiver* parts_ = nullptr;
    ContentTypeReceiver contentType_;
    StructuredFieldMaker fields_{contentType_};
    // The messages begun and not ended, outermost first.
    SegmentedList<Message, 2> messages_;
};
