// Passes the first part a MultipartSplitter gives it to a message maker and drops every later
// one: the signed content of a multipart/signed body read without its signatures.
#pragma once

#include "documents/mime/MessageMaker.h"
#include "documents/mime/SignatureSplitter.h"

#include <cstdint>

class SignatureRemover : public SignatureSplitter {
public:
    explicit SignatureRemover(MessageMaker& target) noexcept;

    // Where the first part began and ended; meaningful once it has ended.
    std::uint64_t FirstPartStart() const noexcept { return ContentStart(); }
    std::uint64_t FirstPartEnd() const noexcept { return ContentEnd(); }
};
