/* The crypto library the loader loads: the system libcrypto.so.3 (a dependency, so the loader's
 * lookups find its exports through this library's handle) plus the older names that OpenSSL 3
 * no longer exports, each mapped to its OpenSSL 3 equivalent. Built twice: the normal library
 * (ZEL_SHIM_FIPS 0) and the FIPS library (ZEL_SHIM_FIPS 1).
 *
 * OpenSSL 3 keeps many of these names as macros, so each definition first drops the macro. */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "FipsMode.h"

#include <openssl/aes.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/lhash.h>
#include <openssl/modes.h>
#include <openssl/opensslv.h>
#include <openssl/stack.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define ZEL_EXPORT __attribute__((visibility("default")))

/* Stacks: the untyped stack of old is OpenSSL 3's OPENSSL_STACK. */
#undef sk_set_cmp_func
ZEL_EXPORT OPENSSL_sk_compfunc sk_set_cmp_func(OPENSSL_STACK* st, OPENSSL_sk_compfunc cmp) {
    return OPENSSL_sk_set_cmp_func(st, cmp);
}
#undef sk_num
ZEL_EXPORT int sk_num(const OPENSSL_STACK* st) {
    return OPENSSL_sk_num(st);
}
#undef sk_value
ZEL_EXPORT void* sk_value(const OPENSSL_STACK* st, int i) {
    return OPENSSL_sk_value(st, i);
}
#undef sk_set
ZEL_EXPORT void* sk_set(OPENSSL_STACK* st, int i, const void* data) {
    return OPENSSL_sk_set(st, i, data);
}
#undef sk_new
ZEL_EXPORT OPENSSL_STACK* sk_new(OPENSSL_sk_compfunc cmp) {
    return OPENSSL_sk_new(cmp);
}
#undef sk_new_null
ZEL_EXPORT OPENSSL_STACK* sk_new_null(void) {
    return OPENSSL_sk_new_null();
}
#undef sk_free
ZEL_EXPORT void sk_free(OPENSSL_STACK* st) {
    OPENSSL_sk_free(st);
}
#undef sk_pop_free
ZEL_EXPORT void sk_pop_free(OPENSSL_STACK* st, void (*func)(void*)) {
    OPENSSL_sk_pop_free(st, func);
}
#undef sk_delete_ptr
ZEL_EXPORT void* sk_delete_ptr(OPENSSL_STACK* st, const void* p) {
    return OPENSSL_sk_delete_ptr(st, p);
}
#undef sk_find
ZEL_EXPORT int sk_find(OPENSSL_STACK* st, const void* data) {
    return OPENSSL_sk_find(st, data);
}
#undef sk_push
ZEL_EXPORT int sk_push(OPENSSL_STACK* st, const void* data) {
    return OPENSSL_sk_push(st, data);
}
#undef sk_unshift
ZEL_EXPORT int sk_unshift(OPENSSL_STACK* st, const void* data) {
    return OPENSSL_sk_unshift(st, data);
}
#undef sk_shift
ZEL_EXPORT void* sk_shift(OPENSSL_STACK* st) {
    return OPENSSL_sk_shift(st);
}
#undef sk_pop
ZEL_EXPORT void* sk_pop(OPENSSL_STACK* st) {
    return OPENSSL_sk_pop(st);
}
#undef sk_zero
ZEL_EXPORT void sk_zero(OPENSSL_STACK* st) {
    OPENSSL_sk_zero(st);
}
#undef sk_dup
ZEL_EXPORT OPENSSL_STACK* sk_dup(const OPENSSL_STACK* st) {
    return OPENSSL_sk_dup(st);
}
#undef sk_sort
ZEL_EXPORT void sk_sort(OPENSSL_STACK* st) {
    OPENSSL_sk_sort(st);
}

