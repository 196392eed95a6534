#include "foundation/core/CryptoWrapperErrors.h"

#include "foundation/core/MessageTemplate.h"
#include "foundation/core/Transcoding.h"

Crypto_wrapper_load_library_Failed::Crypto_wrapper_load_library_Failed(const char* libraryPath,
                                                                       const char* errorText)
    : ExceptionPL(ExpandTemplate2("Dynamic library failed to load ({p}): {e}",
                                  AnsiToU8(libraryPath), AnsiToU8(errorText))) {}

Crypto_wrapper_load_function_Failed::Crypto_wrapper_load_function_Failed(const char* functionName,
                                                                         const char* libraryPath)
    : ExceptionPL(ExpandTemplate2("Failed to load crypto function '{f}' from library '{p}'",
                                  AnsiToU8(functionName), AnsiToU8(libraryPath))),
      functionName_(functionName) {}

Crypto_wrapper_unload_library_Failed::Crypto_wrapper_unload_library_Failed(const char* libraryPath)
    : ExceptionPL(
          ExpandTemplate1("Failed to unload dynamic library '{p}'", AnsiToU8(libraryPath))) {}
