// Misuse of a URL view or builder: asking for a part the URL does not have, or a port that is
// not a number. Each error carries its own fixed message.
#pragma once

#include "foundation/core/DebuggableException.h"
#include "foundation/core/ExceptionPL.h"

class InvalidURLInfoUse : public ExceptionPL {
public:
    using ExceptionPL::ExceptionPL;
};

#define ZEL_URL_ERROR(Name, Part)                                                                  \
    class Name : public InvalidURLInfoUse {                                                        \
    public:                                                                                        \
        Name() : InvalidURLInfoUse(TextRange("URLInfo: Attempt to use missing " Part ".")) {}      \
    };

ZEL_URL_ERROR(NoSchemeError, "Scheme")
ZEL_URL_ERROR(NoAuthorityError, "Authority")
ZEL_URL_ERROR(NoUserInfoError, "UserInfo")
ZEL_URL_ERROR(NoHostError, "Host")
ZEL_URL_ERROR(NoPortError, "Port")
ZEL_URL_ERROR(NoPathError, "Path")
ZEL_URL_ERROR(NoQueryError, "Query")
ZEL_URL_ERROR(NoFragmentError, "Fragment")

#undef ZEL_URL_ERROR

class InvalidPortNumber : public InvalidURLInfoUse {
public:
    InvalidPortNumber() : InvalidURLInfoUse(TextRange("URLInfo: Invalid port number.")) {}
};

// A path segment that had to be ASCII was not.
class URLPathBuilderaNonAscii : public DebuggableException {};
