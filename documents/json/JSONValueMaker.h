// Builds a JSONValue tree from parser events. Open containers wait on a stack; the pairs of open
// objects wait on a pair stack (their keys in one text buffer) and go into their object together
// when it closes, sorted at once. String values collect their text in place. A half-built tree
// is released with the maker.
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
    // An open container; `object` is set for an object, whose pairs begin at `firstPair`.
    struct OpenContainer {
        SharingPtr<JSONValue> container;
        JSONObject* object;
        std::size_t firstPair;
    };
    // Where a pending pair's key lies in keyText_.
    struct KeyBounds {
        std::size_t begin;
        std::size_t end;
    };

    void Open(SharingPtr<JSONValue> container, JSONObject* object);
    void Close();
    // Whether the innermost open object has a key that waits for its value (a value is never
    // null once added).
    bool KeyPending() const noexcept {
        return !open_.empty() && open_.back().object != nullptr &&
               pairs_.size() > open_.back().firstPair && !pairs_.back().value;
    }
    void Add(SharingPtr<JSONValue> value);

    SharingPtr<JSONValue> root_;
    std::vector<OpenContainer> open_;
    std::vector<JSONObject::PendingPair> pairs_;
    std::vector<KeyBounds> keys_;
    // The keys of the pending pairs, one after the other; the key being read is at the end.
    AutoUString<UTF8> keyText_;
    std::size_t keyBegin_ = 0;
    // The string value being read; its text is collected in place.
    SharingPtr<JSONString> string_;
    // Where Characters go: the key text or the string's own text.
    AutoUString<UTF8>* collector_ = &keyText_;
};
