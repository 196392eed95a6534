// Reads a Content-Type value (type "/" subtype, then any number of ";" name "=" value) from a
// StructuredFieldMaker: the content type's identifier (ContentTypeRegistry.h) and the parameters
// the readers use. Type, subtype and parameter names are lower-cased; "boundary", "type" and
// "protocol" keep their bytes, "charset" is lower-cased, "micalg" becomes a set of digest NIDs.
// Values longer than their buffers are cut. A token after an unexpected special, or a special
// other than "/", ";" and "=" before the next token or the end, throws InvalidMIMEData.
//
// Reset (Start resets to text/plain) before each field; read the results after the field's End.
#pragma once

#include "documents/mime/BufferFiller.h"
#include "documents/mime/HashAlgorithmReceiver.h"
#include "documents/mime/StructuredFieldReceiver.h"
#include "foundation/streams/ByteWindow.h"

#include <cstddef>
#include <cstdint>
#include <set>

class ContentTypeReceiver : public StructuredFieldReceiver {
public:
    static constexpr std::size_t TokenCapacity = 80;
    static constexpr std::size_t BoundaryCapacity = 80;
    static constexpr std::size_t TypeCapacity = 80;
    static constexpr std::size_t CharsetCapacity = 40;
    static constexpr std::size_t ProtocolCapacity = 80;

    ContentTypeReceiver() noexcept;
    // The windows point into the object itself.
    ContentTypeReceiver(const ContentTypeReceiver&) = delete;
    ContentTypeReceiver& operator=(const ContentTypeReceiver&) = delete;

    // Forgets the last field: no parameters, the identifier `defaultIdentifier`.
    void Reset(std::int32_t defaultIdentifier) noexcept;
    // The receiver of a parameter's value, by its lower-cased name; unknown names are ignored.
    DataReceiver& Parameter(TextRange name);

    std::int32_t Identifier() const noexcept { return identifier_; }
    std::int32_t TypeNumber() const noexcept { return typeNumber_; }
    TextRange Boundary() const noexcept { return boundary_.window.Done(); }
    TextRange Type() const noexcept { return type_.window.Done(); }
    TextRange Charset() const noexcept { return charset_.window.Done(); }
    TextRange Protocol() const noexcept { return protocol_.window.Done(); }
    // The NIDs of the "micalg" names the system knows.
    const std::set<int>& Micalg() const noexcept { return micalg_; }

    // StructuredFieldReceiver
    void Start() override;
    void Special(char byte) override;
    DataReceiver& Atom() override;
    void End() override;
    const CharacterSet& ExtraSpecials() const noexcept override;

private:
    template <std::size_t Capacity>
    struct Buffer {
        char bytes[Capacity] = {};
        ByteWindow window{bytes, bytes + Capacity};
        void Clear() noexcept { window.position = window.origin; }
    };

    // Takes in the token before a special or the end, by the special before it.
    void SettleToken();
    DataReceiver& Fill(ByteWindow& window, DataFilter& filter) noexcept;

    std::int32_t typeNumber_ = 0;
    std::int32_t identifier_ = 0;
    char lastSpecial_ = ' ';
    Buffer<TokenCapacity> token_;
    Buffer<BoundaryCapacity> boundary_;
    Buffer<TypeCapacity> type_;
    Buffer<CharsetCapacity> charset_;
    Buffer<ProtocolCapacity> protocol_;
    std::set<int> micalg_;
    BufferFiller filler_;
    HashAlgorithmReceiver hashAlgorithms_;
};
