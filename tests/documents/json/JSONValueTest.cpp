#include "documents/json/JSONValue.h"

#include "documents/json/JSONErrors.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

SharingPtr<JSONValue> Text(const char* text) {
    return MakeSharing<JSONString>(TextRange(text));
}

SharingPtr<JSONValue> Number(std::int64_t value) {
    return MakeSharing<JSONInteger>(value);
}

std::vector<std::string> Keys(const JSONObject& object) {
    std::vector<std::string> keys;
    for (const auto& member : object.GetMembers())
        keys.emplace_back(member.first.View());
    return keys;
}

std::int64_t IntegerAt(const JSONObject& object, const char* key) {
    const SharingPtr<JSONValue>* value = object.Find(TextRange(key));
    return value ? dynamic_cast<const JSONInteger&>(**value).Value() : -1;
}

// Names the class of each value it visits.
class NamingVisitor : public JSONValueVisitor {
public:
    void Object(const JSONObject&) override { name = "Object"; }
    void Array(const JSONArray&) override { name = "Array"; }
    void Null(const JSONNull&) override { name = "Null"; }
    void Bool(const JSONBool&) override { name = "Bool"; }
    void Float(const JSONFloat&) override { name = "Float"; }
    void Integer(const JSONInteger&) override { name = "Integer"; }
    void String(const JSONString&) override { name = "String"; }
    std::string name;
};

struct ValueCase {
    SharingPtr<JSONValue> value;
    std::string visited;
    bool isNull;
    bool isObject;
};

std::vector<ValueCase> AllKinds() {
    return {
        {MakeSharing<JSONObject>(), "Object", false, true},
        {MakeSharing<JSONArray>(), "Array", false, false},
        {MakeSharing<JSONNull>(), "Null", true, false},
        {MakeSharing<JSONBool>(false), "Bool", false, false},
        {MakeSharing<JSONFloat>(0.0), "Float", false, false},
        {Number(0), "Integer", false, false},
        {Text(""), "String", false, false},
    };
}

TEST(JSONValue, EachClassAnswersForItself) {
    for (const auto& c : AllKinds()) {
        NamingVisitor visitor;
        c.value->Accept(visitor);
        EXPECT_EQ(visitor.name, c.visited);
        EXPECT_EQ(c.value->IsNull(), c.isNull) << c.visited;
        EXPECT_EQ(c.value->IsObject(), c.isObject) << c.visited;
    }
}

TEST(JSONValue, OnlyArraysTakeValuesAndOnlyObjectsTakePairs) {
    for (const auto& c : AllKinds()) {
        SharingPtr<JSONValue> offered = Number(1);
        if (c.visited == "Array") {
            c.value->AddValue(offered);
            EXPECT_EQ(offered.UseCount(), 2);
        } else {
            try {
                c.value->AddValue(offered);
                ADD_FAILURE() << c.visited << " took a value";
            } catch (const DebuggableException& error) {
                EXPECT_NE(error.MessageText().View().find("CannotAddJSONValue"),
                          std::string_view::npos)
                    << error.MessageText().View();
            }
            EXPECT_EQ(offered.UseCount(), 1) << "the value offered is released";
        }
        if (c.visited == "Object") {
            c.value->AddPair(CopiedUString<UTF8>("k"), offered);
            EXPECT_EQ(offered.UseCount(), 2);
        } else {
            try {
                c.value->AddPair(CopiedUString<UTF8>("k"), Number(2));
                ADD_FAILURE() << c.visited << " took a pair";
            } catch (const DebuggableException& error) {
                EXPECT_NE(error.MessageText().View().find("CannotAddJSONPair"),
                          std::string_view::npos)
                    << error.MessageText().View();
            }
        }
    }
}

TEST(JSONObject, MembersAreOrderedByTheBytesOfTheirKeys) {
    JSONObject object;
    for (const char* key : {"b", "a", "B", "", "ab", "\xC3\xA9", "a\x01"})
        object.AddPair(CopiedUString<UTF8>(key), Number(1));
    EXPECT_EQ(Keys(object), (std::vector<std::string>{"", "B", "a", std::string("a\x01"), "ab", "b",
                                                      "\xC3\xA9"}));
}

