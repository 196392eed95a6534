// The names of the hash algorithms the system accepts, their numeric identifiers (the crypto
// library's NIDs) and the ";"-separated name lists of the site masthead.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/ExceptionPL.h"

#include <vector>

inline constexpr int MD5NID = 4;
inline constexpr int SHA1NID = 64;
inline constexpr int SHA256NID = 672;
inline constexpr int SHA384NID = 673;
inline constexpr int SHA512NID = 674;
inline constexpr int SHA224NID = 675;

// "Invalid hash algorithm name ({name})"
class InvalidHashAlgorithmName : public ExceptionPL {
public:
    explicit InvalidHashAlgorithmName(TextRange name);
};

// "Invalid hash algorithm NID ({nid})"
class InvalidHashAlgorithmNID : public ExceptionPL {
public:
    explicit InvalidHashAlgorithmNID(int nid);
};

// Names in their order, duplicates allowed.
using HashAlgorithmNameList = std::vector<AutoUString<UTF8>>;

// The NID of "md5", "sha1", "sha224", "sha256", "sha384" or "sha512", letters in any case, with
// an optional "-" after "sha" and at most one "pgp-" or "rsa-" prefix; 0 for anything else.
int HashAlgorithmNID(TextRange name) noexcept;
// The canonical (lower-case, unprefixed) name; InvalidHashAlgorithmNID for another NID.
TextRange HashAlgorithmName(int nid);
bool IsHashAlgorithmName(TextRange name) noexcept;
bool IsHashAlgorithmNID(int nid) noexcept;
// Appends the name as written; InvalidHashAlgorithmName, with the list unchanged, when
// HashAlgorithmNID does not know it.
void AddHashAlgorithmName(HashAlgorithmNameList& list, TextRange name);

// "sha256" then "sha1": what is allowed until the masthead says otherwise.
HashAlgorithmNameList DefaultHashAlgorithmNameList();

// Splits the text at ";": the whole text and each rest after a ";" lose white space at both
// ends, each name its trailing blanks. Empty names are kept and nothing is validated.
HashAlgorithmNameList ParseHashAlgorithmNameList(TextRange text);
