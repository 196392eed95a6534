// The process-wide crypto set-up: loads the normal or the FIPS build of the crypto library,
// installs its thread callbacks, loads error texts and algorithms, seeds the random generator,
// arranges clean-up and puts the library into FIPS mode or keeps it out. It runs once per
// process; a later call may only confirm the mode.
#pragma once

#include "foundation/files/FileLocation.h"

#include <optional>

// Load failures throw the loader errors (foundation/CryptoWrapperErrors.h) and leave the crypto
// library uninitialised, so a later call tries again. A FIPS mode that cannot be set, or a later
// call that asks for the other mode, throws ZEL_FIPS_mode_set_Failed; the library then stays
// initialised with FIPS mode off.
// The library is taken from the directory that the environment entry ZEL_LIBPATH= names, else
// beside the program, else from the system's search.
void InitializeCrypto(bool fips);
// As above, but without the environment entry from `libraryDirectory`: a directory, or the
// directory of the file it names. Unreadable attributes throw InvalidFileAttrs.
void InitializeCrypto(bool fips, const std::optional<FileLocation>& libraryDirectory);

// Throws OpenSSLNotInitialized before the set-up has run.
void RequireCryptoInitialized();
bool IsCryptoInitialized();
// Whether the set-up has run and the library is in FIPS mode.
bool IsFipsModeEnabled();
// "libZELcrypto64" or "libZELcryptoFIPS64".
const char* GetCryptoLibraryName();
// The loaded library's version text.
const char* GetCryptoLibraryVersion();