TEST(JSONObject, TheLastPairWithAKeyWins) {
    JSONObject object;
    SharingPtr<JSONValue> first = Number(1);
    object.AddPair(CopiedUString<UTF8>("id"), first);
    object.AddPair(CopiedUString<UTF8>("name"), Text("x"));
    object.AddPair(CopiedUString<UTF8>("id"), Number(2));
    EXPECT_EQ(Keys(object), (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(IntegerAt(object, "id"), 2);
    EXPECT_EQ(first.UseCount(), 1) << "the replaced value is released";
}

using Source = std::vector<std::pair<std::string, int>>;

void AddOneByOne(JSONObject& object, const Source& source) {
    for (const auto& [key, value] : source)
        object.AddPair(CopiedUString<UTF8>(TextRange(key)), Number(value));
}

void AddAtOnce(JSONObject& object, const Source& source) {
    std::vector<JSONObject::PendingPair> pairs;
    for (const auto& [key, value] : source)
        pairs.push_back({TextRange(key), Number(value)});
    object.AddPairs(pairs);
}

std::string Contents(const JSONObject& object) {
    std::string text;
    for (const auto& [key, value] : object.GetMembers())
        text += std::string(key.View()) + "=" +
                std::to_string(dynamic_cast<const JSONInteger&>(*value).Value()) + " ";
    return text;
}

TEST(JSONObject, AddPairsGivesWhatAddPairOneByOneGives) {
    const std::vector<Source> sources = {
        {},
        {{"only", 1}},
        {{"b", 1}, {"a", 2}, {"b", 3}},
        {{"id", 1}, {"id", 2}, {"id", 3}},
        {{"z", 1}, {"y", 2}, {"x", 3}, {"", 4}, {"y", 5}, {"Y", 6}, {"x", 7}},
    };
    const Source before = {{"y", 100}, {"q", 101}};
    for (const auto& source : sources) {
        JSONObject oneByOne;
        AddOneByOne(oneByOne, source);
        JSONObject atOnce;
        AddAtOnce(atOnce, source);
        EXPECT_EQ(Contents(atOnce), Contents(oneByOne));
        // Onto members already there, the new pairs win too.
        JSONObject added;
        AddOneByOne(added, before);
        AddAtOnce(added, source);
        JSONObject expected;
        AddOneByOne(expected, before);
        AddOneByOne(expected, source);
        EXPECT_EQ(Contents(added), Contents(expected));
    }
    JSONObject object;
    AddAtOnce(object, {{"b", 1}, {"a", 2}, {"b", 3}});
    EXPECT_EQ(Contents(object), "a=2 b=3 ");
}

TEST(JSONObject, AddPairsSortsManyKeysInAnyOrder) {
    // Keys in descending order: one sort, not an insertion per key.
    Source source;
    for (int i = 99999; i >= 0; --i)
        source.emplace_back(std::to_string(i), i);
    source.emplace_back("5", -5);
    JSONObject object;
    AddAtOnce(object, source);
    ASSERT_EQ(object.GetMembers().size(), 100000u);
    EXPECT_EQ(IntegerAt(object, "5"), -5);
    EXPECT_EQ(IntegerAt(object, "99999"), 99999);
    EXPECT_TRUE(std::is_sorted(
        object.GetMembers().begin(), object.GetMembers().end(),
        [](const auto& a, const auto& b) { return TextLess(a.first.Text(), b.first.Text()); }));
}

TEST(JSONObject, FindNeedsTheExactBytes) {
    JSONObject object;
    object.AddPair(CopiedUString<UTF8>("id"), Number(7));
    object.AddPair(CopiedUString<UTF8>(""), Number(8));
    EXPECT_EQ(IntegerAt(object, "id"), 7);
    EXPECT_EQ(IntegerAt(object, ""), 8);
    for (const char* missing : {"ID", "i", "id ", "idx"})
        EXPECT_EQ(object.Find(TextRange(missing)), nullptr) << missing;
    EXPECT_EQ(JSONObject().Find(TextRange("")), nullptr);
}

TEST(JSONArray, KeepsItsValuesInOrder) {
    JSONArray array;
    for (std::int64_t i = 0; i < 5; ++i)
        array.AddValue(Number(4 - i));
    std::vector<std::int64_t> values;
    for (const auto& value : array.GetValues())
        values.push_back(dynamic_cast<const JSONInteger&>(*value).Value());
    EXPECT_EQ(values, (std::vector<std::int64_t>{4, 3, 2, 1, 0}));
}

TEST(JSONAccessors, AsJSONObjectTakesOnlyObjects) {
    auto object = MakeSharing<JSONObject>();
    SharingPtr<JSONValue> value = object;
    EXPECT_EQ(&AsJSONObject(value), object.get());
    for (const auto& c : AllKinds()) {
        if (c.visited != "Object") {
            EXPECT_THROW(AsJSONObject(c.value), JSONTypeMismatch) << c.visited;
        }
    }
    EXPECT_THROW(AsJSONObject(SharingPtr<JSONValue>()), JSONTypeMismatch);
}

TEST(JSONAccessors, GetJSONStringTakesOnlyStrings) {
    AutoUString<UTF8> text("before");
    GetJSONString(Text("caf\xC3\xA9"), text);
    EXPECT_EQ(text.View(), "caf\xC3\xA9");
    for (const auto& c : AllKinds()) {
        if (c.visited == "String")
            continue;
        AutoUString<UTF8> untouched("kept");
        EXPECT_THROW(GetJSONString(c.value, untouched), JSONTypeMismatch) << c.visited;
        EXPECT_EQ(untouched.View(), "kept");
    }
    AutoUString<UTF8> untouched("kept");
    EXPECT_THROW(GetJSONString(SharingPtr<JSONValue>(), untouched), JSONTypeMismatch);
}

// A chain far deeper than the stack could unwind by recursion.
SharingPtr<JSONValue> DeepChain(std::size_t depth, SharingPtr<JSONValue> leaf) {
    SharingPtr<JSONValue> value = std::move(leaf);
    for (std::size_t i = 0; i < depth; ++i) {
        SharingPtr<JSONValue> container;
        if (i % 2 == 0) {
            container = MakeSharing<JSONArray>();
            container->AddValue(Number(static_cast<std::int64_t>(i)));
            container->AddValue(std::move(value));
        } else {
            container = MakeSharing<JSONObject>();
            container->AddPair(CopiedUString<UTF8>("a"), std::move(value));
            container->AddPair(CopiedUString<UTF8>("b"), Text("x"));
        }
        value = std::move(container);
    }
    return value;
}

TEST(JSONValue, ReleasingADeepTreeDoesNotRecurse) {
    SharingPtr<JSONValue> leaf = Number(42);
    SharingPtr<JSONValue> root = DeepChain(300000, leaf);
    EXPECT_EQ(leaf.UseCount(), 2);
    root.Reset();
    EXPECT_EQ(leaf.UseCount(), 1);
}

TEST(JSONValue, ASharedSubtreeOutlivesTheTreeThatReleasesIt) {
    SharingPtr<JSONValue> shared = DeepChain(10, Number(1));
    SharingPtr<JSONValue> root = MakeSharing<JSONArray>();
    root->AddValue(shared);
    root->AddValue(DeepChain(10, shared));
    root.Reset();
    ASSERT_EQ(shared.UseCount(), 1);
    // The subtree is whole: ten levels down to its leaf.
    const JSONValue* value = shared.get();
    for (int level = 9; level >= 0; --level) {
        if (level % 2 == 0)
            value = dynamic_cast<const JSONArray&>(*value).GetValues().at(1).get();
        else
            value = dynamic_cast<const JSONObject&>(*value).Find(TextRange("a"))->get();
    }
    EXPECT_EQ(dynamic_cast<const JSONInteger&>(*value).Value(), 1);
}

} // namespace
