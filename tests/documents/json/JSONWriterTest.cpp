#include "documents/json/JSONWriter.h"

#include "documents/json/JSONValue.h"
#include "documents/json/ParseJSON.h"
#include "support/ProgramRun.h"
#include "support/TemporaryDirectory.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// Collects the text and how the stream was framed.
class TextCollector : public UTextReceiver<UTF8> {
public:
    void Start() override { framing += "S"; }
    void Receive(TextRange text) override { written += text.View(); }
    void End() override { framing += "E"; }
    std::string written;
    std::string framing;
};

std::string Escaped(const std::string& text) {
    TextCollector collector;
    JSONEscaper escaper(collector);
    escaper.Start();
    escaper.Receive(text);
    escaper.End();
    EXPECT_EQ(collector.framing, "SE");
    return collector.written;
}

TEST(JSONWriter, WritesCompactObjects) {
    TextCollector out;
    JSONWriter writer(out);
    writer.Begin();
    writer.BeginObject();
    writer.Key("a");
    writer.Integer(1);
    writer.Key("b");
    writer.String("x");
    writer.EndObject();
    writer.End();
    EXPECT_EQ(out.written, R"({"a":1,"b":"x"})");
    EXPECT_EQ(out.framing, "SE");
}

TEST(JSONWriter, CommasFollowNesting) {
    TextCollector out;
    JSONWriter writer(out);
    writer.Begin();
    writer.BeginObject();
    writer.Key("o");
    writer.BeginObject();
    writer.Key("i");
    writer.Integer(1);
    writer.Key("j");
    writer.BeginObject();
    writer.EndObject();
    writer.EndObject();
    writer.Key("n");
    writer.Open("[");
    writer.String("");
    writer.Integer(-2);
    writer.Open("[");
    writer.Close("]");
    writer.Close("]");
    writer.EndObject();
    writer.End();
    EXPECT_EQ(out.written, R"({"o":{"i":1,"j":{}},"n":["",-2,[]]})");
}

TEST(JSONWriter, WritesTheIntegerLimitsInFull) {
    TextCollector out;
    JSONWriter writer(out);
    writer.Open("[");
    writer.Integer(std::numeric_limits<std::int64_t>::min());
    writer.Integer(std::numeric_limits<std::int64_t>::max());
    writer.Integer(0);
    writer.Close("]");
    EXPECT_EQ(out.written, "[-9223372036854775808,9223372036854775807,0]");
}

TEST(JSONWriter, WriteJSONStringWritesTheValuesText) {
    TextCollector out;
    JSONWriter writer(out);
    WriteJSONString(writer, JSONString(TextRange("a\"b")));
    EXPECT_EQ(out.written, R"("a\"b")");
}

struct EscapeCase {
    std::string text;
    std::string escaped;
};

const EscapeCase escapes[] = {
    {"a/b", "a\\u002fb"},
    {"'", "\\u0027"},
    {"\x1F", "\\u001f"},
    {"\x7F", "\\u007f"},
    {"\t", "\\t"},
    {"\b\f\n\r", "\\b\\f\\n\\r"},
    {"\"\\", "\\\"\\\\"},
    {std::string("\0\x01\x0B\x0E", 4), "\\u0000\\u0001\\u000b\\u000e"},
    {"caf\xC3\xA9", "caf\xC3\xA9"},
    {"\x80\xFF\xFE", "\x80\xFF\xFE"},
    {"plain text, no escapes: [{}]:;", "plain text, no escapes: [{}]:;"},
    {"", ""},
};

TEST(JSONEscaper, EscapesExactlyItsSet) {
    for (const auto& c : escapes)
        EXPECT_EQ(Escaped(c.text), c.escaped) << testing::PrintToString(c.text);
    for (int byte = 0; byte < 256; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        const bool escaped = byte < 0x20 || byte == '"' || byte == '\'' || byte == '/' ||
                             byte == '\\' || byte == 0x7F;
        EXPECT_EQ(Escaped(text) != text, escaped) << byte;
    }
}

// Byte strings that must come back from the parser exactly as they were written.
std::vector<std::string> RoundTripStrings() {
    std::vector<std::string> strings = {
        "",
        "plain",
        "caf\xC3\xA9",
        "\xF0\x9F\x98\x80 emoji",
        "quote \" and backslash \\",
        "a/b's",
        std::string("nul\0inside", 10),
        "\x7F\x80\xFF",
        std::string(5000, 'z'),
    };
    std::string allBytes;
    for (int byte = 0; byte < 256; ++byte) {
        strings.emplace_back(1, static_cast<char>(byte));
        allBytes += static_cast<char>(byte);
    }
    strings.push_back(allBytes);
    return strings;
}

