#include "support/SmallFileSystem.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

namespace {

// The first byte of the child's answer.
constexpr char unavailable = 'U';
constexpr char answered = 'A';

bool WriteWhole(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

bool MountSmallFileSystem(const std::string& folder, std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

} // namespace

std::optional<std::string> RunWithSmallFileSystem(const std::string& folder, std::size_t bytes,
                                                  const std::function<std::string()>& work) {
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0)
        return "no pipe to the child";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(answer[0]);
        ::close(answer[1]);
        return "no child";
    }
    if (child == 0) {
        ::close(answer[0]);
        std::string text(1, unavailable);
        if (MountSmallFileSystem(folder, bytes)) {
            try {
                text = answered + work();
            } catch (const std::exception& failure) {
                text = std::string(1, answered) + "work failed: " + failure.what();
            }
        }
        ::_exit(WriteWhole(answer[1], text) ? 0 : 1);
    }
    ::close(answer[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(answer[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(answer[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        return "the child failed (wait status " + std::to_string(status) + ")";
    if (text[0] == unavailable)
        return std::nullopt;
    return text.substr(1);
}

void FillFileSystem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Large pieces first, then single bytes for the last page's rest.
    const std::vector<char> block(1 << 16, 'f');
    for (const std::size_t piece : {block.size(), std::size_t{4096}, std::size_t{1}}) {
        while (::write(fd, block.data(), piece) > 0) {
        }
    }
    ::close(fd);
}

} // namespace testing_support
