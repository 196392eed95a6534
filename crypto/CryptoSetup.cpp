#include "crypto/CryptoSetup.h"

#include "crypto/OpenSSLError.h"
#include "crypto/crypto_wrapper.h"
#include "crypto/trust/EquivalentNamePairs.h"
#include "foundation/core/CryptoWrapperErrors.h"
#include "foundation/threads/Locks.h"
#include "foundation/threads/ThreadExitCallbacks.h"
#include "win32/CurrentThread.h"

#include <cstdlib>
#include <memory>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <string>

namespace {

// The library's "failure accepted" code when switching FIPS mode on.
constexpr unsigned long acceptedFipsFailure = 114;
constexpr int lockModeBit = 1; // CRYPTO_LOCK of the old locking interface
constexpr int seedingAttempts = 3;

CriticalSection initializationLock;
bool initialized = false;

// The library's lock array: one section per lock index, and the holder of each entered one.
struct LockTable {
    explicit LockTable(int count)
        : sections(std::make_unique<CriticalSection[]>(count)),
          holders(std::make_unique<CriticalSectionLock[]>(count)) {}
    std::unique_ptr<CriticalSection[]> sections;
    std::unique_ptr<CriticalSectionLock[]> holders;
};
LockTable* lockTable;

// The loaded library's functions that the set-up calls; valid after a load with code 0.
int FipsMode() {
    return CryptoWrapperFunction<int()>(crypto_wrapper_slot_FIPS_mode)();
}
int FipsModeSet(int on) {
    return CryptoWrapperFunction<int(int)>(crypto_wrapper_slot_FIPS_mode_set)(on);
}
void RemoveErrorState() {
    CryptoWrapperFunction<void(unsigned long)>(crypto_wrapper_slot_ERR_remove_state)(0);
}

void CryptoLockingCallback(int mode, int index, const char*, int) {
    if (mode & lockModeBit) {
        CriticalSectionLock entered(lockTable->sections[index]);
        lockTable->holders[index] = std::move(entered);
    } else {
        CriticalSectionLock released = std::move(lockTable->holders[index]);
    }
}

unsigned long CryptoThreadIdCallback() {
    return win32::GetCurrentThreadId();
}

void CryptoThreadExitCleanup() {
    RemoveErrorState();
}

void CryptoCleanupAtExit() {
    CryptoWrapperFunction<void()>(crypto_wrapper_slot_EVP_cleanup)();
    RemoveErrorState();
    CryptoWrapperFunction<void()>(crypto_wrapper_slot_ERR_free_strings)();
    CryptoWrapperFunction<void()>(crypto_wrapper_slot_CRYPTO_cleanup_all_ex_data)();
}

void LoadLibrary(bool fips, const char* directory) {
    crypto_wrapper_status status{};
    crypto_wrapper_load(&status, fips ? 1 : 0, directory);
    switch (status.code) {
    case 0:
        return;
    case 1:
        throw Crypto_wrapper_load_library_Failed(status.library_path, status.message);
    case 2:
        throw Crypto_wrapper_load_function_Failed(status.function, status.library_path);
    default:
        throw Crypto_wrapper_unload_library_Failed(status.library_path);
    }
}

void InstallThreadCallbacks() {
    const int count = CryptoWrapperFunction<int()>(crypto_wrapper_slot_CRYPTO_num_locks)();
    lockTable = new LockTable(count); // lives as long as the library may call back
    CryptoWrapperFunction<void(void (*)(int, int, const char*, int))>(
        crypto_wrapper_slot_CRYPTO_set_locking_callback)(CryptoLockingCallback);
    CryptoWrapperFunction<void(unsigned long (*)())>(crypto_wrapper_slot_CRYPTO_set_id_callback)(
        CryptoThreadIdCallback);
}

// No OpenSSL configuration file is read: the set-up itself decides what the library does (the
// FIPS library loads its own when switched on), and reading the system's file cost about 0.3 ms
// of every start. Declined once, no configuration is loaded for the rest of the process, not by
// libcurl's initialisation either.
void LoadTextsAndAlgorithms() {
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    CryptoWrapperFunction<void()>(crypto_wrapper_slot_ERR_load_crypto_strings)();
    CryptoWrapperFunction<void()>(crypto_wrapper_slot_OPENSSL_add_all_algorithms_noconf)();
}

// A generator still unseeded after the last poll is reported by the first RAND_bytes failure.
void SeedRandomGenerator() {
    for (int attempt = 0; attempt < seedingAttempts; ++attempt) {
        if (CryptoWrapperFunction<int()>(crypto_wrapper_slot_RAND_status)())
            return;
        CryptoWrapperFunction<int()>(crypto_wrapper_slot_RAND_poll)();
    }
}

// Switching on may fail with the accepted code; the mode is then read again, since the library
// may still be out of FIPS mode, and whatever the failure queued is dropped. On any other failure
// the mode is switched off and the failure reported with the library's queued reasons.
void SwitchFipsMode(bool fips) {
    ERR_clear_error();
    if (FipsModeSet(fips ? 1 : 0))
        return;
    if (fips && ERR_peek_error() == acceptedFipsFailure) {
        ERR_clear_error(); // an accepted failure leaves nothing for a later failure's message
        if (FipsMode() != 0)
            return;
    }
    FipsModeSet(0);
    throw ZEL_FIPS_mode_set_Failed();
}

} // namespace

void InitializeCrypto(bool fips, const std::optional<FileLocation>& libraryDirectory) {
    const CriticalSectionLock lock(initializationLock);
    if (initialized) {
        if ((FipsMode() != 0) == fips)
            return;
        ERR_clear_error();
        throw ZEL_FIPS_mode_set_Failed();
    }
    std::string directory;
    if (libraryDirectory) {
        const FileLocation& location = *libraryDirectory;
        directory = (location.IsDirectory() ? location : location.Parent()).ToString();
    }
    LoadLibrary(fips, directory.c_str());
    InstallThreadCallbacks();
    LoadTextsAndAlgorithms();
    SeedRandomGenerator();
    RegisterThreadExitCallback(CryptoThreadExitCleanup);
    std::atexit(CryptoCleanupAtExit);
    initialized = true;
    CryptoWrapperFunction<int(const char*)>(crypto_wrapper_slot_ASN1_STRING_set_default_mask_asc)(
        "default");
    if ((FipsMode() != 0) != fips) {
        SwitchFipsMode(fips);
        BuildEquivalentNamePairs();
    }
}

void InitializeCrypto(bool fips) {
    InitializeCrypto(fips, std::nullopt);
}

void RequireCryptoInitialized() {
    if (!IsCryptoInitialized())
        throw OpenSSLNotInitialized();
}

bool IsCryptoInitialized() {
    const CriticalSectionLock lock(initializationLock);
    return initialized;
}

bool IsFipsModeEnabled() {
    const CriticalSectionLock lock(initializationLock);
    return initialized && FipsMode() != 0;
}

const char* GetCryptoLibraryName() {
    RequireCryptoInitialized();
    const CriticalSectionLock lock(initializationLock);
    return crypto_wrapper_library_name();
}

const char* GetCryptoLibraryVersion() {
    RequireCryptoInitialized();
    return CryptoWrapperFunction<const char*(int)>(crypto_wrapper_slot_SSLeay_version)(0);
}
