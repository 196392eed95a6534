// Makes trees of the shapes an application leaves behind and removes them as the service removes
// a deployed application (FileLocation::RemoveWithContents), empties them as it empties its
// folder (FileLocation::EmptyDirectory), or locks them down as it locks down its folders
// (SetTreeSecurity, mode 2, replacing the entries): the program side of the whole-command
// comparisons with rm -rf (docs/performance.md).
//   RemoveTreeCommand files <folder> <count>       <count> files of 0.2-4 KB, ten to a folder
//   RemoveTreeCommand chain <folder> <depth> [<n>] a chain of <depth> folders named "d" (or n
//                                                  d's; with "<n>x", n bytes from 0x80 to 0xBF,
//                                                  which begin no character; with "<n>e", "é"s),
//                                                  and in the last one a file of that name
//   RemoveTreeCommand pin|unpin <folder> [<n>]     makes that file immutable (as root), so that
//                                                  no removal can take it, or removable again
//   RemoveTreeCommand remove <folder>...           removes the first of the folders that exists
//   RemoveTreeCommand empty <folder>...            empties the first of the folders that exists
//   RemoveTreeCommand lockdown <folder>...         locks down the first of the folders that exists
// "remove", "empty" and "lockdown" take several folders so that a timed run can pick the next of
// trees made before; a failure's message goes to standard error.
#include "foundation/files/FileLocation.h"
#include "platform/DirectorySecurity.h"
#include "support/UnusualEntries.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void MakeFiles(const std::string& top, long count) {
    const std::string content(4096, 'x');
    std::string folder;
    for (long index = 0; index < count; ++index) {
        if (index % 10 == 0) {
            folder = top + "/f" + std::to_string(index / 10);
            if (::mkdir(top.c_str(), 0755) != 0 && errno != EEXIST)
                throw std::runtime_error(std::string("mkdir: ") + std::strerror(errno));
            if (::mkdir(folder.c_str(), 0755) != 0)
                throw std::runtime_error(std::string("mkdir: ") + std::strerror(errno));
        }
        const std::string path = folder + "/" + std::to_string(index) + ".txt";
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const std::size_t size = 200 + static_cast<std::size_t>(index * 397 % 3900);
        if (file < 0 || ::write(file, content.data(), size) != static_cast<ssize_t>(size))
            throw std::runtime_error(std::string("file: ") + std::strerror(errno));
        ::close(file);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 2 ? argv[1] : "";
    const bool folders = verb == "remove" || verb == "empty" || verb == "lockdown";
    const bool pin = verb == "pin" || verb == "unpin";
    if ((verb == "files" && argc != 4) || (verb == "chain" && argc != 4 && argc != 5) ||
        (pin && argc != 3 && argc != 4) ||
        (!folders && !pin && verb != "files" && verb != "chain")) {
        std::fprintf(stderr, "usage: RemoveTreeCommand files <folder> <count>\n"
                             "       RemoveTreeCommand chain <folder> <depth> [<n>]\n"
                             "       RemoveTreeCommand pin|unpin <folder> [<n>]\n"
                             "       RemoveTreeCommand remove|empty|lockdown <folder>...\n");
        return 2;
    }
    const int lengthArgument = verb == "chain" ? 4 : 3;
    const std::string length = argc > lengthArgument ? argv[lengthArgument] : "1";
    std::string name(std::atoi(length.c_str()), 'd');
    if (length.ends_with('x'))
        for (std::size_t index = 0; index < name.size(); ++index)
            name[index] = static_cast<char>(0x80 + index % 0x40);
    if (length.ends_with('e')) // letters beyond ASCII: "é", two bytes each
        for (std::size_t index = 0; index + 1 < name.size(); index += 2)
            name.replace(index, 2, "\xC3\xA9");
    try {
        if (verb == "files")
            MakeFiles(argv[2], std::atol(argv[3]));
        else if (verb == "chain" && ::mkdir(argv[2], 0755) == 0)
            testing_support::MakeFolderChain(argv[2], std::atoi(argv[3]), name);
        else if (pin && !testing_support::SetFolderChainEndImmutable(argv[2], verb == "pin", name))
            throw std::runtime_error(std::string("immutable flag: ") + std::strerror(errno));
        for (int index = 2; folders && index < argc; ++index) {
            struct stat status;
            if (::lstat(argv[index], &status) == 0) {
                if (verb == "remove")
                    FileLocation(argv[index]).RemoveWithContents();
                else if (verb == "empty")
                    FileLocation(argv[index]).EmptyDirectory();
                else
                    SetTreeSecurity(FileLocation(argv[index]), 2, true);
                break;
            }
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
