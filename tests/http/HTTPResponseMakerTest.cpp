#include "http/HTTPResponseMaker.h"

#include "foundation/streams/StringReceiver.h"

#include <gtest/gtest.h>

namespace {

// The next receiver: sees every event the maker passes on.
class RecordingReceiver : public HTTPResponseReceiver {
public:
    void Status(std::uint32_t code, TextRange reason) override {
        events += "status " + std::to_string(code) + " " + std::string(reason.View()) + ";";
    }
    DataReceiver& Header(TextRange name) override {
        events += "header " + std::string(name.View()) + ";";
        return value_;
    }
    void EndOfHeader() override { events += "value " + value + ";"; }
    DataReceiver& Body() override { return body_; }
    void End() override { events += "end " + body + ";"; }

    std::string events;
    std::string value;
    std::string body;

private:
    StringReceiver value_{value};
    StringReceiver body_{body};
};

void Header(HTTPResponseReceiver& receiver, TextRange name, TextRange value) {
    DataReceiver::ReceiveAll(receiver.Header(name), value);
    receiver.EndOfHeader();
}

TEST(HTTPResponseMakerTest, RecordsTheResponseAndPassesEveryEventOn) {
    RecordingReceiver next;
    HTTPResponse response;
    HTTPResponseMaker maker;
    HTTPResponseReceiver& receiver = maker.SetTargets(next, response);
    receiver.Status(200, "OK");
    Header(receiver, "set-cookie", "a");
    Header(receiver, "content-type", "text/plain");
    Header(receiver, "Set-Cookie", "b");
    DataReceiver& body = receiver.Body();
    body.Start();
    body.Receive("hello ");
    body.Receive("world");
    body.End();
    receiver.End();

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.text.View(), "hello world");
    ASSERT_NE(response.headers.Find("SET-COOKIE"), nullptr);
    EXPECT_EQ(response.headers.Find("SET-COOKIE")->size(), 2u);
    EXPECT_EQ((*response.headers.Find("set-cookie"))[1].View(), "b");
    EXPECT_EQ(next.events, "status 200 OK;header set-cookie;value a;header content-type;"
                           "value text/plain;header Set-Cookie;value b;end hello world;");
}

TEST(HTTPResponseMakerTest, ABodilessResponseLeavesNoText) {
    HTTPResponse response;
    HTTPResponseMaker maker;
    HTTPResponseReceiver& receiver =
        maker.SetTargets(NullHTTPResponseReceiver::Instance(), response);
    receiver.Status(404, "Not Found");
    EXPECT_EQ(response.text.View(), "Not Found");
    receiver.End();
    EXPECT_EQ(response.statusCode, 404);
    EXPECT_TRUE(response.text.IsEmpty());
}

TEST(HTTPResponseMakerTest, ABodyBeyondItsLimitEndsTheResponseWithAnError) {
    RecordingReceiver next;
    HTTPResponse response;
    HTTPResponseMaker maker(10);
    HTTPResponseReceiver& receiver = maker.SetTargets(next, response);
    receiver.Status(200, "OK");
    DataReceiver& body = receiver.Body();
    body.Start();
    body.Receive("01234");
    body.Receive("56789"); // the limit itself is taken
    try {
        body.Receive("!");
        ADD_FAILURE() << "an eleventh byte was taken";
    } catch (const HTTPResponseTooLarge& error) {
        EXPECT_STREQ(error.what(), "HTTP response body over 10 bytes");
    }
    // The next response starts anew.
    receiver.Status(200, "OK");
    DataReceiver& again = receiver.Body();
    again.Start();
    again.Receive("0123456789");
    again.End();
    receiver.End();
    EXPECT_EQ(response.text.View(), "0123456789");
    EXPECT_EQ(HTTPResponseMaker::DefaultBodyLimit, 16u << 20);
}

} // namespace
