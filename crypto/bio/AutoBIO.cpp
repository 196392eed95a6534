#include "crypto/bio/AutoBIO.h"

#include "crypto/OpenSSLError.h"
#include "foundation/files/FileErrorTables.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"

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
    // Opened here rather than by the BIO so that a child started meanwhile does not inherit it,
    // and as a file only: a folder, a device or a pipe without a writer (which would block the
    // open for ever) is refused at once.
    win32::HANDLE handle = win32::CreateFileW(
        path.ToString().c_str(), win32::GENERIC_READ,
        win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE, nullptr,
        win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    std::FILE* file =
        handle == win32::INVALID_HANDLE_VALUE ? nullptr : win32::OpenStreamOnHandle(handle, "rb");
    if (file == nullptr) {
        const win32::DWORD error = win32::GetLastError();
        if (error == win32::ERROR_FILE_NOT_FOUND || error == win32::ERROR_PATH_NOT_FOUND) {
            ERR_raise(ERR_LIB_BIO, BIO_R_NO_SUCH_FILE);
            throw BIO_read_filenameFailed();
        }
        // Anything else is the file's own fault, told with its location (what is no file is
        // refused with "Access is denied", as Windows refuses it).
        ThrowFileError(FileErrorTable::Opening, error, path.Text());
        throw BIO_read_filenameFailed(); // a code no table takes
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
