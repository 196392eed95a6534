/* FIPS mode of the two shim builds.
 *
 * The normal library refuses to switch FIPS mode on. The FIPS library uses a real OpenSSL FIPS
 * provider when ZEL_LIBPATH holds a configuration for one ("openssl-fips.cnf", an OpenSSL
 * configuration that activates the "fips" provider); Debian ships none, so otherwise it only
 * records the mode and its version text says that the mode is emulated.
 *
 * Test builds define ZEL_SHIM_FIPS_FAILURE_CODE: switching on then queues that error code (and
 * ZEL_SHIM_FIPS_FAILURE_NEXT_CODE after it, when not 0) and fails, and also records the mode
 * when ZEL_SHIM_FIPS_FAILURE_SETS_MODE is 1. */
#include "FipsMode.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { REASON_FIPS_UNAVAILABLE = 1, REASON_FIPS_PROVIDER_UNAVAILABLE = 2 };

static int shim_error_library;
static ERR_STRING_DATA shim_errors[] = {
    {REASON_FIPS_UNAVAILABLE, "FIPS mode is not available in the normal crypto library"},
    {REASON_FIPS_PROVIDER_UNAVAILABLE, "the configured FIPS provider is not available"},
    {0, NULL},
};
static pthread_once_t errors_once = PTHREAD_ONCE_INIT;

static void load_errors(void) {
    shim_error_library = ERR_get_next_error_library();
    ERR_load_strings(shim_error_library, shim_errors); /* adds the library to each reason */
}

static void raise_shim_error(int reason) {
    pthread_once(&errors_once, load_errors);
    ERR_new();
    ERR_set_debug(__FILE__, __LINE__, NULL);
    ERR_set_error(shim_error_library, reason, NULL);
}

#if ZEL_SHIM_FIPS

static char configuration[4096];
static char version_text[256];
static int recorded_mode;
static pthread_once_t setup_once = PTHREAD_ONCE_INIT;

static void find_configuration(void) {
    const char* directory = getenv("ZEL_LIBPATH");
    if (directory != NULL && *directory != '\0') {
        int length =
            snprintf(configuration, sizeof configuration, "%s/openssl-fips.cnf", directory);
        if (length < 0 || (size_t)length >= sizeof configuration ||
            access(configuration, R_OK) != 0)
            configuration[0] = '\0';
    }
    snprintf(version_text, sizeof version_text, "%s%s", OpenSSL_version(OPENSSL_VERSION),
             configuration[0] != '\0' ? " (FIPS provider)"
                                      : " (FIPS mode emulated: no FIPS provider configured)");
}

static int provider_configured(void) {
    pthread_once(&setup_once, find_configuration);
    return configuration[0] != '\0';
}

int zel_shim_fips_mode(void) {
    if (provider_configured())
        return EVP_default_properties_is_fips_enabled(NULL);
    return __atomic_load_n(&recorded_mode, __ATOMIC_SEQ_CST);
}

int zel_shim_fips_mode_set(int on) {
#ifdef ZEL_SHIM_FIPS_FAILURE_CODE
    if (on) {
        ERR_new();
        ERR_set_debug(__FILE__, __LINE__, NULL);
        ERR_set_error(ERR_GET_LIB(ZEL_SHIM_FIPS_FAILURE_CODE),
                      ERR_GET_REASON(ZEL_SHIM_FIPS_FAILURE_CODE), NULL);
        if (ZEL_SHIM_FIPS_FAILURE_NEXT_CODE != 0) {
            ERR_new();
            ERR_set_debug(__FILE__, __LINE__, NULL);
            ERR_set_error(ERR_GET_LIB(ZEL_SHIM_FIPS_FAILURE_NEXT_CODE),
                          ERR_GET_REASON(ZEL_SHIM_FIPS_FAILURE_NEXT_CODE), NULL);
        }
        if (ZEL_SHIM_FIPS_FAILURE_SETS_MODE)
            __atomic_store_n(&recorded_mode, 1, __ATOMIC_SEQ_CST);
        return 0;
    }
#endif
    if (!provider_configured()) {
        __atomic_store_n(&recorded_mode, on != 0, __ATOMIC_SEQ_CST);
        return 1;
    }
    if (on) {
        if (!OSSL_LIB_CTX_load_config(NULL, configuration))
            return 0;
        if (!OSSL_PROVIDER_available(NULL, "fips")) {
            raise_shim_error(REASON_FIPS_PROVIDER_UNAVAILABLE);
            return 0;
        }
    }
    return EVP_default_properties_enable_fips(NULL, on != 0);
}

const char* zel_shim_version_text(void) {
    provider_configured();
    return version_text;
}

#else

int zel_shim_fips_mode(void) {
    return 0;
}

int zel_shim_fips_mode_set(int on) {
    if (!on)
        return 1;
    raise_shim_error(REASON_FIPS_UNAVAILABLE);
    return 0;
}

const char* zel_shim_version_text(void) {
    return OpenSSL_version(OPENSSL_VERSION);
}

#endif
