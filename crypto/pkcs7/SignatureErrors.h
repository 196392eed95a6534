// Why a signed document was not accepted.
#pragma once

#include "foundation/core/CaughtException.h"
#include "foundation/core/DebuggableException.h"
#include "foundation/core/ExceptionPL.h"

#include <memory>
#include <string>

// No signer was accepted. The text is the type name, then " (" the cause's text ")" when the
// last failure of a signer is held as the cause.
class NoAuthorizedSignature : public DebuggableException {
public:
    NoAuthorizedSignature();
    explicit NoAuthorizedSignature(std::shared_ptr<const CaughtException> cause);
    NoAuthorizedSignature(const NoAuthorizedSignature& other);
    NoAuthorizedSignature& operator=(const NoAuthorizedSignature& other);
    ~NoAuthorizedSignature() override;

    // The failure that ended the last signer, or null; rethrow it to see it as itself.
    const CaughtException* Cause() const noexcept;

    const char* what() const noexcept override;
    TextRange MessageText() const noexcept override;

private:
    struct Details;
    std::unique_ptr<Details> details_;
};

// No signer was even verified, and no signer failed: the document carries no usable signature.
class NoVerifiedSignature : public NoAuthorizedSignature {
public:
    using NoAuthorizedSignature::NoAuthorizedSignature;
};

// "Digest Algorithm \"{name}\" not allowed or invalid"
class NoAuthorizedDigestAlgorithm : public ExceptionPL {
public:
    explicit NoAuthorizedDigestAlgorithm(TextRange name);
};
