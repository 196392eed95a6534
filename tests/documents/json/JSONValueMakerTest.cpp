#include "documents/json/JSONValueMaker.h"

#include "documents/json/JSONErrors.h"
#include "documents/json/ParseJSON.h"
#include "foundation/streams/ConstDataReader.h"
#include "foundation/streams/DataStreamErrors.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// The value as compact text, for comparing trees: objects in member order.
class Describer : public JSONValueVisitor {
public:
    void Object(const JSONObject& value) override {
        text += "{";
        for (const auto& [key, member] : value.GetMembers()) {
            text += std::string(key.View()) + ":";
            member->Accept(*this);
            text += ",";
        }
        text += "}";
    }
    void Array(const JSONArray& value) override {
        text += "[";
        for (const auto& element : value.GetValues()) {
            element->Accept(*this);
            text += ",";
        }
        text += "]";
    }
    void Null(const JSONNull&) override { text += "null"; }
    void Bool(const JSONBool& value) override { text += value.Value() ? "true" : "false"; }
    void Float(const JSONFloat& value) override { text += "F" + std::to_string(value.Value()); }
    void Integer(const JSONInteger& value) override { text += std::to_string(value.Value()); }
    void String(const JSONString& value) override {
        text += "'" + std::string(value.Text().View()) + "'";
    }
    std::string text;
};

std::string Describe(const SharingPtr<JSONValue>& value) {
    Describer describer;
    value->Accept(describer);
    return describer.text;
}

struct TreeCase {
    std::string text;
    std::string tree;
};

const TreeCase trees[] = {
    {"[1, 2.5, -0, true, null]", "[1,F2.500000,0,true,null,]"},
    {"{\"b\": 1, \"a\": 2, \"b\": 3}", "{a:2,b:3,}"},
    {"{\"b\":{},\"B\":[],\"a\":[[]]}", "{B:[],a:[[],],b:{},}"},
    {"\"just a string \\u00e9\"", "'just a string \xC3\xA9'"},
    {"-12", "-12"},
    {"false", "false"},
    {"{\"files\":[{\"name\":\"a\",\"size\":1},{\"name\":\"b\",\"size\":2}]}",
     "{files:[{name:'a',size:1,},{name:'b',size:2,},],}"},
    {"[\"" + std::string(300, 'x') + "\",\"y\"]", "['" + std::string(300, 'x') + "','y',]"},
};

TEST(ParseJSON, BuildsTheTree) {
    for (const auto& c : trees)
        EXPECT_EQ(Describe(ParseJSONText(c.text)), c.tree) << c.text;
}

TEST(ParseJSON, ReadsTheWholeReaderInChunks) {
    std::string text = "[";
    for (int i = 0; i < 2000; ++i)
        text += std::to_string(i) + ",";
    text += "\"end\"]";
    ConstDataReader reader(text);
    SharingPtr<JSONValue> value = ParseJSON(reader);
    const auto& values = dynamic_cast<const JSONArray&>(*value).GetValues();
    ASSERT_EQ(values.size(), 2001u);
    EXPECT_EQ(dynamic_cast<const JSONInteger&>(*values[1999]).Value(), 1999);
}

TEST(ParseJSON, PassesOnTheParsersFailures) {
    EXPECT_THROW(ParseJSONText(""), InvalidJSON);
    EXPECT_THROW(ParseJSONText("{\"a\":[1,2}"), InvalidJSON);
    EXPECT_THROW(ParseJSONText("[1." + std::string(200, '1') + "]"), DataOverflow);
}

TEST(ParseJSON, ReleasesDeepTreesAndHalfBuiltOnes) {
    constexpr std::size_t depth = 100000;
    EXPECT_THROW(ParseJSONText(std::string(depth, '[')), InvalidJSON);
    std::string objects;
    for (std::size_t i = 0; i < depth; ++i)
        objects += "{\"a\":";
    EXPECT_THROW(ParseJSONText(objects + "1"), InvalidJSON);
    SharingPtr<JSONValue> built = ParseJSONText(objects + "1" + std::string(depth, '}'));
    EXPECT_TRUE(built->IsObject());
    SharingPtr<JSONValue> arrays = ParseJSONText(std::string(depth, '[') + std::string(depth, ']'));
    EXPECT_FALSE(arrays->IsObject());
}

TEST(JSONValueMaker, HasNoValueBeforeOne) {
    JSONValueMaker maker;
    EXPECT_THROW(maker.Value(), NoJSONValue);
    EXPECT_THROW(maker.EndArray(), NoJSONValue);
    EXPECT_THROW(maker.EndKey(), NoJSONValue) << "a key outside an object";
    maker.BeginObject();
    EXPECT_THROW(maker.Integer(1), NoJSONValue) << "a member without a key";
    maker.EndKey();
    EXPECT_THROW(maker.EndKey(), NoJSONValue) << "a key after a key";
    EXPECT_THROW(maker.EndObject(), NoJSONValue) << "a key without its value";
    EXPECT_THROW(maker.EndArray(), NoJSONValue) << "an object closed as an array";

    JSONValueMaker twoRoots;
    twoRoots.Null();
    EXPECT_THROW(twoRoots.Integer(2), NoJSONValue) << "a second value with nowhere to go";
    EXPECT_TRUE(twoRoots.Value()->IsNull());
}

TEST(JSONValueMaker, KeysWaitForTheirValuesAcrossNesting) {
    JSONValueMaker maker;
    maker.BeginObject();
    maker.BeginKey();
    maker.Characters(TextRange("ou"));
    maker.Characters(TextRange("ter"));
    maker.EndKey();
    maker.BeginObject();
    maker.BeginKey();
    maker.Characters(TextRange("inner"));
    maker.EndKey();
    maker.BeginString();
    maker.EndString();
    maker.EndObject();
    maker.EndObject();
    EXPECT_EQ(Describe(maker.Value()), "{outer:{inner:'',},}");
}

} // namespace
