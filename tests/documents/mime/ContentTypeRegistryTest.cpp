#include "documents/mime/ContentTypeRegistry.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(ContentTypeRegistry, NumbersTheTopLevelTypes) {
    const std::pair<std::string, std::int32_t> cases[] = {
        {"text", 0},        {"image", 1},     {"audio", 2},   {"video", 3},
        {"application", 4}, {"multipart", 5}, {"message", 6}, {"model", 7},
        {"Text", 7},        {"", 7},          {"texts", 7},   {"tex", 7},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(ContentType::TopLevelTypeNumber(name), number) << name;
}

TEST(ContentTypeRegistry, GivesEachTypeItsOwnOtherCode) {
    const struct {
        std::int32_t type;
        std::string subtype;
        std::int32_t identifier;
    } cases[] = {
        {0, "enriched", 0x0004},
        {0, "tab-separated-values", 0x0002},
        {0, "csv", 0x0007},
        {1, "g3fax", 0x1002},
        {1, "x-pict", 0x1005},
        {1, "png", 0x1007},
        {2, "basic", 0x2000},
        {2, "x-wav", 0x2002},
        {2, "ogg", 0x2005},
        {3, "quicktime", 0x3001},
        {3, "x-msvideo", 0x3002},
        {3, "mp4", 0x3003},
        {4, "x-compress", 0x401E},
        {4, "x-compressed", 0x401E},
        {4, "json", 0x402F},
        {4, "x-tavrin-itclient-property-reference", 0x4029},
        {4, "x-tavrin-itclient-property", 0x4028},
        {5, "alternative", 0x5001},
        {5, "voice-message", 0x500C},
        {5, "x-mixed", 0x500E},
        {6, "delivery-status", 0x6005},
        {6, "rfc822", 0x6000},
        {6, "global", 0x6006},
        // An unknown type has no subtypes; a known subtype of another type does not count.
        {7, "plain", 0x7000},
        {7, "", 0x7000},
        // Names are compared byte for byte.
        {0, "Plain", 0x0007},
        {0, "plain ", 0x0007},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentType::Identifier(c.type, c.subtype), c.identifier)
            << c.type << "/" << c.subtype;
}

} // namespace
