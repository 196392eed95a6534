#include "crypto/x509/ASN1Time.h"

#include "crypto/OpenSSLError.h"
#include "crypto/TestPKI.h"
#include "crypto/x509/AutoX509.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <string>

namespace {

using AutoASN1Time = OpenSSLHolder<ASN1_TIME, ASN1_TIME_free>;

AutoASN1Time Time(const std::string& text) {
    AutoASN1Time time(ASN1_TIME_new());
    ASN1_STRING_set(time.get(), text.data(), static_cast<int>(text.size()));
    return time;
}

TEST(ASN1Time, BothFormsConvertToUTC) {
    struct Case {
        const char* text;
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {"490101000000Z", 2049, 1, 1, 0, 0, 0},        {"500101000000Z", 1950, 1, 1, 0, 0, 0},
        {"991231235959Z", 1999, 12, 31, 23, 59, 59},   {"000229120000Z", 2000, 2, 29, 12, 0, 0},
        {"20500101000000Z", 2050, 1, 1, 0, 0, 0},      {"19491231010203Z", 1949, 12, 31, 1, 2, 3},
        {"99991231235959Z", 9999, 12, 31, 23, 59, 59},
    };
    for (const Case& c : cases) {
        const CalendarTime time = ASN1TimeToCalendarTime(Time(c.text).get());
        EXPECT_EQ(time.date, (CalendarDate{static_cast<std::uint8_t>(c.day), c.month, c.year}))
            << c.text;
        EXPECT_EQ(time.time,
                  (TimeOfDay{static_cast<std::uint8_t>(c.hour), static_cast<std::uint8_t>(c.minute),
                             static_cast<std::uint8_t>(c.second)}))
            << c.text;
        EXPECT_EQ(time.zone, ZoneOffset{}) << c.text;
    }
}

TEST(ASN1Time, MalformedTimesAreRefused) {
    for (const char* text :
         {"4901010000Z", "490101000000+0100", "4901010000000", "49010100000aZ", "490230000000Z",
          "490101240000Z", "491301000000Z", "490100000000Z", "490101006000Z", "", "Z",
          "2050010100000Z", "205001010000000Z", "-90101000000Z", "20500101000000z"}) {
        EXPECT_THROW(ASN1TimeToCalendarTime(Time(text).get()), InvalidASN1_TIME) << text;
    }
    EXPECT_THROW(ASN1TimeToCalendarTime(nullptr), InvalidASN1_TIME);
    const AutoASN1Time empty(ASN1_TIME_new()); // no data at all
    EXPECT_THROW(ASN1TimeToCalendarTime(empty.get()), InvalidASN1_TIME);
}

TEST(ASN1Time, ReadsACertificatesValidity) {
    UseNormalCrypto();
    const AutoX509 expired = CreateX509(ReadTestPKIFile("expired.der"));
    EXPECT_EQ(ASN1TimeToCalendarTime(X509_get0_notBefore(expired.get())).Format().View(),
              "Sat, 01 Jan 2000 00:00:00 +0000");
    EXPECT_EQ(ASN1TimeToCalendarTime(X509_get0_notAfter(expired.get())).Format().View(),
              "Mon, 01 Jan 2001 00:00:00 +0000");
    const AutoX509 future = CreateX509(ReadTestPKIFile("not-yet-valid.der"));
    EXPECT_EQ(ASN1TimeToCalendarTime(X509_get0_notAfter(future.get())).date.year, 2091);
}

} // namespace
