// A structured header field (a Content-Type) that does not follow its grammar, or a multipart
// boundary that no delimiter can be made of.
#pragma once

#include "foundation/core/DebuggableException.h"

class InvalidMIMEData : public DebuggableException {};
