/* Internals of the old library that OpenSSL 3 dropped without equivalent and that nothing in
 * this program calls: they exist so that the loader finds every name, and stop the process with
 * a message if anything ever does call one. No OpenSSL header here: some of these names are
 * still declared or defined as macros there. */
#include "crypto/crypto_wrapper_names.h"

#include <stdio.h>
#include <stdlib.h>

static void removed_function_called(const char* name) {
    fprintf(stderr,
            "Fatal: the crypto function %s was removed in OpenSSL 3 and has no equivalent.\n",
            name);
    abort();
}

#define ZEL_SHIM_DEFINE_System(name)
#define ZEL_SHIM_DEFINE_Shim(name)
#define ZEL_SHIM_DEFINE_Removed(name)                                                              \
    __attribute__((visibility("default"))) void name(void);                                        \
    void name(void) {                                                                              \
        removed_function_called(#name);                                                            \
    }
#define ZEL_SHIM_DEFINE(name, use, source) ZEL_SHIM_DEFINE_##source(name)
ZEL_CRYPTO_NAMES(ZEL_SHIM_DEFINE)
