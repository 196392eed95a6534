#include "win32/internal/MachineKey.h"

#include "win32/ErrorCodes.h"
#include "win32/internal/DescriptorIO.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/SystemRoot.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {

namespace {

constexpr std::string_view magic = "ZMK1";
constexpr std::size_t fileSize = 4 + 16 + 32;
constexpr std::string_view fileName = "machine.key";

std::uint32_t FileError(const std::string& path, int error = errno) {
    return Win32ErrorFromErrnoForPath(error, OperationFamily::File, path.c_str());
}

// Sets `missing` when there is no key file at all.
std::uint32_t ReadKeyFile(const std::string& path, MachineKey& key, bool& missing) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    missing = file.Get() < 0 && errno == ENOENT;
    if (file.Get() < 0)
        return missing ? NTE_BAD_KEY_STATE : FileError(path);
    // The key protects every stored secret: a file that anyone else could have read, or that
    // another user owns (and so could have put there), is not trusted with them.
    struct stat status;
    if (::fstat(file.Get(), &status) != 0)
        return FileError(path);
    if (!S_ISREG(status.st_mode))
        return NTE_BAD_KEY_STATE;
    if (status.st_uid != ::geteuid())
        return ERROR_INVALID_OWNER;
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return ERROR_INVALID_SECURITY_DESCR;
    unsigned char content[fileSize + 1];
    int error;
    std::size_t filled = ReadUpTo(file.Get(), content, sizeof content, error);
    if (filled != fileSize || std::memcmp(content, magic.data(), magic.size()) != 0)
        return NTE_BAD_KEY_STATE;
    std::memcpy(key.id.data(), content + magic.size(), key.id.size());
    std::memcpy(key.secret.data(), content + magic.size() + key.id.size(), key.secret.size());
    return ERROR_SUCCESS;
}

// Writes a new key to a temporary file and links it into place, so that of two processes
// making the key at once one wins and both use its key.
std::uint32_t CreateKeyFile(const std::string& root, const std::string& path) {
    if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST)
        return FileError(root);
    Descriptor directory(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0)
        return FileError(root);
    unsigned char content[fileSize];
    std::memcpy(content, magic.data(), magic.size());
    if (RAND_bytes(content + magic.size(), static_cast<int>(fileSize - magic.size())) != 1)
        return NTE_BAD_KEY_STATE;
    // Named after the thread (thread ids are unique across the system), so that two makers
    // never share the file; a leftover of a dead thread under the same id may be wider open or a
    // link: never reuse it.
    std::string temporary = std::string(fileName) + ".tmp-" + std::to_string(::gettid());
    ::unlinkat(directory.Get(), temporary.c_str(), 0);
    // The key's name reaches the disk before any blob made under it can be stored: a key lost
    // in a crash would leave those blobs unreadable for good.
    int error = WriteFileDurably(
        {directory.Get(), temporary, std::string(fileName), Placement::Keep, 0600, true},
        [&](int fd) {
            int failure = 0;
            WriteAll(fd, content, sizeof content, -1, failure);
            return failure;
        });
    OPENSSL_cleanse(content, sizeof content);
    return error == 0 ? ERROR_SUCCESS : FileError(path, error);
}

} // namespace

std::uint32_t LoadMachineKey(bool create, MachineKey& key) {
    std::string root = SystemRoot();
    std::string path = root + "/" + std::string(fileName);
    bool missing = false;
    std::uint32_t code = ReadKeyFile(path, key, missing);
    if (!missing || !create)
        return code;
    // None yet. The new key is linked into place only if the name is still free, so when another
    // process put its key there meanwhile, that one stays and is the one read back: every
    // process ends up with the same key, whatever the timing.
    if ((code = CreateKeyFile(root, path)))
        return code;
    return ReadKeyFile(path, key, missing);
}

} // namespace win32
