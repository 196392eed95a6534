/* The crypto library loader: loads the normal or the FIPS build of the crypto library and
 * resolves every name of crypto_wrapper_names.h, in order, into its slot of the forwarding
 * table. Plain procedural code with C linkage: it reports through the status record and never
 * throws or logs. Not thread-safe: the crypto set-up calls it under its lock. */
#pragma once

#include "crypto/crypto_wrapper_names.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct crypto_wrapper_status {
    /* 0 loaded and every name resolved; 1 the library did not load; 2 a name is missing;
     * 3 unloading failed (never reported by this loader, which never unloads). */
    int32_t code;
    const char* function;     /* code 2: the first missing name */
    const char* library_path; /* codes 1 and 2: the path given to the platform loader (null when
                                 it could not be allocated); valid until the next load */
    const char* message;      /* code 1: "LoadLibrary failed." */
};

typedef void (*crypto_wrapper_function)(void);

#define ZEL_CRYPTO_SLOT(name, use, source) crypto_wrapper_slot_##name,
enum crypto_wrapper_slot { ZEL_CRYPTO_NAMES(ZEL_CRYPTO_SLOT) crypto_wrapper_slot_count };
#undef ZEL_CRYPTO_SLOT

/* Sets status->code to 0 on entry and writes the other fields only on failure. A null
 * directory counts as empty; the environment entry ZEL_LIBPATH= replaces it. */
void crypto_wrapper_load(struct crypto_wrapper_status* status, int fips, const char* directory);

/* "libZELcrypto64" or "libZELcryptoFIPS64" once that library has loaded (even if a name was
 * then missing), otherwise the empty string. */
const char* crypto_wrapper_library_name(void);

/* The name of a slot, and what the last load resolved for it (null until resolved). */
const char* crypto_wrapper_slot_name(enum crypto_wrapper_slot slot);
crypto_wrapper_function crypto_wrapper_resolved(enum crypto_wrapper_slot slot);

#ifdef __cplusplus
}

/* The resolved function of a slot as the signature the caller knows it by. */
template <class Signature>
Signature* CryptoWrapperFunction(crypto_wrapper_slot slot) noexcept {
    return reinterpret_cast<Signature*>(crypto_wrapper_resolved(slot));
}
#endif
