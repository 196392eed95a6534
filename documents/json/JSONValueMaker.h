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

    JSONValueMaker() { keyText_.Allocate(0, TextCapacityHint); }

    void Start() override {}
    void End() override {}
    void BeginObject() override;
    void EndObject() override;
    void BeginArray() override;
    void EndArray() override;
    void BeginKey() override;
    void EndKey() override;
    void BeginString() override;
    void EndString() override;
    void Characters(TextRange text) override { collector_->Append(text); }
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

    // A pair of an object still open: its key in keyText_ and, once it came, its value.
    struct PendingPair {
        std::size_t keyBegin;
        std::size_t keyEnd;
        SharingPtr<JSONValue> value;
    };

    // The string value being read; its text is collected in place.
    SharingPtr<JSONString> string_;
    // The keys of the pending pairs, one after the other; the key being read is at the end.
    AutoUString<UTF8> keyText_;
    // Where Characters go: the key text or the string's own text.
    AutoUString<UTF8>* collector_ = &keyText_;
    std::size_t keyBegin_ = 0;
    std::vector<SharingPtr<JSONValue>> values_;
    std::vector<PendingPair> pairs_;
    // For each open object, where its pairs begin on the pair stack.
    std::vector<std::size_t> firstPairs_;
    // The keys of the object being closed, as ranges into keyText_.
    std::vector<TextRange> keys_;
    std::vector<SharingPtr<JSONValue>> pairValues_;
};
