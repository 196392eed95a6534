#include "crypto/OpenSSLError.h"

#include "crypto/CryptoSetup.h"
#include "foundation/core/CaughtException.h"
#include "foundation/core/Transcoding.h"

#include <cstdio>
#include <openssl/err.h>
#include <typeinfo>

namespace {

// A failed signature check is thrown inside the crypto library's verification callback and
// carried out of it; it must come back as itself, not as a copy of a std::exception.
const bool capturesRegistered = (RegisterExceptionCaptureOf<std::exception>(),
                                 RegisterExceptionCaptureOf<PKCS7SignatureVerifyFailed>(), true);

} // namespace

OpenSSLError::OpenSSLError(const OpenSSLError& other)
    : DebuggableException(other),
      cachedMessage_(other.cachedMessage_ ? std::make_unique<std::string>(*other.cachedMessage_)
                                          : nullptr),
      messageText_(other.messageText_), subject_(other.subject_) {}

OpenSSLError& OpenSSLError::operator=(const OpenSSLError& other) {
    if (this != &other) {
        DebuggableException::operator=(other);
        cachedMessage_ =
            other.cachedMessage_ ? std::make_unique<std::string>(*other.cachedMessage_) : nullptr;
        messageText_ = other.messageText_;
        subject_ = other.subject_;
    }
    return *this;
}

void OpenSSLError::NameSubject(std::string subject) {
    subject_ = std::move(subject);
    // A text built already gets it now; one built later takes it then.
    if (cachedMessage_ && !cachedMessage_->empty()) {
        *cachedMessage_ += " (" + subject_ + ")";
        messageText_ = AutoUString<UTF8>();
    }
}

std::string OpenSSLErrorReasonText(unsigned long code) {
    if (const char* reason = ERR_reason_error_string(code))
        return reason;
    char text[64];
    std::snprintf(text, sizeof text, "Error reason string is null, code = %lu.\n",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(code)));
    return text;
}

const char* OpenSSLError::what() const noexcept {
    const TextRange typeName = TypeNameText(typeid(*this));
    try {
        if (!cachedMessage_)
            cachedMessage_ = std::make_unique<std::string>();
        std::string& message = *cachedMessage_;
        if (!message.empty())
            return message.c_str();
        unsigned long code = ERR_get_error();
        if (code == 0) {
            message.assign(typeName.View());
        } else {
            message = OpenSSLErrorReasonText(code);
            while ((code = ERR_get_error()) != 0) {
                message += "; ";
                message += OpenSSLErrorReasonText(code);
            }
            message += " (";
            message += typeName.View();
            message += ")";
        }
        if (!subject_.empty())
            message += " (" + subject_ + ")";
        return message.c_str();
    } catch (...) {
        return typeName.begin;
    }
}

TextRange OpenSSLError::MessageText() const noexcept {
    try {
        if (messageText_.Text().IsEmpty())
            messageText_ = AnsiToU8(TextRange(what()));
    } catch (...) {
        return TypeNameText(typeid(*this));
    }
    return messageText_;
}

bool IsFipsRefusalQueued() {
    const unsigned long oldest = ERR_peek_error();
    if (ERR_GET_REASON(oldest) != ERR_R_UNSUPPORTED)
        return false;
    const bool refused =
        ERR_GET_LIB(oldest) == ERR_LIB_EVP ||
        (ERR_GET_LIB(oldest) == ERR_LIB_OSSL_DECODER && ERR_peek_last_error() == oldest);
    return refused && IsFipsModeEnabled();
}
