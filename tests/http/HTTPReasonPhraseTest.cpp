#include "http/HTTPReasonPhrase.h"

#include "http/UnexpectedHTTPResponse.h"

#include <gtest/gtest.h>

namespace {

TEST(HTTPReasonPhraseTest, KnownCodesHaveThePhraseOfTheTableOthersNone) {
    struct Case {
        std::uint32_t code;
        const char* phrase;
    } cases[] = {
        {200, "OK"},
        {206, "Partial Content"},
        {302, "Object Moved"},
        {414, "Request-URI Too Long"},
        {503, "Service Unavailable"},
        {204, ""},
        {0, ""},
        {999, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HTTPReasonPhrase(c.code).View(), c.phrase) << c.code;
}

TEST(HTTPReasonPhraseTest, AnUnexpectedResponseNamesItsStatus) {
    const UnexpectedHTTPResponse withPhrase(404, HTTPReasonPhrase(404));
    EXPECT_STREQ(withPhrase.what(), "Unexpected HTTP response: 404 Not Found");
    EXPECT_EQ(withPhrase.StatusCode(), 404);
    EXPECT_EQ(withPhrase.ReasonPhrase().View(), "Not Found");
    EXPECT_STREQ(UnexpectedHTTPResponse(204, TextRange()).what(), "Unexpected HTTP response: 204 ");
}

} // namespace
