#include "crypto/ciphers/RandomBytes.h"

#include "crypto/OpenSSLError.h"

#include <algorithm>
#include <climits>
#include <openssl/err.h>
#include <openssl/rand.h>

void RandomBytesInto(std::uint8_t* buffer, std::size_t count) {
    ERR_clear_error();
    // The library counts in int.
    for (std::size_t done = 0; done < count;) {
        const int piece = static_cast<int>(std::min<std::size_t>(count - done, INT_MAX));
        if (RAND_bytes(buffer + done, piece) <= 0) // -1: the generator cannot serve at all
            throw RAND_bytesFailed();
        done += static_cast<std::size_t>(piece);
    }
}

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    RandomBytesInto(bytes.data(), count);
    return bytes;
}
