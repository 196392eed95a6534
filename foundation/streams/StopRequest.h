// Asks the work in progress to stop; a normal condition, so no crash dump is written for it.
#pragma once

#include "foundation/core/DebuggableException.h"

class StopRequest : public DebuggableException, public NonDumpableException {};
