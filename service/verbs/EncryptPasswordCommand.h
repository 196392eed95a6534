// "--encrypt P": prints the password in the managing agent's obfuscated form ("{obf}...", the
// form its password settings take); a password already in that form is printed as it is.
#pragma once

#include "foundation/core/ExceptionPL.h"

class EmptyPasswordToEncrypt : public ExceptionPL {
public:
    EmptyPasswordToEncrypt();
};

// 0 once the line is printed. EmptyPasswordToEncrypt ("The Password to encrypt is empty"), and
// the failures of the crypto set-up and the obfuscation, reach the caller.
int EncryptPasswordCommand(TextRange password);
