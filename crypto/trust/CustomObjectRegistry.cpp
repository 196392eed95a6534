#include "crypto/trust/CustomObjectRegistry.h"

#include "crypto/OpenSSLError.h"
#include "foundation/threads/Locks.h"

#include <map>
#include <openssl/err.h>
#include <openssl/objects.h>

namespace {

// The objects registered so far, by the address of their record, with their NIDs.
struct CustomObjectRegistry {
    CustomObjectRegistry() { InitCriticalSection(lock); }
    CriticalSection lock;
    std::map<const ASN1_OBJECT*, int> objects;
};

CustomObjectRegistry& GetCustomObjectRegistry() {
    // Never destroyed: the NIDs stay assigned for the process.
    static CustomObjectRegistry& registry = *new CustomObjectRegistry;
    return registry;
}

struct ObjectDefinition {
    const unsigned char* content; // DER content octets of the identifier
    int length;
    const char* shortName;
    const char* longName;
};

// A new object under a NID of its own, made once and kept for the process.
const ASN1_OBJECT* NewObject(const ObjectDefinition& definition) {
    ERR_clear_error();
    const ASN1_OBJECT* object =
        ASN1_OBJECT_create(OBJ_new_nid(1), const_cast<unsigned char*>(definition.content),
                           definition.length, definition.shortName, definition.longName);
    if (object == nullptr)
        throw AddObjectToOpenSSLTablesFailed();
    return object;
}

constexpr unsigned char indirectRevocationList[] = {0x2B, 0x06, 0x01, 0x04, 0x01,
                                                    0x81, 0xA6, 0x33, 0x04};
constexpr unsigned char crlSupportingCertificates[] = {0x2B, 0x06, 0x01, 0x04, 0x01,
                                                       0x81, 0xA6, 0x33, 0x07};
constexpr unsigned char multipleSignatures[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D,
                                                0x01, 0x09, 0x10, 0x02, 0x1C};

} // namespace

int RegisterCustomObject(const ASN1_OBJECT* object) {
    CustomObjectRegistry& registry = GetCustomObjectRegistry();
    const CriticalSectionLock lock(registry.lock);
    if (const auto found = registry.objects.find(object); found != registry.objects.end())
        return found->second;
    ERR_clear_error();
    const int nid = OBJ_add_object(object);
    if (nid == NID_undef)
        throw AddObjectToOpenSSLTablesFailed();
    registry.objects.emplace(object, nid);
    return nid;
}

int GetIndirectRevocationListNID() {
    static const ASN1_OBJECT* const object =
        NewObject({indirectRevocationList, sizeof indirectRevocationList,
                   "zel indirect revocation list", "ZEL Indirect Revocation List"});
    return RegisterCustomObject(object);
}

int GetCRLSupportingCertificatesNID() {
    static const ASN1_OBJECT* const object =
        NewObject({crlSupportingCertificates, sizeof crlSupportingCertificates,
                   "zel crl supporting certificates", "ZEL CRL Supporting Certificates"});
    return RegisterCustomObject(object);
}

int GetMultipleSignaturesAttributeNID() {
    static const int nid = [] {
        ERR_clear_error();
        const int known = OBJ_txt2nid("1.2.840.113549.1.9.16.2.28");
        ERR_clear_error();
        if (known != NID_undef)
            return known;
        static const ASN1_OBJECT* const object =
            NewObject({multipleSignatures, sizeof multipleSignatures,
                       "id-smime-aa-multipleSignatures", "id-smime-aa-multipleSignatures"});
        return RegisterCustomObject(object);
    }();
    return nid;
}

int RegisterX509ExtensionType(X509V3_EXT_METHOD* method) {
    ERR_clear_error();
    if (X509V3_EXT_add(method) == 0)
        throw RegisterX509ExtensionType_Failed();
    return method->ext_nid;
}
