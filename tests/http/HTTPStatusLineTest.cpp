#include "http/HTTPStatusLine.h"

#include "foundation/encoders/NumeralErrors.h"

#include <gtest/gtest.h>

namespace {

TEST(HTTPStatusLineTest, CodeAndPhraseFollowTheVersion) {
    struct Case {
        const char* line;
        std::uint32_t code;
        const char* phrase;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", 200, "OK"},
        {"HTTP/1.1 200\r\n", 200, ""},
        {"HTTP/1.1  404   Not Found\r\n", 404, "Not Found"},
        {"HTTP/1.0\t503\tService Unavailable", 503, "Service Unavailable"},
        {"HTTP/2 302 Object Moved\n", 302, "Object Moved"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHTTPStatusCode(c.line), c.code) << c.line;
        EXPECT_EQ(ParseHTTPReasonPhrase(c.line).View(), c.phrase) << c.line;
    }
}

TEST(HTTPStatusLineTest, LinesThatAreNoStatusLinesHaveNoCode) {
    for (const char* line : {"ICY 200 OK\r\n", "http/1.1 200 OK", "HTTP", "", "garbage"}) {
        EXPECT_THROW(ParseHTTPStatusCode(line), NoHTTPStatusCode) << line;
        EXPECT_TRUE(ParseHTTPReasonPhrase(line).IsEmpty()) << line;
    }
    EXPECT_THROW(ParseHTTPStatusCode("HTTP/1.1 OK\r\n"), NotANumeral);
    EXPECT_THROW(ParseHTTPStatusCode("HTTP/"), NotANumeral);
    EXPECT_THROW(ParseHTTPStatusCode("HTTP/1.1 4294967296 Big"), NumeralTooLarge);
}

} // namespace
