#include "service/verbs/EncryptPasswordCommand.h"

#include "crypto/CryptoSetup.h"
#include "platform/TextObfuscator.h"
#include "service/ConsoleLine.h"

EmptyPasswordToEncrypt::EmptyPasswordToEncrypt()
    : ExceptionPL(TextRange("The Password to encrypt is empty")) {}

int EncryptPasswordCommand(TextRange password) {
    InitializeCrypto(true);
    if (password.IsEmpty())
        throw EmptyPasswordToEncrypt();
    PrintConsoleLine(ConsoleStream::Output, textobfuscator::ObfuscateIfNeeded(password));
    return 0;
}
