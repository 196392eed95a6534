#include "win32/internal/SmallFiles.h"

#include "win32/ErrorCodes.h"
#include "win32/internal/DescriptorIO.h"
#include "win32/internal/ErrnoMapping.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace win32::detail {

bool ReadSmallFile(const std::string& path, std::string& content, std::size_t limit) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return false;
    content.resize(limit);
    int error = 0;
    content.resize(ReadUpTo(file.Get(), content.data(), limit, error));
    errno = error;
    return error == 0;
}

std::uint32_t ReplaceSmallFile(const std::string& path, std::string_view content, unsigned mode) {
    static std::atomic<std::uint64_t> counter{0};
    const std::size_t slash = path.rfind('/');
    const std::string folderPath = slash == 0 ? "/" : path.substr(0, slash);
    const Descriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return Win32ErrorFromErrnoForPath(errno, OperationFamily::Directory, folderPath.c_str());
    const std::string name = path.substr(slash + 1);
    const int error = WriteFileDurably(
        {folder.Get(),
         "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter), name,
         Placement::Replace, static_cast<mode_t>(mode), false},
        [&](int fd) {
            int writeError = 0;
            WriteAll(fd, content.data(), content.size(), -1, writeError);
            return writeError;
        });
    return error == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(error, OperationFamily::File);
}

} // namespace win32::detail
