// Data that does not follow its format (an archive record with an unknown kind, a file that
// does not start with the expected signature).
#pragma once

#include "foundation/core/DebuggableException.h"

class FormatError : public DebuggableException {};
