// Writes compact JSON (no blanks, no line breaks) as the caller names keys and values one by
// one. It keeps one flag, whether the next key or value needs a comma, so nesting is the
// caller's business.
// Holds JSONWriter and WriteJSONString.
#pragma once

#include "documents/json/JSONEscaper.h"
#include "foundation/streams/UTextReceiver.h"

#include <cstdint>

class JSONString;

class JSONWriter {
public:
    explicit JSONWriter(UTextReceiver<UTF8>& target) noexcept
        : target_(&target), escaper_(target) {}
    virtual ~JSONWriter() = default;

    void Begin() { target_->Start(); }
    void End() { target_->End(); }

    // The quoted, escaped key and a colon; the value after it takes no comma.
    virtual void Key(TextRange key);
    // A comma when a value was written before; from then on the next one needs a comma.
    virtual void BeforeValue();
    // A comma when needed, then `text` (an opening bracket); the first item inside takes none.
    virtual void Open(TextRange text);
    // `text` (a closing bracket); whatever follows takes a comma.
    virtual void Close(TextRange text);

    void BeginObject() { Open("{"); }
    void EndObject() { Close("}"); }
    void Integer(std::int64_t value);
    void String(TextRange text);

private:
    void WriteQuoted(TextRange text);

    UTextReceiver<UTF8>* target_;
    bool valueWritten_ = false;
    JSONEscaper escaper_;
};

void WriteJSONString(JSONWriter& writer, const JSONString& string);
