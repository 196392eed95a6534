// A line receiver that collects each part it is given (Start to End) as the bytes its lines and
// line ends make, and checks that the part's offsets frame exactly those bytes of the body.
#pragma once

#include "foundation/streams/LineReceiver.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

class PartCollector : public LineReceiver {
public:
    explicit PartCollector(std::string body) : body_(std::move(body)) {}

    void Start(std::uint64_t offset) override {
        EXPECT_FALSE(open_);
        open_ = true;
        start_ = offset;
        part_.clear();
    }
    void LineText(TextRange text) override {
        EXPECT_TRUE(open_);
        part_ += text.View();
    }
    void LineEnd(StreamOffsets lineEnd, TextRange bytes) override {
        EXPECT_TRUE(open_);
        EXPECT_EQ(bytes.Length(), lineEnd.end - lineEnd.begin);
        EXPECT_EQ(lineEnd.begin, start_ + part_.size());
        part_ += bytes.View();
    }
    void End(std::uint64_t offset) override {
        EXPECT_TRUE(open_);
        open_ = false;
        EXPECT_LE(start_, offset);
        EXPECT_LE(offset, body_.size());
        EXPECT_EQ(body_.substr(start_, offset - start_), part_) << "part at " << start_;
        parts.push_back(part_);
    }

    std::vector<std::string> parts;

private:
    std::string body_;
    std::string part_;
    std::uint64_t start_ = 0;
    bool open_ = false;
};
