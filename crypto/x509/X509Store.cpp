#include "crypto/x509/X509Store.h"

#include "crypto/OpenSSLError.h"
#include "crypto/x509/X509VerifyError.h"

#include <new>
#include <openssl/err.h>
#include <openssl/x509.h>

AutoX509Store NewX509Store() {
    return HoldOrThrow<NewX509_STORE_Failed, AutoX509Store>(X509_STORE_new);
}

void AddToX509Store(X509_STORE* store, X509* certificate) {
    ERR_clear_error();
    if (X509_STORE_add_cert(store, certificate) == 0)
        throw AddToX509_STORE_Failed();
}

bool X509StoreContains(X509_STORE* store, X509* certificate) {
    const OpenSSLHolder<X509_OBJECT, X509_OBJECT_free> object(X509_OBJECT_new());
    if (!object || X509_OBJECT_set1_X509(object.get(), certificate) == 0)
        throw std::bad_alloc();
    if (!X509_STORE_lock(store))
        throw std::bad_alloc();
    const bool found =
        X509_OBJECT_retrieve_match(X509_STORE_get0_objects(store), object.get()) != nullptr;
    X509_STORE_unlock(store);
    return found;
}

void AddToX509StoreIfMissing(X509_STORE* store, X509* certificate) {
    if (!X509StoreContains(store, certificate))
        AddToX509Store(store, certificate);
}

void InitX509StoreContext(AutoX509StoreContext& context, X509_STORE* store, X509* certificate,
                          STACK_OF(X509) * untrusted) {
    ERR_clear_error();
    if (!context)
        context.reset(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store, certificate, untrusted) == 0)
        throw X509_STORE_CTX_init_Failed();
}

void CleanupX509StoreContext(X509_STORE_CTX* context) {
    X509_STORE_CTX_cleanup(context);
}

void VerifyCertificate(X509_STORE_CTX* context) {
    if (X509_verify_cert(context) > 0)
        return;
    // The code says why; whatever the library queued would only end up in a later message.
    ERR_clear_error();
    ThrowX509VerifyError(X509_STORE_CTX_get_error(context));
}

int AcceptValidityPeriodErrors(int ok, X509_STORE_CTX* context) {
    if (ok != 0)
        return 1;
    const int error = X509_STORE_CTX_get_error(context);
    return error == X509_V_ERR_CERT_NOT_YET_VALID || error == X509_V_ERR_CERT_HAS_EXPIRED ? 1 : 0;
}
