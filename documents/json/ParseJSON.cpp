#include "documents/json/ParseJSON.h"

#include "documents/json/JSONParser.h"
#include "documents/json/JSONValueMaker.h"
#include "foundation/streams/ConstDataReader.h"
#include "foundation/streams/TextEncodingDataAdapters.h"

SharingPtr<JSONValue> ParseJSON(DataReader& reader) {
    JSONValueMaker maker;
    JSONParser parser(maker);
    TextEncodingDataLabeller<UTF8> labeller(parser);
    DataReader::SendTo(reader, labeller);
    return maker.Value();
}

SharingPtr<JSONValue> ParseJSONText(TextRange text) {
    ConstDataReader reader(text);
    return ParseJSON(reader);
}
