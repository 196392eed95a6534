// The stages that read a multipart/signed body inside a masthead: the splitter of its parts, the
// remover that passes on the first part (the signed content) and drops the signatures unread,
// and the message maker that reads that content as a message for the same reader again. One set
// per message, so a message nested in another keeps its own.
#pragma once

#include "documents/masthead/MastheadErrors.h"
#include "documents/mime/ContentTypeReceiver.h"
#include "documents/mime/ContentTypeRegistry.h"
#include "documents/mime/MessageMaker.h"
#include "documents/mime/MultipartSplitter.h"
#include "documents/mime/SignatureRemover.h"
#include "foundation/threads/SegmentedList.h"

#include <cstdint>

struct NestedSignedMessage {
    // Signed layers a masthead reader follows; more would only deepen every call per line.
    static constexpr std::uint32_t MaximumDepth = 8;

    MultipartSplitter parts;
    MessageMaker content;
    SignatureRemover signatures{content};

    NestedSignedMessage() noexcept = default;
    // The stages point at each other.
    NestedSignedMessage(const NestedSignedMessage&) = delete;
    NestedSignedMessage& operator=(const NestedSignedMessage&) = delete;

    // The receiver of the body's lines: its first part goes to `reader` as a message.
    LineReceiver& ReadSignedContent(TextRange boundary, MessageReceiver& reader) {
        content.SetTarget(reader);
        parts.SetUp(boundary, signatures);
        return parts;
    }
};

// Begins the next message of a reader that keeps one frame per message begun and not ended
// (each with its `contentType`, made from the message's default type): its default type is
// message/rfc822 inside a multipart/digest, text/plain otherwise, and the content-type receiver
// starts from it. NotAMasthead beyond the depth a masthead ever has.
template <typename Frame, std::uint32_t N>
Frame& BeginNestedMessage(SegmentedList<Frame, N>& frames, ContentTypeReceiver& contentType) {
    if (frames.Count() >= NestedSignedMessage::MaximumDepth)
        throw NotAMasthead();
    const bool inDigest =
        !frames.IsEmpty() && frames.Last().contentType == ContentType::MultipartDigest;
    const std::int32_t defaultType = inDigest ? ContentType::MessageRFC822 : ContentType::TextPlain;
    contentType.Reset(defaultType);
    return frames.Append(defaultType);
}
