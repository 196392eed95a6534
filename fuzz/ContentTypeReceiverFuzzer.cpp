// Content-Type values of any bytes through the structured-field tokenizer into the Content-Type
// reader: only InvalidMIMEData and DataOverflow may be thrown, the value cut in three pieces (the
// cuts taken from the input) must give the same result or the same failure, the identifier must
// be one of a known top-level type, and the parameters must keep to their buffers, the charset
// lower-cased.
#include "documents/mime/ContentTypeReceiver.h"
#include "documents/mime/InvalidMIMEData.h"
#include "documents/mime/StructuredFieldMaker.h"
#include "foundation/streams/DataStreamErrors.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

// The result as one text: the failure, or the identifier and every parameter.
std::string Parse(TextRange value, std::size_t firstCut, std::size_t secondCut) {
    ContentTypeReceiver receiver;
    StructuredFieldMaker maker(receiver);
    try {
        maker.Start();
        maker.Receive(TextRange(value.begin, value.begin + firstCut));
        maker.Receive(TextRange(value.begin + firstCut, value.begin + secondCut));
        maker.Receive(TextRange(value.begin + secondCut, value.end));
        maker.End();
    } catch (const InvalidMIMEData&) {
        return "invalid";
    } catch (const DataOverflow&) {
        return "overflow";
    }
    const std::int32_t identifier = receiver.Identifier();
    Require(identifier >= 0 && identifier <= 0x7000 && receiver.TypeNumber() >= 0 &&
            receiver.TypeNumber() <= 7);
    Require(receiver.Boundary().Length() <= ContentTypeReceiver::BoundaryCapacity &&
            receiver.Type().Length() <= ContentTypeReceiver::TypeCapacity &&
            receiver.Protocol().Length() <= ContentTypeReceiver::ProtocolCapacity &&
            receiver.Charset().Length() <= ContentTypeReceiver::CharsetCapacity);
    for (char byte : receiver.Charset().View())
        Require(!(byte >= 'A' && byte <= 'Z'));
    std::string result = std::to_string(identifier) + "/" + std::to_string(receiver.TypeNumber());
    for (TextRange text :
         {receiver.Boundary(), receiver.Type(), receiver.Protocol(), receiver.Charset()}) {
        result += '\0';
        result += text.View();
    }
    for (int nid : receiver.Micalg())
        result += "," + std::to_string(nid);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TextRange value(reinterpret_cast<const char*>(data),
                          reinterpret_cast<const char*>(data) + size);
    const std::size_t first = size == 0 ? 0 : data[0] % (size + 1);
    const std::size_t second = size == 0 ? 0 : first + data[size - 1] % (size - first + 1);
    Require(Parse(value, size, size) == Parse(value, first, second));
    return 0;
}
