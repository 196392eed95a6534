// The stand-in's I/O steps on file descriptors, written once: an owned descriptor, the read and
// write loops (interrupted and partial transfers go on), the directory flush, and the durable
// way to give a new file its name (`WriteFileDurably`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/types.h>

namespace win32 {

// An owned file descriptor; -1 when it holds none.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor();

    int Get() const noexcept { return fd_; }
    int Release() noexcept;

private:
    int fd_ = -1;
};

// Reads until `capacity` bytes or the end of the file. Returns the count read; `error` is the
// errno of a failed read, 0 when none failed.
std::size_t ReadUpTo(int fd, void* buffer, std::size_t capacity, int& error) noexcept;

// Writes all `size` bytes: at the file position when `offset` is negative, else from `offset`.
// Returns the count written; `error` is the errno of the write that failed (EIO for one that
// wrote nothing), 0 when all were written.
std::size_t WriteAll(int fd, const void* data, std::size_t size, std::int64_t offset,
                     int& error) noexcept;

// Calls `visit` for every entry of the open directory `directoryFd` ("." and ".." included),
// through a descriptor of its own. 0 or the errno.
int VisitDirectory(int directoryFd, const std::function<void(const dirent&)>& visit);

// Puts the names made, renamed or removed in a directory on disk. 0 or the errno.
int FlushDirectory(int directoryFd) noexcept;
int FlushDirectory(const std::string& path) noexcept;

// How a finished temporary file takes its final name.
enum class Placement {
    Replace, // renamed over whatever holds the name
    Keep,    // linked to the name when it is free; a file already there wins and stays
};

struct DurableWrite {
    int directoryFd;           // the folder of both names
    std::string temporaryName; // a name no other writer uses at the same time
    std::string finalName;
    Placement placement = Placement::Replace;
    mode_t mode = 0600;          // of the new file, before `fill` changes it
    bool flushDirectory = false; // also put the final name itself on disk
};

// 16 random hex digits, for a temporary name that no other writer, living or dead, holds.
std::string RandomHex();

// Makes the new file (never through a link; a temporary name already held is refused), lets
// `fill` write it (returning 0 or an errno), flushes it to disk and gives it its final name. The
// file has no name while it is filled where the file system allows (Linux's unnamed temporary
// files), so a writer killed meanwhile leaves nothing; elsewhere it is filled under the temporary
// name, which is gone afterwards whatever failed. A crash leaves the old file or the complete new
// one under the final name, never a torn one. Returns 0 or the errno of the failed step.
int WriteFileDurably(const DurableWrite& write, const std::function<int(int fd)>& fill);

} // namespace win32