/* Hash tables: likewise OPENSSL_LHASH. */
#undef lh_new
ZEL_EXPORT OPENSSL_LHASH* lh_new(OPENSSL_LH_HASHFUNC h, OPENSSL_LH_COMPFUNC c) {
    return OPENSSL_LH_new(h, c);
}
#undef lh_free
ZEL_EXPORT void lh_free(OPENSSL_LHASH* lh) {
    OPENSSL_LH_free(lh);
}
#undef lh_insert
ZEL_EXPORT void* lh_insert(OPENSSL_LHASH* lh, void* data) {
    return OPENSSL_LH_insert(lh, data);
}
#undef lh_delete
ZEL_EXPORT void* lh_delete(OPENSSL_LHASH* lh, const void* data) {
    return OPENSSL_LH_delete(lh, data);
}
#undef lh_retrieve
ZEL_EXPORT void* lh_retrieve(OPENSSL_LHASH* lh, const void* data) {
    return OPENSSL_LH_retrieve(lh, data);
}
#undef lh_doall_arg
ZEL_EXPORT void lh_doall_arg(OPENSSL_LHASH* lh, OPENSSL_LH_DOALL_FUNCARG func, void* arg) {
    OPENSSL_LH_doall_arg(lh, func, arg);
}
#undef lh_num_items
ZEL_EXPORT unsigned long lh_num_items(const OPENSSL_LHASH* lh) {
    return OPENSSL_LH_num_items(lh);
}

/* Memory and text helpers. */
#undef BUF_memdup
ZEL_EXPORT void* BUF_memdup(const void* data, size_t size) {
    return OPENSSL_memdup(data, size);
}
#undef BUF_strdup
ZEL_EXPORT char* BUF_strdup(const char* text) {
    return OPENSSL_strdup(text);
}
#undef BUF_strndup
ZEL_EXPORT char* BUF_strndup(const char* text, size_t size) {
    return OPENSSL_strndup(text, size);
}
#undef BUF_strlcat
ZEL_EXPORT size_t BUF_strlcat(char* dst, const char* src, size_t size) {
    return OPENSSL_strlcat(dst, src, size);
}

/* Locking: OpenSSL 3 locks for itself. The callbacks are kept so that the old entry points
 * still reach them, but the library never calls them. */
static void (*locking_callback)(int mode, int index, const char* file, int line);
static unsigned long (*id_callback)(void);

#undef CRYPTO_num_locks
ZEL_EXPORT int CRYPTO_num_locks(void) {
    return 1;
}
#undef CRYPTO_set_locking_callback
ZEL_EXPORT void CRYPTO_set_locking_callback(void (*callback)(int, int, const char*, int)) {
    locking_callback = callback;
}
#undef CRYPTO_set_id_callback
ZEL_EXPORT void CRYPTO_set_id_callback(unsigned long (*callback)(void)) {
    id_callback = callback;
}
#undef CRYPTO_lock
ZEL_EXPORT void CRYPTO_lock(int mode, int index, const char* file, int line) {
    if (locking_callback != NULL)
        locking_callback(mode, index, file, line);
}
#undef CRYPTO_add_lock
ZEL_EXPORT int CRYPTO_add_lock(int* pointer, int amount, int type, const char* file, int line) {
    (void)type;
    (void)file;
    (void)line;
    return __atomic_add_fetch(pointer, amount, __ATOMIC_SEQ_CST);
}
#undef CRYPTO_mem_ctrl
ZEL_EXPORT int CRYPTO_mem_ctrl(int mode) {
    (void)mode;
    return 0;
}

/* Initialisation and clean-up: OpenSSL 3 initialises on demand and cleans up at exit. */
#undef ERR_load_crypto_strings
ZEL_EXPORT void ERR_load_crypto_strings(void) {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, NULL);
}
#undef OPENSSL_add_all_algorithms_noconf
ZEL_EXPORT void OPENSSL_add_all_algorithms_noconf(void) {
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, NULL);
}
#undef OpenSSL_add_all_ciphers
ZEL_EXPORT void OpenSSL_add_all_ciphers(void) {
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS, NULL);
}
#undef OpenSSL_add_all_digests
ZEL_EXPORT void OpenSSL_add_all_digests(void) {
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, NULL);
}
#undef ERR_free_strings
ZEL_EXPORT void ERR_free_strings(void) {}
#undef EVP_cleanup
ZEL_EXPORT void EVP_cleanup(void) {}
#undef CRYPTO_cleanup_all_ex_data
ZEL_EXPORT void CRYPTO_cleanup_all_ex_data(void) {}
#undef CONF_modules_free
ZEL_EXPORT void CONF_modules_free(void) {}
#undef ENGINE_cleanup
ZEL_EXPORT void ENGINE_cleanup(void) {}

