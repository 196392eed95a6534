// The failures of numeral parsing and formatting. None carries data; each reports its type name.
#pragma once

#include "foundation/core/DebuggableException.h"

// An empty text, or a byte that is not allowed in the numeral.
class NotANumeral : public DebuggableException {};

// The value does not fit the target width.
class NumeralTooLarge : public DebuggableException {};

// A fixed-capacity text cannot hold what is asked of it.
class ConstDataCapacityExceeded : public DebuggableException {};
