// Failures of a libcurl transfer. The message names the code with the text libcurl gave that
// code when the system was designed (a fixed table, so the texts stay the same whatever
// libcurl is installed), followed by the transfer's own error-buffer text when there is one.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/DebuggableException.h"
#include "foundation/core/ExceptionPL.h"

#include <cstdint>

namespace curl {

class Error : public ExceptionPL {
public:
    // An easy (transfer) result with the error-buffer text (ANSI code page; may be empty).
    static Error FromEasyCode(std::int32_t code, const char* errorBuffer = "");
    // A multi-interface result.
    static Error FromMultiCode(std::int32_t code);

    std::int32_t EasyCode() const noexcept { return easyCode_; }
    std::int32_t MultiCode() const noexcept { return multiCode_; }

private:
    Error(AutoUString<UTF8>&& message, std::int32_t easyCode, std::int32_t multiCode) noexcept
        : ExceptionPL(std::move(message)), easyCode_(easyCode), multiCode_(multiCode) {}

    std::int32_t easyCode_;
    std::int32_t multiCode_;
};

class easy_init_Failed : public DebuggableException {};
class multi_init_Failed : public DebuggableException {};
class curl_slist_append_Failed : public DebuggableException {};
class multi_info_read_Failed : public DebuggableException {};

// The fixed texts: "Unknown error" for codes the table does not know.
TextRange EasyCodeText(std::int32_t code) noexcept;
TextRange MultiCodeText(std::int32_t code) noexcept;

} // namespace curl
