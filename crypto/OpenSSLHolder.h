// Owning holders of crypto library objects: a unique_ptr whose deleter is the library's free
// function for the type, so no object of the library is ever freed by hand.
#pragma once

#include <memory>

template <auto Free>
struct OpenSSLDeleter {
    template <typename T>
    void operator()(T* object) const noexcept {
        Free(object);
    }
};

template <typename T, auto Free>
using OpenSSLHolder = std::unique_ptr<T, OpenSSLDeleter<Free>>;
