// Owning holders of crypto library objects: a unique_ptr whose deleter is the library's free
// function for the type, so no object of the library is ever freed by hand.
#pragma once

#include <memory>
#include <openssl/err.h>

template <auto Free>
struct OpenSSLDeleter {
    template <typename T>
    void operator()(T* object) const noexcept {
        Free(object);
    }
};

template <typename T, auto Free>
using OpenSSLHolder = std::unique_ptr<T, OpenSSLDeleter<Free>>;

// What `make` returns, called on an empty error queue, in its holder; the Failure (an
// OpenSSLError) when it is null, whose message is then the reasons of exactly that call.
template <typename Failure, typename Holder, typename Make>
Holder HoldOrThrow(Make&& make) {
    ERR_clear_error();
    Holder held(make());
    if (!held)
        throw Failure();
    return held;
}
