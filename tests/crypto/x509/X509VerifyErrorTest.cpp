#include "crypto/x509/X509VerifyError.h"

#include <gtest/gtest.h>
#include <string>
#include <typeinfo>

namespace {

TEST(X509VerifyError, EachRoutedCodeHasItsOwnClass) {
    std::vector<int> codes;
    for (int code = 2; code <= 32; ++code)
        codes.push_back(code);
    codes.push_back(50);
    ASSERT_EQ(codes.size(), 32u);
    for (int code : codes) {
        try {
            ThrowX509VerifyError(code);
        } catch (const X509VerifyGenericError& error) {
            EXPECT_EQ(error.Code(), code);
            EXPECT_NE(typeid(error), typeid(X509VerifyGenericError)) << code;
            EXPECT_EQ(std::string(error.what()),
                      "class X509VerifyError<" + std::to_string(code) + ">");
        }
    }
}

TEST(X509VerifyError, TheClassesCanBeCaughtByCode) {
    EXPECT_THROW(ThrowX509VerifyError(2), X509VerifyError<2>);
    EXPECT_THROW(ThrowX509VerifyError(9), X509VerifyError<9>);
    EXPECT_THROW(ThrowX509VerifyError(10), X509VerifyError<10>);
    EXPECT_THROW(ThrowX509VerifyError(20), X509VerifyError<20>);
    EXPECT_THROW(ThrowX509VerifyError(32), X509VerifyError<32>);
    EXPECT_THROW(ThrowX509VerifyError(50), X509VerifyError<50>);
}

TEST(X509VerifyError, OtherCodesAreGeneric) {
    for (int code : {0, 1, 33, 49, 51, 68, -1}) {
        try {
            ThrowX509VerifyError(code);
        } catch (const X509VerifyGenericError& error) {
            EXPECT_EQ(typeid(error), typeid(X509VerifyGenericError)) << code;
            EXPECT_EQ(error.Code(), code);
            EXPECT_STREQ(error.what(), "class X509VerifyGenericError");
        }
    }
}

} // namespace
