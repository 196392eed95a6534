// The JSON value tree: polymorphic values held by SharingPtr. Objects keep their members sorted
// by the bytes of the key (TextLess), arrays keep their elements in order. A tree is built once
// (AddValue, AddPair) and then only read, on one thread.
// Holds JSONValue and JSONValueVisitor, the containers JSONObject and JSONArray (on
// JSONContainer), JSONString, JSONInteger, JSONFloat and JSONBool (on JSONScalar), JSONNull, and
// the readers AsJSONObject and GetJSONString.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"
#include "foundation/core/TextUtilities.h"
#include "foundation/threads/SharingPtr.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class JSONValueVisitor;

class JSONValue {
public:
    JSONValue() noexcept = default;
    JSONValue(const JSONValue&) = delete;
    JSONValue& operator=(const JSONValue&) = delete;
    virtual ~JSONValue() = default;

    // Calls the one operation of the visitor that takes this value's class.
    virtual void Accept(JSONValueVisitor& visitor) const = 0;
    virtual bool IsNull() const noexcept { return false; }
    virtual bool IsObject() const noexcept { return false; }
    // Only an array takes values and only an object takes pairs; anything else throws (a class
    // local to each operation) and releases the value offered.
    virtual void AddValue(SharingPtr<JSONValue> value);
    virtual void AddPair(CopiedUString<UTF8> key, SharingPtr<JSONValue> value);

protected:
    friend class JSONContainer;
    // Moves out the children that are containers held only here and releases the others, so
    // that a tree is released level by level instead of by recursion.
    virtual void MoveChildrenInto(std::vector<SharingPtr<JSONValue>>& pending) {
        static_cast<void>(pending);
    }

    // Set by the containers; tells them apart without a virtual call while a tree is released.
    bool isContainer_ = false;
};

// The base of the two containers: releases its children iteratively, so a tree nested deeper
// than the stack can hold is still freed.
class JSONContainer : public JSONValue {
protected:
    JSONContainer() noexcept { isContainer_ = true; }
    // Queues `child` when it is a container held only here, else releases it at once (room has
    // been made).
    static void Dispose(SharingPtr<JSONValue>& child, std::vector<SharingPtr<JSONValue>>& pending);
    static void ReleaseChildren(std::vector<SharingPtr<JSONValue>>& pending) noexcept;
};

class JSONObject : public JSONContainer {
public:
    using Member = std::pair<CopiedUString<UTF8>, SharingPtr<JSONValue>>;
    // Sorted by the bytes of the key (TextLess), each key once. A sorted vector rather than a
    // tree: one allocation per object instead of one per member.
    using Members = std::vector<Member>;

    JSONObject() = default;
    ~JSONObject() override;

    void Accept(JSONValueVisitor& visitor) const override;
    bool IsObject() const noexcept override { return true; }
    // The last pair with a key wins; the key keeps its place.
    void AddPair(CopiedUString<UTF8> key, SharingPtr<JSONValue> value) override;
    // A pair on its way into an object: the key's text (not owned) and the value.
    struct PendingPair {
        TextRange key;
        SharingPtr<JSONValue> value;
    };
    // Adds pairs in the order of the source text, as AddPair one by one would, but sorted at once
    // (n log n however the keys come); the values are moved out. For the tree builder.
    void AddPairs(std::span<PendingPair> pairs);

    // The member's value, or null when there is no such key (exact byte equality).
    const SharingPtr<JSONValue>* Find(TextRange key) const;
    const Members& GetMembers() const noexcept { return members_; }

protected:
    void MoveChildrenInto(std::vector<SharingPtr<JSONValue>>& pending) override;

private:
    Members members_;
};

class JSONArray : public JSONContainer {
public:
    JSONArray() = default;
    ~JSONArray() override;

    void Accept(JSONValueVisitor& visitor) const override;
    void AddValue(SharingPtr<JSONValue> value) override { values_.push_back(std::move(value)); }

    const std::vector<SharingPtr<JSONValue>>& GetValues() const noexcept { return values_; }

protected:
    void MoveChildrenInto(std::vector<SharingPtr<JSONValue>>& pending) override;

private:
    std::vector<SharingPtr<JSONValue>> values_;
};

class JSONString : public JSONValue {
public:
    JSONString() noexcept = default;
    explicit JSONString(TextRange text) : text_(text) {}
    explicit JSONString(AutoUString<UTF8>&& text) noexcept : text_(std::move(text)) {}

    void Accept(JSONValueVisitor& visitor) const override;
    TextRange Text() const noexcept { return text_.Text(); }

private:
    // The tree builder writes a string's text straight into it, piece by piece.
    friend class JSONValueMaker;

    AutoUString<UTF8> text_;
};

// A value held by itself: a number or a truth value.
template <typename T>
class JSONScalar : public JSONValue {
public:
    explicit JSONScalar(T value) noexcept : value_(value) {}
    T Value() const noexcept { return value_; }

private:
    T value_;
};

class JSONInteger : public JSONScalar<std::int64_t> {
public:
    using JSONScalar::JSONScalar;
    void Accept(JSONValueVisitor& visitor) const override;
};

class JSONFloat : public JSONScalar<double> {
public:
    using JSONScalar::JSONScalar;
    void Accept(JSONValueVisitor& visitor) const override;
};

class JSONBool : public JSONScalar<bool> {
public:
    using JSONScalar::JSONScalar;
    void Accept(JSONValueVisitor& visitor) const override;
};

class JSONNull : public JSONValue {
public:
    void Accept(JSONValueVisitor& visitor) const override;
    bool IsNull() const noexcept override { return true; }
};

class JSONValueVisitor {
public:
    virtual ~JSONValueVisitor() = default;
    virtual void Object(const JSONObject& value) = 0;
    virtual void Array(const JSONArray& value) = 0;
    virtual void Null(const JSONNull& value) = 0;
    virtual void Bool(const JSONBool& value) = 0;
    virtual void Float(const JSONFloat& value) = 0;
    virtual void Integer(const JSONInteger& value) = 0;
    virtual void String(const JSONString& value) = 0;
};

// The value as an object; any other value (or none) throws JSONTypeMismatch.
const JSONObject& AsJSONObject(const SharingPtr<JSONValue>& value);
// Copies a string value's text into `text`; any other value (or none) throws JSONTypeMismatch
// and leaves `text` as it was. Numbers are not turned into text.
void GetJSONString(const SharingPtr<JSONValue>& value, AutoUString<UTF8>& text);
