#include "crypto/bio/AutoBIO.h"

#include "crypto/OpenSSLError.h"
#include "win32/NativePath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <openssl/err.h>

void FreeBIOChain(BIO* head) noexcept {
    while (head != nullptr) {
        BIO* next = BIO_pop(head);
        BIO_free(head);
        head = next;
    }
}

AutoBIO NewBIO(const BIO_METHOD* method) {
    return HoldOrThrow<NewBIOFailed, AutoBIO>([&] { return BIO_new(method); });
}

AutoBIO NewMemoryBIO(TextRange bytes) {
    if (bytes.Length() > INT_MAX) {
        ERR_clear_error();
        throw NewBIOFailed();
    }
    // The library refuses a null pointer even for no bytes.
    const char* begin = bytes.IsEmpty() ? "" : bytes.begin;
    return HoldOrThrow<NewBIOFailed, AutoBIO>(
        [&] { return BIO_new_mem_buf(begin, static_cast<int>(bytes.Length())); });
}

AutoBIO OpenFileBIOForReading(const FileLocation& path) {
    AutoBIO bio = NewBIO(BIO_s_file());
    // Opened here rather than by the BIO so that a child started meanwhile does not inherit it.
    const std::string nativePath = win32::NativePath(path.ToString());
    std::FILE* file = std::fopen(nativePath.c_str(), "rbe");
    if (file == nullptr) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        ERR_raise(ERR_LIB_BIO, missing ? BIO_R_NO_SUCH_FILE : ERR_R_SYS_LIB);
        throw BIO_read_filenameFailed();
    }
    BIO_set_fp(bio.get(), file, BIO_CLOSE);
    return bio;
}

void WriteToBIO(BIO* bio, TextRange bytes) {
    // The library counts in int: a larger range goes in pieces, each of which must be taken whole.
    constexpr std::size_t largestPiece = std::size_t{1} << 30;
    ERR_clear_error();
    for (const char* position = bytes.begin; position < bytes.end;) {
        const int count =
            static_cast<int>(std::min<std::size_t>(bytes.end - position, largestPiece));
        if (BIO_write(bio, position, count) != count)
            throw BIOWriteFailed();
        position += count;
    }
}

void FlushBIO(BIO* bio) {
    ERR_clear_error();
    if (BIO_flush(bio) <= 0)
        throw FlushBIOFailed();
}

std::string TextWrittenToMemoryBIO(const std::function<void(BIO*)>& write) {
    const AutoBIO bio = NewBIO(BIO_s_mem());
    write(bio.get());
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &bytes);
    return std::string(bytes, length > 0 ? static_cast<std::size_t>(length) : 0);
}
