// The process-wide crypto set-up: loads the normal or the FIPS build of the crypto library,
// installs its thread callbacks, loads error texts and algorithms, seeds the random generator,
// arranges clean-up and puts the library into FIPS mode or keeps it out. It runs once per
// process; a later call may only confirm the mode.
#pragma once

// Load failures throw the loader errors (foundation/CryptoWrapperErrors.h) and leave the crypto
// library uninitialised, so a later call tries again. A FIPS mode that cannot be set, or a later
// call that asks for the other mode, throws ZEL_FIPS_mode_set_Failed; the library then stays
// initialised with FIPS mode off.
void InitializeCrypto(bool fips);
// As above, loading the library from `libraryDirectory` unless the environment names one
// (ZEL_LIBPATH=); null or empty: the library beside the program, then the system's search.
void InitializeCryptoFromDirectory(bool fips, const char* libraryDirectory);

// Throws OpenSSLNotInitialized before the set-up has run.
void RequireCryptoInitialized();
bool IsCryptoInitialized();
// Whether the set-up has run and the library is in FIPS mode.
bool IsFipsModeEnabled();
// "libZELcrypto64" or "libZELcryptoFIPS64".
const char* GetCryptoLibraryName();
// The loaded library's version text.
const char* GetCryptoLibraryVersion();
