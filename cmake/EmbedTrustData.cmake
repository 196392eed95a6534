# Writes the C++ source of the embedded trust data (crypto/trust/EmbeddedTrustData.h) from PEM
# files: each certificate is kept as the base64 text of its DER, the body of its PEM block.
# Run as: cmake -DROOTS=a|b -DEQUIVALENTS=c|d|... -DOUTPUT=file.cpp -P EmbedTrustData.cmake
string(REPLACE "|" ";" roots "${ROOTS}")
string(REPLACE "|" ";" equivalents "${EQUIVALENTS}")

# The base64 body of the one certificate a PEM file holds.
function(certificate_base64 file result)
  file(READ "${file}" pem)
  string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----[^-]*-----END CERTIFICATE-----" blocks "${pem}")
  list(LENGTH blocks count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${file}: holds ${count} PEM certificates, not one")
  endif()
  string(REGEX REPLACE "-----(BEGIN|END) CERTIFICATE-----" "" body "${blocks}")
  string(REGEX REPLACE "[\r\n\t ]" "" body "${body}")
  if(NOT body MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "${file}: the certificate is not base64")
  endif()
  set(${result} "${body}" PARENT_SCOPE)
endfunction()

list(LENGTH roots root_count)
if(NOT root_count EQUAL 2)
  message(FATAL_ERROR "ZEL_TRUSTED_ROOTS names ${root_count} files: the trusted root and the SHA-1 trusted root")
endif()
list(LENGTH equivalents equivalent_count)
math(EXPR odd "${equivalent_count} % 2")
if(odd)
  message(FATAL_ERROR "ZEL_EQUIVALENT_NAME_CERTIFICATES names ${equivalent_count} files: two per pair")
endif()

list(GET roots 0 trusted_file)
list(GET roots 1 sha1_file)
certificate_base64("${trusted_file}" trusted)
certificate_base64("${sha1_file}" sha1)
set(items "")
foreach(file ${equivalents})
  certificate_base64("${file}" text)
  string(APPEND items "    \"${text}\",\n")
endforeach()
if(equivalent_count EQUAL 0)
  set(items "    nullptr,\n")
endif()

file(WRITE "${OUTPUT}.new" "// Made by cmake/EmbedTrustData.cmake from the files ZEL_TRUSTED_ROOTS and
// ZEL_EQUIVALENT_NAME_CERTIFICATES name. Do not edit.
#include \"crypto/trust/EmbeddedTrustData.h\"

namespace EmbeddedTrustData {

const char* const trustedRoot = \"${trusted}\";
const char* const sha1TrustedRoot = \"${sha1}\";
const char* const equivalentNameCertificates[] = {
${items}};
const std::size_t equivalentNameCertificateCount = ${equivalent_count};

} // namespace EmbeddedTrustData
")
# Replaced only when it changed, so an unchanged certificate set rebuilds nothing.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
