#include "http/CurlError.h"

#include <gtest/gtest.h>

namespace {

TEST(CurlErrorTest, EasyCodesReadAsTheSystemWasDesignedWith) {
    struct Case {
        std::int32_t code;
        const char* errorBuffer;
        const char* message;
    } cases[] = {
        {7, "", "HTTP Error 7: Couldn't connect to server"},
        {7, "Failed to connect", "HTTP Error 7: Couldn't connect to server: Failed to connect"},
        {18, "",
         "HTTP Error 18: An unknown error occurred while transferring data from the server"},
        {28, "", "HTTP Error 28: Timeout was reached"},
        {4, "",
         "HTTP Error 4: A requested feature, protocol or option was not found built-in in this "
         "libcurl due to a build-time decision."},
        {48, "", "HTTP Error 48: An unknown option was passed in to libcurl"},
        {60, "",
         "HTTP Error 60: Peer certificate cannot be authenticated with given CA certificates"},
        {77, "", "HTTP Error 77: Problem with the SSL CA cert (path? access rights?)"},
        {84, "", "HTTP Error 84: FTP: The server did not accept the PRET command."},
        {88, "", "HTTP Error 88: Chunk callback failed"},
        // Codes the table has no text for.
        {8, "", "HTTP Error 8: Unknown error"},
        {57, "x", "HTTP Error 57: Unknown error: x"},
        {89, "", "HTTP Error 89: Unknown error"},
        {-1, "", "HTTP Error 4294967295: Unknown error"},
    };
    for (const auto& c : cases) {
        const curl::Error error = curl::Error::FromEasyCode(c.code, c.errorBuffer);
        EXPECT_STREQ(error.what(), c.message) << c.code;
        EXPECT_EQ(error.EasyCode(), c.code);
        EXPECT_EQ(error.MultiCode(), 0);
    }
}

TEST(CurlErrorTest, MultiCodesHaveTheirOwnTexts) {
    struct Case {
        std::int32_t code;
        const char* message;
    } cases[] = {
        {-1, "HTTP Error 4294967295: Please call curl_multi_perform() soon"},
        {0, "HTTP Error 0: No error"},
        {1, "HTTP Error 1: Invalid multi handle"},
        {6, "HTTP Error 6: Unknown option"},
        {7, "HTTP Error 7: Unknown error"},
    };
    for (const auto& c : cases) {
        const curl::Error error = curl::Error::FromMultiCode(c.code);
        EXPECT_STREQ(error.what(), c.message) << c.code;
        EXPECT_EQ(error.MultiCode(), c.code);
        EXPECT_EQ(error.EasyCode(), 0);
    }
}

} // namespace
