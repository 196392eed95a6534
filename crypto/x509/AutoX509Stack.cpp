#include "crypto/x509/AutoX509Stack.h"

#include "crypto/OpenSSLError.h"

#include <openssl/err.h>
#include <utility>

namespace {

void FreeStack(STACK_OF(X509) * stack) noexcept {
    sk_X509_pop_free(stack, X509_free);
}

} // namespace

AutoX509Stack::AutoX509Stack() {
    ERR_clear_error();
    stack_ = sk_X509_new_null();
    if (stack_ == nullptr)
        throw CreateX509StackFailed();
}

AutoX509Stack::AutoX509Stack(const STACK_OF(X509) * certificates) : AutoX509Stack() {
    Append(certificates);
}

AutoX509Stack::AutoX509Stack(const STACK_OF(X509) * first, const STACK_OF(X509) * second)
    : AutoX509Stack(first) {
    Append(second);
}

AutoX509Stack::AutoX509Stack(AutoX509Stack&& other) noexcept
    : stack_(std::exchange(other.stack_, nullptr)) {}

AutoX509Stack& AutoX509Stack::operator=(AutoX509Stack&& other) noexcept {
    if (this != &other)
        FreeStack(std::exchange(stack_, std::exchange(other.stack_, nullptr)));
    return *this;
}

AutoX509Stack::~AutoX509Stack() {
    FreeStack(stack_);
}

void AutoX509Stack::Append(const STACK_OF(X509) * certificates) {
    const int count = sk_X509_num(certificates); // -1 for null
    for (int i = 0; i < count; ++i) {
        X509* certificate = sk_X509_value(certificates, i);
        if (certificate == nullptr)
            continue;
        ERR_clear_error();
        if (sk_X509_push(stack_, certificate) == 0)
            throw PushX509Failed();
        X509_up_ref(certificate);
    }
}

int AutoX509Stack::Count() const noexcept {
    return stack_ != nullptr ? sk_X509_num(stack_) : 0;
}
