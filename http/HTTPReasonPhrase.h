// The reason phrase the system writes for a status code.
#pragma once

#include "foundation/core/TextRange.h"

#include <cstdint>

// Empty for a code without a phrase of its own.
TextRange HTTPReasonPhrase(std::uint32_t statusCode) noexcept;
