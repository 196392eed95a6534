// An owning stack of certificates: the stack holds one reference to each certificate in it and
// releases them all with itself.
#pragma once

#include <openssl/x509.h>

class AutoX509Stack {
public:
    // An empty stack; CreateX509StackFailed.
    AutoX509Stack();
    // The certificates of one library stack, or of two in order (null stacks add nothing).
    explicit AutoX509Stack(const STACK_OF(X509) * certificates);
    AutoX509Stack(const STACK_OF(X509) * first, const STACK_OF(X509) * second);
    AutoX509Stack(AutoX509Stack&& other) noexcept;
    AutoX509Stack& operator=(AutoX509Stack&& other) noexcept;
    ~AutoX509Stack();

    // Pushes each non-null certificate of the library stack, in order, with a reference of its
    // own; the source is left unchanged. PushX509Failed.
    void Append(const STACK_OF(X509) * certificates);

    STACK_OF(X509) * Get() const noexcept { return stack_; }
    int Count() const noexcept;

private:
    STACK_OF(X509) * stack_;
};
