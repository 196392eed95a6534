#include "crypto/bio/DataWriterBIO.h"

#include "crypto/OpenSSLError.h"

#include <cstring>
#include <openssl/err.h>

namespace {

constexpr int dataWriterType = 1024;

int Write(BIO* bio, const char* data, int count) {
    try {
        static_cast<DataWriter*>(BIO_get_data(bio))->Write(TextRange(data, data + count));
        return count;
    } catch (...) {
        return -1;
    }
}

int Puts(BIO* bio, const char* text) {
    return Write(bio, text, static_cast<int>(std::strlen(text)));
}

// Only a flush is understood; every other request is unsupported.
long Control(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int Destroy(BIO*) {
    return 1;
}

// Made once and kept for the process's life, since BIOs of it may live until exit.
const BIO_METHOD* DataWriterMethod() {
    static const BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(dataWriterType, "data writer");
        if (made == nullptr || !BIO_meth_set_write(made, Write) || !BIO_meth_set_puts(made, Puts) ||
            !BIO_meth_set_ctrl(made, Control) || !BIO_meth_set_destroy(made, Destroy)) {
            BIO_meth_free(made);
            throw NewBIOFailed();
        }
        return made;
    }();
    return method;
}

} // namespace

AutoBIO NewDataWriterBIO(DataWriter& writer) {
    ERR_clear_error();
    AutoBIO bio = NewBIO(DataWriterMethod());
    BIO_set_data(bio.get(), &writer);
    BIO_set_init(bio.get(), 1);
    return bio;
}