/* Errors. */
#undef ERR_put_error
ZEL_EXPORT void ERR_put_error(int lib, int func, int reason, const char* file, int line) {
    (void)func;
    ERR_new();
    ERR_set_debug(file, line, NULL);
    ERR_set_error(lib, reason, NULL);
}
#undef OpenSSLDie
ZEL_EXPORT void OpenSSLDie(const char* file, int line, const char* assertion) {
    OPENSSL_die(assertion, file, line);
}

/* Getters renamed in OpenSSL 3. */
#undef EVP_CIPHER_CTX_init
ZEL_EXPORT void EVP_CIPHER_CTX_init(EVP_CIPHER_CTX* ctx) {
    EVP_CIPHER_CTX_reset(ctx);
}
#undef EVP_CIPHER_CTX_cleanup
ZEL_EXPORT int EVP_CIPHER_CTX_cleanup(EVP_CIPHER_CTX* ctx) {
    return EVP_CIPHER_CTX_reset(ctx);
}
#undef EVP_CIPHER_CTX_flags
ZEL_EXPORT unsigned long EVP_CIPHER_CTX_flags(const EVP_CIPHER_CTX* ctx) {
    return EVP_CIPHER_get_flags(EVP_CIPHER_CTX_get0_cipher(ctx));
}
#undef EVP_CIPHER_CTX_iv_length
ZEL_EXPORT int EVP_CIPHER_CTX_iv_length(const EVP_CIPHER_CTX* ctx) {
    return EVP_CIPHER_CTX_get_iv_length(ctx);
}
#undef EVP_CIPHER_CTX_key_length
ZEL_EXPORT int EVP_CIPHER_CTX_key_length(const EVP_CIPHER_CTX* ctx) {
    return EVP_CIPHER_CTX_get_key_length(ctx);
}
#undef EVP_CIPHER_block_size
ZEL_EXPORT int EVP_CIPHER_block_size(const EVP_CIPHER* cipher) {
    return EVP_CIPHER_get_block_size(cipher);
}
#undef EVP_CIPHER_flags
ZEL_EXPORT unsigned long EVP_CIPHER_flags(const EVP_CIPHER* cipher) {
    return EVP_CIPHER_get_flags(cipher);
}
#undef EVP_CIPHER_iv_length
ZEL_EXPORT int EVP_CIPHER_iv_length(const EVP_CIPHER* cipher) {
    return EVP_CIPHER_get_iv_length(cipher);
}
#undef EVP_CIPHER_key_length
ZEL_EXPORT int EVP_CIPHER_key_length(const EVP_CIPHER* cipher) {
    return EVP_CIPHER_get_key_length(cipher);
}
#undef EVP_MD_CTX_create
ZEL_EXPORT EVP_MD_CTX* EVP_MD_CTX_create(void) {
    return EVP_MD_CTX_new();
}
#undef EVP_MD_CTX_init
ZEL_EXPORT void EVP_MD_CTX_init(EVP_MD_CTX* ctx) {
    EVP_MD_CTX_reset(ctx);
}
#undef EVP_MD_CTX_cleanup
ZEL_EXPORT int EVP_MD_CTX_cleanup(EVP_MD_CTX* ctx) {
    return EVP_MD_CTX_reset(ctx);
}
#undef EVP_MD_CTX_destroy
ZEL_EXPORT void EVP_MD_CTX_destroy(EVP_MD_CTX* ctx) {
    EVP_MD_CTX_free(ctx);
}
#undef EVP_MD_block_size
ZEL_EXPORT int EVP_MD_block_size(const EVP_MD* md) {
    return EVP_MD_get_block_size(md);
}
#undef EVP_MD_size
ZEL_EXPORT int EVP_MD_size(const EVP_MD* md) {
    return EVP_MD_get_size(md);
}
#undef EVP_MD_type
ZEL_EXPORT int EVP_MD_type(const EVP_MD* md) {
    return EVP_MD_get_type(md);
}
#undef EVP_PKEY_bits
ZEL_EXPORT int EVP_PKEY_bits(const EVP_PKEY* key) {
    return EVP_PKEY_get_bits(key);
}
#undef EVP_PKEY_id
ZEL_EXPORT int EVP_PKEY_id(const EVP_PKEY* key) {
    return EVP_PKEY_get_id(key);
}
#undef EVP_PKEY_size
ZEL_EXPORT int EVP_PKEY_size(const EVP_PKEY* key) {
    return EVP_PKEY_get_size(key);
}
/* The DSA and ECDSA digests of old were SHA-1 bound to a key type; OpenSSL 3 takes SHA-1 itself. */
#undef EVP_dss1
ZEL_EXPORT const EVP_MD* EVP_dss1(void) {
    return EVP_sha1();
}
#undef EVP_ecdsa
ZEL_EXPORT const EVP_MD* EVP_ecdsa(void) {
    return EVP_sha1();
}
#undef HMAC_CTX_init
ZEL_EXPORT void HMAC_CTX_init(HMAC_CTX* ctx) {
    HMAC_CTX_reset(ctx);
}
#undef HMAC_CTX_cleanup
ZEL_EXPORT void HMAC_CTX_cleanup(HMAC_CTX* ctx) {
    HMAC_CTX_reset(ctx);
}
#undef X509_STORE_CTX_get_chain
ZEL_EXPORT STACK_OF(X509) * X509_STORE_CTX_get_chain(const X509_STORE_CTX* ctx) {
    return X509_STORE_CTX_get0_chain(ctx);
}
#undef X509_STORE_CTX_get_ex_new_index
ZEL_EXPORT int X509_STORE_CTX_get_ex_new_index(long argl, void* argp, CRYPTO_EX_new* new_func,
                                               CRYPTO_EX_dup* dup_func, CRYPTO_EX_free* free_func) {
    return CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_X509_STORE_CTX, argl, argp, new_func, dup_func,
                                   free_func);
}
#undef X509_set_notBefore
ZEL_EXPORT int X509_set_notBefore(X509* x, const ASN1_TIME* tm) {
    return X509_set1_notBefore(x, tm);
}
#undef X509_set_notAfter
ZEL_EXPORT int X509_set_notAfter(X509* x, const ASN1_TIME* tm) {
    return X509_set1_notAfter(x, tm);
}
#undef X509_CRL_set_lastUpdate
ZEL_EXPORT int X509_CRL_set_lastUpdate(X509_CRL* x, const ASN1_TIME* tm) {
    return X509_CRL_set1_lastUpdate(x, tm);
}
#undef AES_ctr128_encrypt
ZEL_EXPORT void AES_ctr128_encrypt(const unsigned char* in, unsigned char* out, size_t length,
                                   const AES_KEY* key, unsigned char ivec[AES_BLOCK_SIZE],
                                   unsigned char ecount_buf[AES_BLOCK_SIZE], unsigned int* num) {
    CRYPTO_ctr128_encrypt(in, out, length, key, ivec, ecount_buf, num, (block128_f)AES_encrypt);
}

/* Version texts. */
#undef SSLeay
ZEL_EXPORT unsigned long SSLeay(void) {
    return OpenSSL_version_num();
}
#undef SSLeay_version
ZEL_EXPORT const char* SSLeay_version(int type) {
    if (type == OPENSSL_VERSION)
        return zel_shim_version_text();
    return OpenSSL_version(type);
}

/* FIPS mode: see FipsMode.c. */
ZEL_EXPORT int FIPS_mode(void) {
    return zel_shim_fips_mode();
}
ZEL_EXPORT int FIPS_mode_set(int on) {
    return zel_shim_fips_mode_set(on);
}
