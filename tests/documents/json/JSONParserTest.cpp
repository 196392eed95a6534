#include "documents/json/JSONParser.h"

#include "documents/json/JSONErrors.h"
#include "documents/json/RecordingJSONReceiver.h"
#include "foundation/streams/DataStreamErrors.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string invalid = "error:class InvalidJSON";
const std::string overflow = "error:class DataOverflow";

struct ParseCase {
    std::string text;
    JSONEvents events; // between "start" and "end", or up to the error
};

// Texts whose events must not depend on how the text is cut into pieces.
const ParseCase fixtures[] = {
    {"[1, 2.5, -0, true, null]", {"[", "I:1", "F:2.5", "I:0", "true", "null", "]", "end"}},
    {"\xEF\xBB\xBF[1, 2.5, -0, true, null]",
     {"[", "I:1", "F:2.5", "I:0", "true", "null", "]", "end"}},
    {"7", {"I:7", "end"}},
    {"\xEF\xBB\xBF"
     "7",
     {"I:7", "end"}},
    {"-1", {"I:-1", "end"}},
    {"0", {"I:0", "end"}},
    {"\"\"", {"string(", ")string", "end"}},
    {" \t\r\n[ ]\n ", {"[", "]", "end"}},
    {"{}", {"{", "}", "end"}},
    {"[[[]],{},[{}]]", {"[", "[", "[", "]", "]", "{", "}", "[", "{", "}", "]", "]", "end"}},
    {"{\"\":\"\"}", {"{", "key(", ")key", "string(", ")string", "}", "end"}},
    {"{ \"b\" : 1 ,\r\n \"a\":2, \"b\":3 }",
     {"{", "key(", "C:b", ")key", "I:1", "key(", "C:a", ")key", "I:2", "key(", "C:b", ")key", "I:3",
      "}", "end"}},
    {"{\"files\":[{\"name\":\"node-win-x64.exe\",\"size\":8,\"hashes\":{\"sha1\":\"ab01\"},"
     "\"url\":\"/f/1\"}]}",
     {"{",
      "key(",
      "C:files",
      ")key",
      "[",
      "{",
      "key(",
      "C:name",
      ")key",
      "string(",
      "C:node-win-x64.exe",
      ")string",
      "key(",
      "C:size",
      ")key",
      "I:8",
      "key(",
      "C:hashes",
      ")key",
      "{",
      "key(",
      "C:sha1",
      ")key",
      "string(",
      "C:ab01",
      ")string",
      "}",
      "key(",
      "C:url",
      ")key",
      "string(",
      "C:/f/1",
      ")string",
      "}",
      "]",
      "}",
      "end"}},
    {"\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", {"string(", "C:a\"b\\c/d\b\f\n\r\t", ")string", "end"}},
    {"\"\\u00e9\\u00E9\"", {"string(", "C:\xC3\xA9\xC3\xA9", ")string", "end"}},
    {"\"\\ud83d\\ude00\"", {"string(", "C:\xF0\x9F\x98\x80", ")string", "end"}},
    {"\"\\u0041\\u07ff\\uffff\"", {"string(", "C:A\xDF\xBF\xEF\xBF\xBF", ")string", "end"}},
    {std::string("\"\\u0000\"", 8), {"string(", std::string("C:\0", 3), ")string", "end"}},
    // Raw control bytes and bytes from 0x80 up are taken unchecked.
    {"\"a\x01\x1F\t\nb\xC3\xA9\xFF\"",
     {"string(", "C:a\x01\x1F\t\nb\xC3\xA9\xFF", ")string", "end"}},
    {"[true,false,null]", {"[", "true", "false", "null", "]", "end"}},
    {"[9223372036854775807,-9223372036854775808]",
     {"[", "I:9223372036854775807", "I:-9223372036854775808", "]", "end"}},
    {"[1.0e5,1.5E-2,1.25e+2,-0.5,0.0]",
     {"[", "F:100000", "F:0.014999999999999999", "F:125", "F:-0.5", "F:0", "]", "end"}},
    {"[0,10,-0.0e0]", {"[", "I:0", "I:10", "F:-0", "]", "end"}},
};

// Texts that are not JSON, with the events delivered before the failure.
const ParseCase rejected[] = {
    {"", {invalid}},
    {" \r\n\t", {invalid}},
    {"\xEF\xBB\xBF", {invalid}},
    {"1e5", {"I:1", invalid}},
    {"01", {"I:0", invalid}},
    {"1.", {invalid}},
    {"1.e5", {invalid}},
    {".5", {invalid}},
    {"+1", {invalid}},
    {"-", {invalid}},
    {"-a", {invalid}},
    {"1.5e", {invalid}},
    {"1.5e+", {invalid}},
    {"1.5ex", {invalid}},
    {"[1,]", {"[", "I:1", invalid}},
    {"{\"a\":1,}", {"{", "key(", "C:a", ")key", "I:1", "key(", invalid}},
    {"[1 2]", {"[", "I:1", invalid}},
    {"{\"a\" 1}", {"{", "key(", "C:a", ")key", invalid}},
    {"{1:1}", {"{", "key(", invalid}},
    {"{\"a\":}", {"{", "key(", "C:a", ")key", invalid}},
    {"tru", {invalid}},
    {"trux", {invalid}},
    {"nul", {invalid}},
    {"falsy", {invalid}},
    {"True", {invalid}},
    {"{}x", {"{", "}", invalid}},
    {"[] []", {"[", "]", invalid}},
    {"[", {"[", invalid}},
    {"[1", {"[", invalid}},
    {"{\"a\"", {"{", "key(", "C:a", ")key", invalid}},
    {"\"abc", {"string(", "C:abc", invalid}},
    {"]", {invalid}},
    {"\"\\x\"", {"string(", invalid}},
    {"\"\\u12g4\"", {"string(", invalid}},
    {"\"\\ud800\"", {"string(", invalid}},
    {"\"\\ud800x\"", {"string(", invalid}},
    {"\"\\ud800\\n\"", {"string(", invalid}},
    {"\"\\udc00\"", {"string(", invalid}},
    {"\"\\ud800\\u0041\"", {"string(", invalid}},
    {"\"\\ud800\\ud800\"", {"string(", invalid}},
    {"9223372036854775808", {invalid}},
    {"-9223372036854775809", {invalid}},
    {"\x01", {invalid}},
    {"\xEF\xBB", {invalid}},
};

