#include "crypto/x509/AutoX509.h"

#include "crypto/CryptoSetup.h"
#include "crypto/OpenSSLError.h"
#include "crypto/bio/AutoBIO.h"

#include <climits>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace {

// A certificate never asks for a password; the library must not prompt on a terminal for one.
int NoPassword(char*, int, int, void*) {
    return 0;
}

} // namespace

AutoX509 CreateX509(TextRange der) {
    auto bytes = reinterpret_cast<const unsigned char*>(der.begin);
    return HoldOrThrow<CreateX509Failed, AutoX509>([&] {
        return der.Length() <= INT_MAX ? d2i_X509(nullptr, &bytes, static_cast<long>(der.Length()))
                                       : nullptr;
    });
}

AutoX509 DuplicateX509(const X509* certificate) {
    if (certificate == nullptr)
        return AutoX509();
    return HoldOrThrow<DuplicateX509_Failed, AutoX509>([&] { return X509_dup(certificate); });
}

AutoX509 ReadX509PEMFromBIO(BIO* bio) {
    return HoldOrThrow<PEMReadX509Failed, AutoX509>(
        [&] { return PEM_read_bio_X509(bio, nullptr, NoPassword, nullptr); });
}

void WriteX509PEM(BIO* bio, X509* certificate) {
    ERR_clear_error();
    if (PEM_write_bio_X509(bio, certificate) == 0)
        throw PEMWriteX509Failed();
}

std::string CertificateToPEMText(X509* certificate) {
    if (certificate == nullptr)
        return std::string();
    return TextWrittenToMemoryBIO([&](BIO* bio) { WriteX509PEM(bio, certificate); });
}

AutoX509 ReadX509FromPEM(TextRange pem) {
    RequireCryptoInitialized();
    const AutoBIO bio = NewMemoryBIO(pem);
    return ReadX509PEMFromBIO(bio.get());
}

AutoX509 ReadX509FromPEMFile(const FileLocation& path) {
    RequireCryptoInitialized();
    const AutoBIO bio = OpenFileBIOForReading(path);
    return ReadX509PEMFromBIO(bio.get());
}

TextRange GetNameEntryText(const X509_NAME* name, int nid) {
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return TextRange();
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    const auto bytes = reinterpret_cast<const char*>(ASN1_STRING_get0_data(data));
    return TextRange(bytes, bytes + ASN1_STRING_length(data));
}

TextRange GetSubjectCommonName(const X509* certificate) {
    return certificate ? GetNameEntryText(X509_get_subject_name(certificate), NID_commonName)
                       : TextRange();
}

TextRange GetSubjectOrganizationName(const X509* certificate) {
    return certificate ? GetNameEntryText(X509_get_subject_name(certificate), NID_organizationName)
                       : TextRange();
}

namespace {

const ASN1_INTEGER* SerialNumberOf(const X509* certificate) {
    const ASN1_INTEGER* serial =
        certificate != nullptr ? X509_get0_serialNumber(certificate) : nullptr;
    if (serial == nullptr) {
        ERR_clear_error();
        throw SerialNumberFailed();
    }
    return serial;
}

void FreeLibraryText(char* text) noexcept {
    OPENSSL_free(text);
}

} // namespace

std::int32_t GetX509SerialNumber(const X509* certificate) {
    const ASN1_INTEGER* serial = SerialNumberOf(certificate);
    // Read here rather than with ASN1_INTEGER_get, whose long is 64 bits on this platform and
    // which queues an error for a wider value that would end up in an unrelated later message.
    const int length = ASN1_STRING_length(serial);
    if (length > 4)
        return -1;
    const unsigned char* bytes = ASN1_STRING_get0_data(serial);
    std::uint32_t magnitude = 0;
    for (int i = 0; i < length; ++i)
        magnitude = magnitude << 8 | bytes[i];
    if (ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER)
        magnitude = 0u - magnitude;
    return static_cast<std::int32_t>(magnitude);
}

std::string GetX509SerialNumberText(const X509* certificate) {
    const ASN1_INTEGER* serial = SerialNumberOf(certificate);
    ERR_clear_error();
    const OpenSSLHolder<BIGNUM, BN_free> number(ASN1_INTEGER_to_BN(serial, nullptr));
    if (!number)
        throw SerialNumberFailed();
    const OpenSSLHolder<char, FreeLibraryText> digits(BN_bn2dec(number.get()));
    if (!digits)
        throw SerialNumberFailed();
    return std::string(digits.get());
}
