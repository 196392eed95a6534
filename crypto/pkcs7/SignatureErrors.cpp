#include "crypto/pkcs7/SignatureErrors.h"

#include "foundation/core/MessageTemplate.h"

#include <typeinfo>

struct NoAuthorizedSignature::Details {
    std::shared_ptr<const CaughtException> cause;
    AutoUString<UTF8> message; // made on first request: the dynamic type is known only then
    std::string what;
};

NoAuthorizedSignature::NoAuthorizedSignature() : details_(std::make_unique<Details>()) {}

NoAuthorizedSignature::NoAuthorizedSignature(std::shared_ptr<const CaughtException> cause)
    : details_(std::make_unique<Details>()) {
    details_->cause = std::move(cause);
}

NoAuthorizedSignature::NoAuthorizedSignature(const NoAuthorizedSignature& other)
    : DebuggableException(other), details_(std::make_unique<Details>(*other.details_)) {}

NoAuthorizedSignature& NoAuthorizedSignature::operator=(const NoAuthorizedSignature& other) {
    if (this != &other) {
        DebuggableException::operator=(other);
        details_ = std::make_unique<Details>(*other.details_);
    }
    return *this;
}

NoAuthorizedSignature::~NoAuthorizedSignature() = default;

const CaughtException* NoAuthorizedSignature::Cause() const noexcept {
    return details_->cause.get();
}

TextRange NoAuthorizedSignature::MessageText() const noexcept {
    AutoUString<UTF8>& message = details_->message;
    if (message.Text().IsEmpty()) {
        try {
            message = AutoUString<UTF8>(TypeNameText(typeid(*this)));
            if (details_->cause) {
                message.Append(" (");
                message.Append(details_->cause->MessageText());
                message.Append(")");
            }
        } catch (...) {
            return TypeNameText(typeid(*this));
        }
    }
    return message;
}

const char* NoAuthorizedSignature::what() const noexcept {
    return CachedAnsiWhat(details_->what);
}

NoAuthorizedDigestAlgorithm::NoAuthorizedDigestAlgorithm(TextRange name)
    : ExceptionPL(ExpandTemplate1("Digest Algorithm \"{name}\" not allowed or invalid", name)) {}
