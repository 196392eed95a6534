// The PEM files the build embedded as its trust data (crypto/CMakeLists.txt), and the DER of
// certificates to compare with them.
#pragma once

#include <openssl/x509.h>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> SplitFileList(const std::string& list) {
    std::vector<std::string> files;
    std::stringstream stream(list);
    for (std::string file; std::getline(stream, file, '|');)
        files.push_back(file);
    return files;
}

inline std::vector<std::string> TrustedRootFiles() {
    return SplitFileList(ZEL_TRUSTED_ROOT_FILES);
}

inline std::vector<std::string> EquivalentNameFiles() {
    return SplitFileList(ZEL_EQUIVALENT_NAME_FILES);
}

inline std::string CertificateDer(const X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}
