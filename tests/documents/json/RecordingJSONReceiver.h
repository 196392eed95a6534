// A JSON receiver that records every event as text, and helpers that feed a parser in pieces.
#pragma once

#include "documents/json/JSONParser.h"
#include "documents/json/JSONReceiver.h"
#include "support/JoinedPieces.h"

#include <cstdio>
#include <string>
#include <vector>

using JSONEvents = std::vector<std::string>;

// "start", "end", "{", "}", "[", "]", "key(", ")key", "string(", ")string", "C:<text>",
// "I:<value>", "F:<value to 17 digits>", "true", "false", "null".
class RecordingJSONReceiver : public JSONReceiver {
public:
    void Start() override { events.push_back("start"); }
    void End() override { events.push_back("end"); }
    void BeginObject() override { events.push_back("{"); }
    void EndObject() override { events.push_back("}"); }
    void BeginArray() override { events.push_back("["); }
    void EndArray() override { events.push_back("]"); }
    void BeginKey() override { events.push_back("key("); }
    void EndKey() override { events.push_back(")key"); }
    void BeginString() override { events.push_back("string("); }
    void EndString() override { events.push_back(")string"); }
    void Characters(TextRange text) override { events.push_back("C:" + std::string(text.View())); }
    void Integer(std::int64_t value) override { events.push_back("I:" + std::to_string(value)); }
    void Float(double value) override {
        char text[40];
        std::snprintf(text, sizeof text, "F:%.17g", value);
        events.push_back(text);
    }
    void Bool(bool value) override { events.push_back(value ? "true" : "false"); }
    void Null() override { events.push_back("null"); }

    JSONEvents events;
};

// The events without the piece boundaries inside texts: adjacent Characters joined.
inline JSONEvents JoinCharacters(const JSONEvents& events) {
    return testing_support::JoinPieces(events, {"C:"});
}

// Parses the pieces in order; the events up to the failure, then "error:<type>" if one is thrown.
inline JSONEvents ParseInPieces(const std::vector<std::string>& pieces) {
    RecordingJSONReceiver receiver;
    JSONParser parser(receiver);
    try {
        parser.Start();
        for (const std::string& piece : pieces)
            parser.Receive(piece);
        parser.End();
    } catch (const DebuggableException& error) {
        receiver.events.push_back("error:" + std::string(error.MessageText().View()));
    }
    return JoinCharacters(receiver.events);
}

inline std::vector<std::string> BytePieces(const std::string& text) {
    std::vector<std::string> pieces;
    for (char byte : text)
        pieces.emplace_back(1, byte);
    return pieces;
}
