#include "crypto/x509/X509Attributes.h"

#include "crypto/OpenSSLError.h"
#include "foundation/logging/RequirementFailure.h"

#include <openssl/err.h>
#include <openssl/pkcs7.h>

namespace {

// Signed attributes are encoded as a SET OF Attribute.
int EncodeSet(STACK_OF(X509_ATTRIBUTE) * stack, unsigned char** output) {
    return ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(stack), output,
                         ASN1_ITEM_rptr(PKCS7_ATTR_SIGN));
}

} // namespace

void DeleteX509AttributeStack(STACK_OF(X509_ATTRIBUTE) * stack) noexcept {
    sk_X509_ATTRIBUTE_pop_free(stack, X509_ATTRIBUTE_free);
}

AutoX509Attribute DuplicateX509Attribute(const X509_ATTRIBUTE* attribute) {
    return HoldOrThrow<DuplicateX509AttributeFailed, AutoX509Attribute>(
        [&] { return X509_ATTRIBUTE_dup(attribute); });
}

AutoX509AttributeStack NewX509AttributeStack() {
    return HoldOrThrow<CreateX509AttributeStackFailed, AutoX509AttributeStack>(
        [] { return sk_X509_ATTRIBUTE_new_null(); });
}

void PushX509Attribute(STACK_OF(X509_ATTRIBUTE) * stack, AutoX509Attribute attribute) {
    ERR_clear_error();
    if (sk_X509_ATTRIBUTE_push(stack, attribute.get()) == 0)
        throw X509_ATTRIBUTE_push_Failed();
    attribute.release();
}

std::size_t X509AttributeSetEncodedSize(STACK_OF(X509_ATTRIBUTE) * stack) {
    ERR_clear_error();
    const int size = EncodeSet(stack, nullptr);
    if (size <= 0)
        throw X509AttributeStackWrittenSizeBoundFailed();
    return static_cast<std::size_t>(size);
}

void EncodeX509AttributeSet(ByteWindow& output, STACK_OF(X509_ATTRIBUTE) * stack) {
    REQUIRE(X509AttributeSetEncodedSize(stack) <= output.Room());
    ERR_clear_error();
    auto position = reinterpret_cast<unsigned char*>(output.position);
    const int written = EncodeSet(stack, &position);
    if (written < 1)
        throw WriteX509AttributeStackFailed();
    output.position += written;
}
