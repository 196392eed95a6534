#include "crypto/x509/X509Attributes.h"

#include "crypto/TestPKI.h"
#include "foundation/logging/RequirementFailure.h"

#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <string>
#include <vector>

namespace {

AutoX509Attribute ContentTypeAttribute() {
    return AutoX509Attribute(
        X509_ATTRIBUTE_create(NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data)));
}

class X509AttributesTest : public testing::Test {
protected:
    void SetUp() override {
        UseNormalCrypto();
        const AutoX509Attribute original = ContentTypeAttribute();
        PushX509Attribute(stack.get(), DuplicateX509Attribute(original.get()));
        PushX509Attribute(stack.get(), DuplicateX509Attribute(original.get()));
    }

    AutoX509AttributeStack stack = NewX509AttributeStack();
};

TEST_F(X509AttributesTest, EncodesTheSetAsDERThatReadsBack) {
    const std::size_t size = X509AttributeSetEncodedSize(stack.get());
    std::vector<char> buffer(size + 10, '\x77');
    ByteWindow window(buffer.data(), buffer.data() + buffer.size());
    EncodeX509AttributeSet(window, stack.get());
    ASSERT_EQ(window.Done().Length(), size);
    EXPECT_EQ(buffer[0], '\x31') << "a SET OF";
    EXPECT_EQ(buffer[size], '\x77') << "nothing beyond the encoding";

    auto position = reinterpret_cast<const unsigned char*>(buffer.data());
    const AutoX509AttributeStack decoded(reinterpret_cast<STACK_OF(X509_ATTRIBUTE)*>(ASN1_item_d2i(
        nullptr, &position, static_cast<long>(size), ASN1_ITEM_rptr(PKCS7_ATTR_SIGN))));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(sk_X509_ATTRIBUTE_num(decoded.get()), 2);
    EXPECT_EQ(OBJ_obj2nid(X509_ATTRIBUTE_get0_object(sk_X509_ATTRIBUTE_value(decoded.get(), 1))),
              NID_pkcs9_contentType);
}

TEST_F(X509AttributesTest, AnEmptySetIsTwoBytes) {
    const AutoX509AttributeStack empty = NewX509AttributeStack();
    EXPECT_EQ(X509AttributeSetEncodedSize(empty.get()), 2u);
}

TEST_F(X509AttributesTest, AWindowTooSmallIsRefusedBeforeAnythingIsWritten) {
    const std::size_t size = X509AttributeSetEncodedSize(stack.get());
    std::vector<char> buffer(size - 1, '\x77');
    ByteWindow window(buffer.data(), buffer.data() + buffer.size());
    EXPECT_THROW(EncodeX509AttributeSet(window, stack.get()), RequirementFailure);
    EXPECT_EQ(window.position, buffer.data());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(size - 1, '\x77'));
}

} // namespace
