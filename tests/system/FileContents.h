// Files as the tests compare them: whole, and whole folders.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace system_tests {

// The file's bytes; empty when it cannot be read.
std::string FileBytes(const std::string& path);

// Every regular file below `folder`, by its path relative to it, with its bytes.
std::map<std::string, std::string> FolderContents(const std::string& folder);

// The files, by their paths relative to the folders, that only one of the folders holds or
// that differ in their bytes; empty for two folders of the same files.
std::vector<std::string> DifferingFiles(const std::string& folder, const std::string& other);

// Whether both files can be read and hold the same bytes.
bool SameBytes(const std::string& path, const std::string& other);

} // namespace system_tests
