// Receivers that record what a stage hands them, for the stream tests.
#pragma once

#include "foundation/streams/DataReceiver.h"
#include "foundation/streams/LineReceiver.h"

#include <cstddef>
#include <string>
#include <vector>

// Records every call as text: "S", "R:<bytes>", "E".
class RecordingDataReceiver : public DataReceiver {
public:
    explicit RecordingDataReceiver(std::vector<std::string>* sharedLog = nullptr,
                                   std::string name = {})
        : log_(sharedLog ? sharedLog : &ownLog), name_(std::move(name)) {}

    void Start() override { log_->push_back(name_ + "S"); }
    void Receive(TextRange bytes) override {
        log_->push_back(name_ + "R:" + std::string(bytes.View()));
        received += bytes.View();
        pieceSizes.push_back(bytes.Length());
    }
    void End() override { log_->push_back(name_ + "E"); }

    std::vector<std::string> ownLog;
    std::string received;
    std::vector<std::size_t> pieceSizes;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// Records line events as text: "S:<offset>", "T:<text>", "L:<begin>-<end>", "E:<total>"; the
// line-end bytes apart.
class RecordingLineReceiver : public LineReceiver {
public:
    void Start(std::uint64_t offset) override { events.push_back("S:" + std::to_string(offset)); }
    void LineText(TextRange text) override { events.push_back("T:" + std::string(text.View())); }
    void LineEnd(StreamOffsets lineEnd, TextRange bytes) override {
        events.push_back("L:" + std::to_string(lineEnd.begin) + "-" + std::to_string(lineEnd.end));
        lineEnds += bytes.View();
    }
    void End(std::uint64_t total) override { events.push_back("E:" + std::to_string(total)); }

    std::vector<std::string> events;
    // The bytes of every line end, one after the other.
    std::string lineEnds;
};
