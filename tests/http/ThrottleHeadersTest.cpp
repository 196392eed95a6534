#include "http/ThrottleHeaders.h"

#include "foundation/streams/StringReceiver.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Records each header as "name: value".
class RecordingRequest : public HTTPRequestReceiver {
public:
    DataReceiver& Header(TextRange name) override {
        name_ = std::string(name.View());
        return value_;
    }
    void AddHeader() override { headers.push_back(name_ + ": " + text_); }
    std::vector<std::string> headers;

private:
    std::string name_;
    std::string text_;
    StringReceiver value_{text_};
};

TEST(ThrottleHeadersTest, HeadersFollowTheThrottleInTheirOrder) {
    struct Case {
        const char* name;
        DownloadThrottle throttle;
        std::vector<std::string> headers;
    } cases[] = {
        {"none", {}, {}},
        {"a group without a rate", {0, "group", {}}, {}},
        {"a rate without a group", {-5, "", {}}, {"x-zel-download-bytespersecond: -5"}},
        {"a rate and a group",
         {1000, "g1", {}},
         {"x-zel-download-bytespersecond: 1000", "x-zel-download-throttlegroup: g1"}},
        {"dynamic, all zero",
         {0, "", {true, 0, 0, 0}},
         {"x-zel-dynamic-enabled: 1", "x-zel-dynamic-maxbytespersecond: 0",
          "x-zel-dynamic-minbytespersecond: 0", "x-zel-dynamic-percentage: 0"}},
        {"both",
         {7, "", {true, 9000000000, 2, 50}},
         {"x-zel-download-bytespersecond: 7", "x-zel-dynamic-enabled: 1",
          "x-zel-dynamic-maxbytespersecond: 9000000000", "x-zel-dynamic-minbytespersecond: 2",
          "x-zel-dynamic-percentage: 50"}},
    };
    for (const auto& c : cases) {
        RecordingRequest request;
        AddThrottleHeaders(request, c.throttle);
        EXPECT_EQ(request.headers, c.headers) << c.name;
    }
}

} // namespace
