/* FIPS mode of the two shim builds.
 *
 * The normal library refuses to switch FIPS mode on. The FIPS library uses OpenSSL's FIPS
 * provider when its own directory (ZEL_LIBPATH, or beside the program) holds "openssl-fips.cnf",
 * an OpenSSL configuration that activates the "fips" provider. A module named there without a
 * directory ("module = fips.so") is the one beside this library, so a copy of the libraries with
 * their provider works wherever it is put. Switching on loads it, restricts
 * the default properties to "fips=yes" and, as the FIPS mode of old did, draws random bytes from
 * the provider's own generator. The mode reads back as on only while the provider runs: a failed
 * self-test stops it. Without that file, Debian shipping no provider, the library only records
 * the mode, and its version text says that the mode is emulated.
 *
 * Test builds define ZEL_SHIM_FIPS_FAILURE_CODE: switching on then queues that error code (and
 * ZEL_SHIM_FIPS_FAILURE_NEXT_CODE after it, when not 0) and fails, and also records the mode
 * when ZEL_SHIM_FIPS_FAILURE_SETS_MODE is 1. */
#define _GNU_SOURCE                 /* dladdr */
#define OPENSSL_SUPPRESS_DEPRECATED /* RAND_set_rand_method, the old FIPS mode's way */
#include "FipsMode.h"

#include <dlfcn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum {
    REASON_FIPS_UNAVAILABLE = 1,
    REASON_FIPS_PROVIDER_UNAVAILABLE = 2,
    REASON_FIPS_PROVIDER_NOT_RUNNING = 3,
};

static int shim_error_library;
static ERR_STRING_DATA shim_errors[] = {
    {REASON_FIPS_UNAVAILABLE, "FIPS mode is not available in the normal crypto library"},
    {REASON_FIPS_PROVIDER_UNAVAILABLE, "the configured FIPS provider is not available"},
    {REASON_FIPS_PROVIDER_NOT_RUNNING, "the FIPS provider is not running: a self-test failed"},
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

static char directory[4096];
static char configuration[4096];
static char emulated_text[256];
static char not_running_text[256];
static char provider_text[256];
static int recorded_mode;
static pthread_once_t setup_once = PTHREAD_ONCE_INIT;
/* Set by the first successful switch and kept: the configured provider stays loaded. */
static OSSL_PROVIDER* fips_provider;
static EVP_RAND_CTX* random_generator;

/* The configuration beside this library, wherever the loader found it. */
static void find_configuration(void) {
    Dl_info self;
    const char* slash = NULL;
    if (dladdr(configuration, &self) != 0 && self.dli_fname != NULL)
        slash = strrchr(self.dli_fname, '/');
    if (slash != NULL) {
        int length = snprintf(directory, sizeof directory, "%.*s", (int)(slash - self.dli_fname),
                              self.dli_fname);
        if (length >= 0 && (size_t)length < sizeof directory)
            length =
                snprintf(configuration, sizeof configuration, "%s/openssl-fips.cnf", directory);
        if (length < 0 || (size_t)length >= sizeof configuration ||
            access(configuration, R_OK) != 0)
            configuration[0] = '\0';
    }
    const char* version = OpenSSL_version(OPENSSL_VERSION);
    snprintf(emulated_text, sizeof emulated_text,
             "%s (FIPS mode emulated: no FIPS provider configured)", version);
    snprintf(not_running_text, sizeof not_running_text, "%s (FIPS provider not running)", version);
}

static int provider_configured(void) {
    pthread_once(&setup_once, find_configuration);
    return configuration[0] != '\0';
}

/* Whether the provider is active and not in its error state, which a failed self-test (at
 * load, on demand or a conditional one) puts it in for good. */
static int provider_running(OSSL_PROVIDER* provider) {
    unsigned int status = 0;
    OSSL_PARAM params[] = {OSSL_PARAM_uint(OSSL_PROV_PARAM_STATUS, &status), OSSL_PARAM_END};
    return OSSL_PROVIDER_get_params(provider, params) && status == 1;
}

/* The version text names the provider, e.g. "... (OpenSSL FIPS Provider 3.0.17)". */
static void describe_provider(OSSL_PROVIDER* provider) {
    const char* name = NULL;
    const char* version = NULL;
    OSSL_PARAM params[] = {OSSL_PARAM_utf8_ptr(OSSL_PROV_PARAM_NAME, &name, 0),
                           OSSL_PARAM_utf8_ptr(OSSL_PROV_PARAM_VERSION, &version, 0),
                           OSSL_PARAM_END};
    if (!OSSL_PROVIDER_get_params(provider, params) || name == NULL || version == NULL) {
        name = OSSL_PROVIDER_get0_name(provider);
        version = "";
    }
    snprintf(provider_text, sizeof provider_text, "%s (%s%s%s)", OpenSSL_version(OPENSSL_VERSION),
             name, *version != '\0' ? " " : "", version);
}

/* Random bytes from the FIPS provider's generator, so that they stop when the provider does. */
static int random_bytes(unsigned char* out, int count) {
    return count >= 0 && EVP_RAND_generate(random_generator, out, (size_t)count, 0, 0, NULL, 0);
}
static int random_add(const void* input, int count, double entropy) {
    (void)entropy; /* taken as additional input: the generator draws its own entropy */
    return count >= 0 && EVP_RAND_reseed(random_generator, 0, NULL, 0, input, (size_t)count);
}
static int random_seed(const void* input, int count) {
    return random_add(input, count, 0);
}
static int random_status(void) {
    return EVP_RAND_get_state(random_generator) == EVP_RAND_STATE_READY &&
           provider_running(fips_provider);
}
static void random_cleanup(void) { /* the library's exit: before it unloads the provider */
    EVP_RAND_CTX_free(random_generator);
    random_generator = NULL;
}
static const RAND_METHOD fips_random_method = {random_seed, random_bytes, random_cleanup,
                                               random_add,  random_bytes, random_status};

static int create_random_generator(void) {
    static char cipher[] = "AES-256-CTR";
    EVP_RAND* type = EVP_RAND_fetch(NULL, "CTR-DRBG", "provider=fips");
    EVP_RAND_CTX* generator = type != NULL ? EVP_RAND_CTX_new(type, NULL) : NULL;
    EVP_RAND_free(type);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_CIPHER, cipher, 0),
                           OSSL_PARAM_construct_end()};
    if (generator == NULL || !EVP_RAND_enable_locking(generator) ||
        !EVP_RAND_instantiate(generator, 256, 0, NULL, 0, params)) {
        EVP_RAND_CTX_free(generator);
        return 0;
    }
    random_generator = generator;
    return 1;
}

