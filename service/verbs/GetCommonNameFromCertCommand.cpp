#include "service/verbs/GetCommonNameFromCertCommand.h"

#include "crypto/CryptoSetup.h"
#include "crypto/x509/AutoX509.h"
#include "service/ConsoleLine.h"

int GetCommonNameFromCertCommand(TextRange path) {
    InitializeCrypto(true);
    const AutoX509 certificate = ReadX509FromPEMFile(FileLocation(path));
    WriteConsoleLine(ConsoleStream::Output, GetSubjectCommonName(certificate.get()));
    return 0;
}
