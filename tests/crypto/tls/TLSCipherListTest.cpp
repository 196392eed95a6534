#include "crypto/tls/TLSCipherList.h"

#include <atomic>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <string>
#include <thread>

namespace {

class TLSCipherListTest : public testing::Test {
protected:
    void TearDown() override { SetTLSCipherList(TextRange()); }
};

TEST_F(TLSCipherListTest, EmptyTextRestoresTheDefault) {
    EXPECT_EQ(GetTLSCipherList(), "HIGH:!ADH:!AECDH:!kDH:!kECDH:!PSK:!SRP");
    SetTLSCipherList("ECDHE-ECDSA-AES256-GCM-SHA384");
    EXPECT_EQ(GetTLSCipherList(), "ECDHE-ECDSA-AES256-GCM-SHA384");
    SetTLSCipherList("");
    EXPECT_EQ(GetTLSCipherList(), "HIGH:!ADH:!AECDH:!kDH:!kECDH:!PSK:!SRP");
}

TEST_F(TLSCipherListTest, TextIsStoredInTheANSICodePage) {
    SetTLSCipherList("HIGH:\xff!PSK");                      // not UTF-8
    EXPECT_EQ(GetTLSCipherList(), "HIGH:\xef\xbf\xbd!PSK"); // U+FFFD in the code page (UTF-8)
    SetTLSCipherList("HIGH:caf\xc3\xa9");
    EXPECT_EQ(GetTLSCipherList(), "HIGH:caf\xc3\xa9");
}

TEST_F(TLSCipherListTest, TheDefaultSelectsNoAnonymousOrPreSharedKeySuites) {
    SSL_CTX* context = SSL_CTX_new(TLS_method());
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(SSL_CTX_set_cipher_list(context, GetTLSCipherList().c_str()), 1);
    int tls12Suites = 0;
    const STACK_OF(SSL_CIPHER)* ciphers = SSL_CTX_get_ciphers(context);
    for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
        const SSL_CIPHER* cipher = sk_SSL_CIPHER_value(ciphers, i);
        const std::string name = SSL_CIPHER_get_name(cipher);
        if (name.rfind("TLS_", 0) == 0)
            continue; // a TLS 1.3 suite: governed by the TLS 1.3 setting, not by the list
        ++tls12Suites;
        EXPECT_EQ(SSL_CIPHER_get_auth_nid(cipher) == NID_auth_null, false) << name;
        for (const char* excluded : {"ADH", "AECDH", "PSK", "SRP", "NULL", "RC4", "DES-CBC3"})
            EXPECT_EQ(name.find(excluded), std::string::npos) << name;
    }
    EXPECT_GT(tls12Suites, 10);
    SSL_CTX_free(context);
}

TEST_F(TLSCipherListTest, ReadersSeeTheOldOrTheNewTextNeverAMixture) {
    const std::string first = "HIGH:!aNULL";
    const std::string second(200, 'x'); // beyond the inline storage
    std::atomic<bool> done = false;
    std::atomic<int> mixtures = 0;
    std::thread reader([&] {
        while (!done) {
            const std::string seen = GetTLSCipherList();
            if (seen != first && seen != second && seen != DefaultTLSCipherList)
                ++mixtures;
        }
    });
    for (int i = 0; i < 2000; ++i)
        SetTLSCipherList(i % 2 ? first : second);
    done = true;
    reader.join();
    EXPECT_EQ(mixtures, 0);
}

} // namespace
