// Encryption of a secret under a key that no file holds: AES-256-CBC whose key and IV are
// derived, each time an encryptor is made, from three values that identify the installation.
// Anyone on the machine can derive them again, so the text is bound to the machine rather than
// protected by a stored key. The decrypting side lives outside this program and repeats exactly:
//
//   key     = the first 32 bytes of SHA-512 (machine GUID + installation date)
//   IV      = the first 16 bytes of SHA-512 (computer name + installation date)
//   message = "ZEL_" + Base64 of 9 random bytes (12 characters) + plaintext, PKCS #7 padded
//   result  = Base64 of the cipher text
//
// and drops the first 16 characters of the decrypted message. All texts are UTF-8 bytes, joined
// without a separator. Key and IV exist only in memory: never written, logged or returned.
#pragma once

#include "crypto/ciphers/SymmetricCipher.h"
#include "foundation/core/AutoUString.h"

class SystemDerivedKeyEncryptor {
public:
    // The machine values as the reading functions give them; an empty one still yields a key and
    // an IV. OpenSSLNotInitialized before the crypto set-up.
    SystemDerivedKeyEncryptor(TextRange installDate, TextRange machineGuid, TextRange computerName);
    virtual ~SystemDerivedKeyEncryptor() = default;
    SystemDerivedKeyEncryptor(const SystemDerivedKeyEncryptor&) = delete;
    SystemDerivedKeyEncryptor& operator=(const SystemDerivedKeyEncryptor&) = delete;

    // The message form above; a fresh random part every call.
    virtual AutoUString<UTF8> Encrypt(TextRange plaintext) const;

    // The machine values from HKEY_LOCAL_MACHINE, each the empty text when its key or value
    // cannot be read; nothing is trimmed or normalised. They use no object, so a derived
    // constructor reads them before this part exists.
    // "InstallDate" of "SOFTWARE\Microsoft\Windows NT\CurrentVersion": a 4-byte REG_DWORD as
    // decimal digits without leading zeros; any other type or size is empty.
    static AutoUString<UTF8> ReadInstallDate();
    // "MachineGuid" of "SOFTWARE\Microsoft\Cryptography", a REG_SZ.
    static AutoUString<UTF8> ReadMachineGuid();
    // "ComputerName" of "System\CurrentControlSet\Control\ComputerName\ComputerName", a REG_SZ.
    static AutoUString<UTF8> ReadComputerName();

protected:
    // Base64 of the AES-256-CBC cipher text of `message` under the derived key and IV.
    AutoUString<UTF8> EncryptToBase64(TextRange message) const;

private:
    CipherParameters parameters_;
};
