// The failures of reading JSON text and JSON values. None carries data; each reports its type
// name.
// Holds JSONTypeMismatch, NoSuchJSONValue, InvalidJSON and NoJSONValue.
#pragma once

#include "foundation/core/DebuggableException.h"

// A value is of another type than the reader asked for.
class JSONTypeMismatch : public DebuggableException {};

// A member or element that the reader needs is missing.
class NoSuchJSONValue : public DebuggableException {};

// The text is not JSON; thrown at the byte where that shows, or at the end of the text.
class InvalidJSON : public DebuggableException {};

// The tree builder was asked for a value it does not have.
class NoJSONValue : public DebuggableException {};
