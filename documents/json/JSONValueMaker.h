// Builds a JSONValue tree from parser events. Open containers wait on a value stack and keys on
// a key stack until their value arrives; a half-built tree is released with the maker.
#pragma once

#include "documents/json/JSONReceiver.h"
#include "documents/json/JSONValue.h"
#include "foundation/core/AutoUString.h"

#include <cstddef>
#include <vector>

class JSONValueMaker : public JSONReceiver {
public:
    static constexpr std::size_t TextCapacityHint = 256;

    JSONValueMaker() { text_.Allocate(0, TextCapacityHint); }

    void Start() override {}
    void End() override {}
    void BeginObject() override;
    void EndObject() override { EndContainer(); }
    void BeginArray() override;
    void EndArray() override { EndContainer(); }
    void BeginKey() override { text_.SetEnd(text_.Begin()); }
    void EndKey() override;
    void BeginString() override { text_.SetEnd(text_.Begin()); }
    void EndString() override;
    void Characters(TextRange text) override { text_.Append(text); }
    void Integer(std::int64_t value) override;
    void Float(double value) override;
    void Bool(bool value) override;
    void Null() override;

    // The root once the text has ended; throws NoJSONValue when there is none.
    SharingPtr<JSONValue> Value() const;

private:
    void EndContainer();
    void Add(SharingPtr<JSONValue> value);

    // The text of the key or string being read; its storage is kept from one text to the next.
    AutoUString<UTF8> text_;
    std::vector<CopiedUString<UTF8>> keys_;
    std::vector<SharingPtr<JSONValue>> values_;
};
