#include "service/NerioSystemDerivedKeyEncryptor.h"

NerioSystemDerivedKeyEncryptor::NerioSystemDerivedKeyEncryptor()
    : SystemDerivedKeyEncryptor(ReadInstallDate(), ReadMachineGuid(), ReadComputerName()) {}

AutoUString<UTF8> NerioSystemDerivedKeyEncryptor::Encrypt(TextRange plaintext) const {
    return EncryptToBase64(plaintext);
}
