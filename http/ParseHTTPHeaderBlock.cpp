#include "http/ParseHTTPHeaderBlock.h"

#include "documents/mime/HeaderMaker.h"
#include "documents/mime/MessageReceiver.h"
#include "foundation/encoders/LineMaker.h"

namespace {

// The header fields of the block, as response events.
class HeadersToResponse : public MessageReceiver {
public:
    explicit HeadersToResponse(HTTPResponseReceiver& receiver) noexcept : receiver_(receiver) {}
    DataReceiver& Header(std::uint64_t, TextRange name) override { return receiver_.Header(name); }
    void FieldEnd(std::uint64_t) override { receiver_.EndOfHeader(); }

private:
    HTTPResponseReceiver& receiver_;
};

} // namespace

void ParseHTTPHeaderBlock(HTTPResponseReceiver& receiver, TextRange headerBlock) {
    HeadersToResponse target(receiver);
    HeaderMaker fields;
    fields.SetTarget(target);
    LineMaker lines(fields);
    DataReceiver::ReceiveAll(lines, headerBlock);
}
