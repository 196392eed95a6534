// A message receiver that records every call, with the value and body events, as text.
#pragma once

#include "documents/mime/MessageReceiver.h"
#include "support/JoinedPieces.h"

#include <string>
#include <vector>

using MessageEvents = std::vector<std::string>;

// Records line events into a shared list: "bs@<offset>", "T:<text>", "L:<begin>-<end>",
// "be@<offset>".
class LineEventRecorder : public LineReceiver {
public:
    explicit LineEventRecorder(std::vector<std::string>& events) : events_(events) {}
    void Start(std::uint64_t offset) override { events_.push_back("bs@" + std::to_string(offset)); }
    void LineText(TextRange text) override { events_.push_back("T:" + std::string(text.View())); }
    void LineEnd(StreamOffsets lineEnd, TextRange) override {
        events_.push_back("L:" + std::to_string(lineEnd.begin) + "-" + std::to_string(lineEnd.end));
    }
    void End(std::uint64_t offset) override { events_.push_back("be@" + std::to_string(offset)); }

private:
    std::vector<std::string>& events_;
};

// "start@<offset>", "header@<offset>:<name>", "v(", "v:<bytes>", "v)", "fieldend@<offset>",
// "body@<offset>", "bs@<offset>", "T:<text>", "L:<begin>-<end>", "be@<offset>", "end@<offset>".
class RecordingMessageReceiver : public MessageReceiver {
public:
    void Start(std::uint64_t offset) override { Record("start@", offset); }
    DataReceiver& Header(std::uint64_t offset, TextRange name) override {
        Record("header@", offset, ":" + std::string(name.View()));
        return value_;
    }
    void FieldEnd(std::uint64_t offset) override { Record("fieldend@", offset); }
    LineReceiver& Body(std::uint64_t offset) override {
        Record("body@", offset);
        return body_;
    }
    void End(std::uint64_t offset) override { Record("end@", offset); }

    MessageEvents events;

private:
    void Record(const char* what, std::uint64_t offset, const std::string& more = {}) {
        events.push_back(what + std::to_string(offset) + more);
    }

    class ValueRecorder : public DataReceiver {
    public:
        explicit ValueRecorder(MessageEvents& events) : events_(events) {}
        void Start() override { events_.push_back("v("); }
        void Receive(TextRange bytes) override {
            events_.push_back("v:" + std::string(bytes.View()));
        }
        void End() override { events_.push_back("v)"); }

    private:
        MessageEvents& events_;
    };

    ValueRecorder value_{events};
    LineEventRecorder body_{events};
};

// The events without piece boundaries: adjacent value pieces and line texts joined.
inline MessageEvents JoinPieces(const MessageEvents& events) {
    return testing_support::JoinPieces(events, {"v:", "T:"});
}
