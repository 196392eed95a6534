#include "foundation/logging/LogWriter.h"

AutoUString<UTF8> LogWriter::FormatDetailed(TextRange, std::int32_t, std::int32_t, TextRange,
                                            std::int32_t, std::int32_t, std::int32_t, const void*,
                                            TextRange) {
    return AutoUString<UTF8>("Not implemented ... ");
}
