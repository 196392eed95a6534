// The supervisor's and its child's lines at "critical", where the service's wrapper log always
// takes them. Neither throws: a line that cannot be composed is lost, the caller goes on.
#pragma once

#include "foundation/core/TextRange.h"

void LogCritical(TextRange text) noexcept;
// `prefix` followed by the text of the exception being handled; call it inside a handler.
void LogCriticalException(TextRange prefix) noexcept;