std::string Describe(const std::string& text) {
    return testing::PrintToString(text);
}

JSONEvents Expected(const ParseCase& c) {
    JSONEvents events{"start"};
    events.insert(events.end(), c.events.begin(), c.events.end());
    return events;
}

// The whole text, every two-way split and byte by byte give the same events.
void ExpectTheSameEventsWhateverThePieces(const ParseCase& c) {
    const JSONEvents expected = Expected(c);
    EXPECT_EQ(ParseInPieces({c.text}), expected) << Describe(c.text);
    EXPECT_EQ(ParseInPieces(BytePieces(c.text)), expected) << Describe(c.text);
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
        EXPECT_EQ(ParseInPieces({c.text.substr(0, cut), c.text.substr(cut)}), expected)
            << Describe(c.text) << " cut at " << cut;
    }
}

TEST(JSONParser, FixturesGiveTheirEventsWhateverThePieces) {
    for (const auto& fixture : fixtures)
        ExpectTheSameEventsWhateverThePieces(fixture);
}

TEST(JSONParser, RejectedTextsFailWhateverThePieces) {
    for (const auto& c : rejected)
        ExpectTheSameEventsWhateverThePieces(c);
}

TEST(JSONParser, FailsAtTheByteWhereTheTextStopsBeingJSON) {
    RecordingJSONReceiver receiver;
    JSONParser parser(receiver);
    parser.Start();
    parser.Receive(TextRange("[1,"));
    EXPECT_THROW(parser.Receive(TextRange("  ]")), InvalidJSON);
    EXPECT_EQ(receiver.events, (JSONEvents{"start", "[", "I:1"}));
}

TEST(JSONParser, NumberTextsUpTo128Bytes) {
    const std::string fraction128 = "1." + std::string(126, '5');
    const std::string negative128 = "-0." + std::string(125, '0');
    const std::string exponent128 = "0.0e" + std::string(124, '7');
    for (const std::string& text : {fraction128, negative128, exponent128}) {
        ASSERT_EQ(text.size(), JSONParser::NumberCapacity);
        const JSONEvents events = ParseInPieces({text});
        EXPECT_EQ(events.back(), "end") << text;
        EXPECT_EQ(ParseInPieces({text + "1"}).back(), overflow) << text;
        EXPECT_EQ(ParseInPieces({"[" + text + "9]"}).back(), overflow) << text;
    }
    // 127 digits do not fit 64 bits.
    EXPECT_EQ(ParseInPieces({"-" + std::string(127, '1')}), (JSONEvents{"start", invalid}));
}

TEST(JSONParser, StartBeginsANewText) {
    RecordingJSONReceiver receiver;
    JSONParser parser(receiver);
    parser.Start();
    parser.Receive(TextRange("[{\"a\":\"unfinished"));
    parser.Start();
    parser.Receive(TextRange("\xEF\xBB\xBF 5"));
    parser.End();
    EXPECT_EQ(JoinCharacters(receiver.events),
              (JSONEvents{"start", "[", "{", "key(", "C:a", ")key", "string(", "C:unfinished",
                          "start", "I:5", "end"}));
}

TEST(JSONParser, DeepNestingNeedsOneStateALevel) {
    constexpr std::size_t depth = 100000;
    const std::string open(depth, '[');
    JSONEvents events = ParseInPieces({open});
    EXPECT_EQ(events.size(), depth + 2);
    EXPECT_EQ(events.back(), invalid);

    std::string nested;
    for (std::size_t i = 0; i < depth; ++i)
        nested += "{\"a\":[";
    nested += "1" + std::string(depth, ']');
    nested.insert(nested.size() - depth, std::string(depth, '}'));
    // Closing in the wrong order fails at the first wrong bracket.
    EXPECT_EQ(ParseInPieces({nested}).back(), invalid);

    std::string balanced;
    for (std::size_t i = 0; i < depth; ++i)
        balanced += "{\"a\":[";
    balanced += "1";
    for (std::size_t i = 0; i < depth; ++i)
        balanced += "]}";
    events = ParseInPieces({balanced});
    EXPECT_EQ(events.size(), 1 + depth * 7 + 1 + 1);
    EXPECT_EQ(events.back(), "end");
}

} // namespace