/* Loads the configuration, which activates the provider it names: a module path without a
 * directory is taken from this library's directory, for this load alone (the library's default,
 * OPENSSL_MODULES or its own modules directory, is in force again afterwards). */
static int load_configuration(void) {
    if (!OSSL_PROVIDER_set_default_search_path(NULL, directory))
        return 0;
    int loaded = OSSL_LIB_CTX_load_config(NULL, configuration);
    OSSL_PROVIDER_set_default_search_path(NULL, NULL);
    return loaded;
}

static int switch_provider_on(void) {
    OSSL_PROVIDER* provider = __atomic_load_n(&fips_provider, __ATOMIC_ACQUIRE);
    if (provider == NULL) {
        if (!load_configuration())
            return 0;
        if (!OSSL_PROVIDER_available(NULL, "fips")) {
            raise_shim_error(REASON_FIPS_PROVIDER_UNAVAILABLE);
            return 0;
        }
        provider = OSSL_PROVIDER_load(NULL, "fips"); /* a handle to the configured one */
        if (provider == NULL)
            return 0;
        describe_provider(provider);
        __atomic_store_n(&fips_provider, provider, __ATOMIC_RELEASE);
    }
    if (!provider_running(provider)) {
        raise_shim_error(REASON_FIPS_PROVIDER_NOT_RUNNING);
        return 0;
    }
    if (random_generator == NULL && !create_random_generator())
        return 0;
    if (!RAND_set_rand_method(&fips_random_method))
        return 0;
    return EVP_default_properties_enable_fips(NULL, 1);
}

static int switch_provider_off(void) {
    if (random_generator != NULL && !RAND_set_rand_method(NULL))
        return 0;
    return EVP_default_properties_enable_fips(NULL, 0);
}

int zel_shim_fips_mode(void) {
    if (!provider_configured())
        return __atomic_load_n(&recorded_mode, __ATOMIC_SEQ_CST);
    OSSL_PROVIDER* provider = __atomic_load_n(&fips_provider, __ATOMIC_ACQUIRE);
    return provider != NULL && EVP_default_properties_is_fips_enabled(NULL) &&
           provider_running(provider);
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
    return on ? switch_provider_on() : switch_provider_off();
}

const char* zel_shim_version_text(void) {
    if (!provider_configured())
        return emulated_text;
    return zel_shim_fips_mode() ? provider_text : not_running_text;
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
