// Builds a JSONValue tree from parser events. Open containers wait on a value stack; the pairs of
// open objects wait on a pair stack (a key without its value yet on top) and go into their
// object together when it closes, sorted at once. A half-built tree is released with the maker.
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
    void EndObject() override;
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
    // Whether the innermost open object has a key that waits for its value (a value is never
    // null once added).
    bool KeyPending() const noexcept;
    void Add(SharingPtr<JSONValue> value);

    // The text of the key or string being read; its storage is kept from one text to the next.
    AutoUString<UTF8> text_;
    std::vector<SharingPtr<JSONValue>> values_;
    std::vector<JSONObject::Member> pairs_;
    // For each open object, where its pairs begin on the pair stack.
    std::vector<std::size_t> firstPairs_;
};
