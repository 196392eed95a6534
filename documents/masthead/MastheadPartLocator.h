// Finds where a masthead's parts lie, reading each part of its multipart/related body as a
// message: text/plain parts by content id ("Operator-List", "Encryption-Certificate", any other
// is the main text), image/x-bmp as the image; the first part of a multipart/signed part is read
// as a part again. A later part of a kind replaces an earlier one.
//
// The texts of the operator list and the main text are taken as they stream past, so they are
// the very bytes the signature covers, not what the file holds when it is read again.
// Holds MastheadPartLocator, MastheadPartLocations and MastheadPartTexts.
#pragma once

#include "documents/masthead/NestedSignedMessage.h"
#include "documents/mime/BufferFiller.h"
#include "documents/mime/ContentTypeReceiver.h"
#include "documents/mime/MessageReceiver.h"
#include "documents/mime/StructuredFieldMaker.h"
#include "foundation/streams/ByteWindow.h"
#include "foundation/threads/SegmentedList.h"

#include <cstdint>
#include <string>

// Each location: the low 32 bits are the offset in the file where the part's body starts, the
// high 32 bits where the part ends (before the line break of the next delimiter); 0 when absent.
struct MastheadPartLocations {
    std::uint64_t image = 0;
    std::uint64_t mainText = 0;
    std::uint64_t operatorList = 0;
    std::uint64_t encryptionCertificate = 0;

    static std::uint32_t Start(std::uint64_t location) noexcept {
        return static_cast<std::uint32_t>(location);
    }
    static std::uint32_t End(std::uint64_t location) noexcept {
        return static_cast<std::uint32_t>(location >> 32);
    }
};

// Where the texts of the parts go; a null target is not collected.
struct MastheadPartTexts {
    std::string* operatorList = nullptr;
    std::string* mainText = nullptr;
};

class MastheadPartLocator : public MessageReceiver {
public:
    static constexpr std::size_t ContentIdCapacity = 256;

    MastheadPartLocator() noexcept = default;
    // The stages point back at the locator.
    MastheadPartLocator(const MastheadPartLocator&) = delete;
    MastheadPartLocator& operator=(const MastheadPartLocator&) = delete;

    // Forgets any part in progress and sets every location to 0 (and the texts empty).
    MastheadPartLocator& Bind(MastheadPartLocations& locations, MastheadPartTexts texts = {});

    void Start(std::uint64_t offset) override;
    DataReceiver& Header(std::uint64_t offset, TextRange name) override;
    LineReceiver& Body(std::uint64_t offset) override;
    // RequiredValueWouldOverflow for a part beyond 4294967295 bytes into the file.
    void End(std::uint64_t offset) override;

private:
    // Collects a part's body as it came: its lines with their own line ends.
    class TextCollector : public LineReceiver {
    public:
        std::string text;
        void LineText(TextRange piece) override;
        void LineEnd(StreamOffsets lineEnd, TextRange bytes) override;
    };

    struct Part {
        std::int32_t contentType;
        std::uint64_t bodyStart = 0;
        char contentId[ContentIdCapacity];
        ByteWindow contentIdWindow{contentId, contentId + ContentIdCapacity};
        // Where the text goes once the part has ended; null when it is not collected.
        std::string* textTarget = nullptr;
        TextCollector text;
        NestedSignedMessage stages;
        explicit Part(std::int32_t type) noexcept : contentType(type) {}
    };

    // The location slot and the text target of a text/plain part, by its content id.
    std::uint64_t& TextSlot(const Part& part, std::string*& textTarget) const;

    MastheadPartLocations* locations_ = nullptr;
    MastheadPartTexts texts_;
    ContentTypeReceiver contentType_;
    StructuredFieldMaker fields_{contentType_};
    BufferFiller contentIdFiller_;
    // The parts begun and not ended, outermost first.
    SegmentedList<Part, 2> parts_;
};
