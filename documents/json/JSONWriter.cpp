#include "documents/json/JSONWriter.h"

#include "documents/json/JSONValue.h"
#include "foundation/encoders/Numerals.h"

void JSONWriter::BeforeValue() {
    if (valueWritten_)
        target_->Receive(",");
    valueWritten_ = true;
}

void JSONWriter::Open(TextRange text) {
    if (valueWritten_)
        target_->Receive(",");
    target_->Receive(text);
    valueWritten_ = false;
}

void JSONWriter::Close(TextRange text) {
    valueWritten_ = true;
    target_->Receive(text);
}

void JSONWriter::Key(TextRange key) {
    BeforeValue();
    WriteQuoted(key);
    target_->Receive(":");
    valueWritten_ = false;
}

void JSONWriter::Integer(std::int64_t value) {
    BeforeValue();
    target_->Receive(FormatInt64(value).Text());
}

void JSONWriter::String(TextRange text) {
    BeforeValue();
    WriteQuoted(text);
}

void JSONWriter::WriteQuoted(TextRange text) {
    target_->Receive("\"");
    escaper_.Receive(text);
    target_->Receive("\"");
}

void WriteJSONString(JSONWriter& writer, const JSONString& string) {
    writer.String(string.Text());
}
