// The program's arguments as the verbs see them: UTF-8 texts, element 0 the program, element 1
// the verb.
#pragma once

#include "foundation/core/AutoUString.h"

#include <span>

using CommandArguments = std::span<const AutoUString<UTF8>>;
