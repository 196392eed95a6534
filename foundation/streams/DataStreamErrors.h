// The failures of the data-stream framework. None carries data; each reports its type name.
#pragma once

#include "foundation/core/DebuggableException.h"

// A reader's Read cannot fill the requested range.
class NoMoreData : public DebuggableException {};

// A filter or formatter has bytes to write and its output window is full.
class DataOverflow : public DebuggableException {};

// More bytes are pushed back than the push-back queue has room for.
class PushBackBufferOverflow : public DebuggableException {};