const std::int64_t roundTripIntegers[] = {std::numeric_limits<std::int64_t>::min(),
                                          std::numeric_limits<std::int64_t>::min() + 1,
                                          -1,
                                          0,
                                          1,
                                          std::numeric_limits<std::int64_t>::max()};

std::string WriteDocument(const std::vector<std::string>& strings) {
    TextCollector out;
    JSONWriter writer(out);
    writer.Begin();
    writer.BeginObject();
    writer.Key("strings");
    writer.Open("[");
    for (const std::string& text : strings)
        writer.String(text);
    writer.Close("]");
    writer.Key("integers");
    writer.Open("[");
    for (std::int64_t value : roundTripIntegers)
        writer.Integer(value);
    writer.Close("]");
    for (std::size_t i = 0; i < strings.size(); ++i) {
        writer.Key(strings[i]);
        writer.Integer(static_cast<std::int64_t>(i));
    }
    writer.EndObject();
    writer.End();
    return out.written;
}

TEST(JSONWriter, WhatItWritesParsesBackEqual) {
    const std::vector<std::string> strings = RoundTripStrings();
    const std::string written = WriteDocument(strings);
    SharingPtr<JSONValue> value = ParseJSONText(written);
    const JSONObject& object = AsJSONObject(value);

    const auto& parsedStrings =
        dynamic_cast<const JSONArray&>(**object.Find("strings")).GetValues();
    ASSERT_EQ(parsedStrings.size(), strings.size());
    for (std::size_t i = 0; i < strings.size(); ++i) {
        AutoUString<UTF8> text;
        GetJSONString(parsedStrings[i], text);
        EXPECT_EQ(text.View(), strings[i]) << i;
        // Every string came back as a key too, with its position as the value.
        const SharingPtr<JSONValue>* member = object.Find(strings[i]);
        ASSERT_NE(member, nullptr) << i;
        EXPECT_EQ(dynamic_cast<const JSONInteger&>(**member).Value(), static_cast<std::int64_t>(i));
    }
    const auto& integers = dynamic_cast<const JSONArray&>(**object.Find("integers")).GetValues();
    ASSERT_EQ(integers.size(), std::size(roundTripIntegers));
    for (std::size_t i = 0; i < integers.size(); ++i)
        EXPECT_EQ(dynamic_cast<const JSONInteger&>(*integers[i]).Value(), roundTripIntegers[i]);
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    return hex;
}

// Node reads the text as UTF-8, so only well-formed strings can come back byte for byte.
bool IsASCIIOrKnownUTF8(const std::string& text) {
    for (unsigned char byte : text) {
        if (byte >= 0x80)
            return text == "caf\xC3\xA9" || text == "\xF0\x9F\x98\x80 emoji";
    }
    return true;
}

TEST(JSONWriter, NodesJSONParseAcceptsWhatItWrites) {
    std::vector<std::string> strings;
    for (const std::string& text : RoundTripStrings()) {
        if (IsASCIIOrKnownUTF8(text))
            strings.push_back(text);
    }
    testing_support::TemporaryDirectory directory;
    const std::string path = directory / "written.json";
    std::ofstream(path, std::ios::binary) << WriteDocument(strings);

    // Prints each string as hex, the integers as their source digits are read by BigInt, and
    // each key's value.
    const char* script = R"(
const text = require('fs').readFileSync(process.argv[1], 'utf8');
const value = JSON.parse(text);
const lines = value.strings.map(s => Buffer.from(s, 'utf8').toString('hex'));
const digits = text.match(/"integers":\[([^\]]*)\]/)[1].split(',');
lines.push(digits.map(d => BigInt(d).toString()).join(','));
lines.push(value.integers.every(n => typeof n === 'number') ? 'numbers' : 'not numbers');
lines.push(value.strings.every((s, i) => value[s] === i) ? 'keys' : 'keys differ');
console.log(lines.join('\n'));
)";
    const auto run = testing_support::RunProgram(ZEL_NODE_PATH, {"-e", script, path});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::string expected;
    for (const std::string& text : strings)
        expected += Hex(text) + "\n";
    expected += "-9223372036854775808,-9223372036854775807,-1,0,1,9223372036854775807\n";
    expected += "numbers\nkeys\n";
    EXPECT_EQ(run.output, expected);
}

} // namespace
