#include "support/pki/FileBytes.h"

#include "support/pki/PkiError.h"

#include <fstream>
#include <iterator>

namespace testing_support::pki {

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw PkiError("PKI builder: cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PkiError("PKI builder: cannot read " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw PkiError("PKI builder: cannot read " + path);
    return bytes;
}

} // namespace testing_support::pki
