#include "crypto/crypto_wrapper.h"

#include "win32/Library.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

#define ZEL_CRYPTO_NAME(name, use, source) #name,
constexpr const char* functionNames[] = {ZEL_CRYPTO_NAMES(ZEL_CRYPTO_NAME)};
#undef ZEL_CRYPTO_NAME
static_assert(std::size(functionNames) == crypto_wrapper_slot_count);

constexpr char normalBaseName[] = "libZELcrypto64";
constexpr char fipsBaseName[] = "libZELcryptoFIPS64";
constexpr char environmentPrefix[] = "ZEL_LIBPATH=";
constexpr char loadFailedMessage[] = "LoadLibrary failed.";

win32::HMODULE loadedModule;
char* libraryPath;
const char* libraryBaseName;
crypto_wrapper_function forwardingTable[crypto_wrapper_slot_count];

// The directory to load from: the first ZEL_LIBPATH= entry of the environment, even an empty
// one, wins over the caller's directory.
const char* ChooseDirectory(const char* callerDirectory) {
    for (const char* const* entry = win32::GetEnvironmentEntries(); entry && *entry; ++entry) {
        if (std::strncmp(*entry, environmentPrefix, sizeof environmentPrefix - 1) == 0)
            return *entry + sizeof environmentPrefix - 1;
    }
    return callerDirectory ? callerDirectory : "";
}

// directory + "/" + base name + suffix, or the bare file name for an empty directory, so that
// the platform's search order applies. Null when it cannot be allocated.
char* BuildLibraryPath(const char* directory, const char* baseName) {
    std::size_t directoryLength = std::strlen(directory);
    if (directoryLength > 0 && directory[directoryLength - 1] == '/')
        --directoryLength;
    const std::size_t baseLength = std::strlen(baseName);
    const std::size_t separatorLength = directoryLength > 0 ? 1 : 0;
    const std::size_t length =
        directoryLength + separatorLength + baseLength + sizeof win32::LibrarySuffix - 1;
    char* path = static_cast<char*>(std::malloc(length + 1));
    if (!path)
        return nullptr;
    char* end = path;
    std::memcpy(end, directory, directoryLength);
    end += directoryLength;
    if (separatorLength)
        *end++ = '/';
    std::memcpy(end, baseName, baseLength);
    std::memcpy(end + baseLength, win32::LibrarySuffix,
                sizeof win32::LibrarySuffix); // with the NUL
    return path;
}

} // namespace

extern "C" void crypto_wrapper_load(crypto_wrapper_status* status, int fips,
                                    const char* directory) {
    // An earlier library is forgotten, never freed: callers may still hold its functions.
    loadedModule = nullptr;
    libraryBaseName = nullptr;
    status->code = 0;
    std::free(libraryPath);
    libraryPath = nullptr;

    const char* baseName = fips ? fipsBaseName : normalBaseName;
    libraryPath = BuildLibraryPath(ChooseDirectory(directory), baseName);
    win32::HMODULE module = libraryPath ? win32::LoadLibraryA(libraryPath) : nullptr;
    if (!module) {
        status->code = 1;
        status->library_path = libraryPath;
        status->message = loadFailedMessage;
        return;
    }
    loadedModule = module;
    libraryBaseName = baseName;

    // Every name must resolve, even those nothing calls; only the first missing one is named.
    for (int slot = 0; slot < crypto_wrapper_slot_count; ++slot) {
        if (status->code != 0) {
            forwardingTable[slot] = nullptr;
            continue;
        }
        forwardingTable[slot] = win32::GetProcAddress(module, functionNames[slot]);
        if (!forwardingTable[slot]) {
            status->code = 2;
            status->function = functionNames[slot];
            status->library_path = libraryPath;
        }
    }
}

extern "C" const char* crypto_wrapper_library_name(void) {
    return libraryBaseName ? libraryBaseName : "";
}

extern "C" const char* crypto_wrapper_slot_name(crypto_wrapper_slot slot) {
    return functionNames[slot];
}

extern "C" crypto_wrapper_function crypto_wrapper_resolved(crypto_wrapper_slot slot) {
    return forwardingTable[slot];
}
