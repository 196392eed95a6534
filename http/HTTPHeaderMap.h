// Header fields by name: names compare ignoring ASCII case, so "Set-Cookie" and "set-cookie"
// share one entry, which keeps the spelling first added; each name's values stay in arrival
// order. Serves both as the request's headers and as a response's.
#pragma once

#include "foundation/core/AsciiCase.h"
#include "foundation/core/AutoUString.h"
#include "foundation/core/ExceptionPL.h"

#include <cstdint>
#include <map>
#include <vector>

// The headers held would pass the process's limit.
class HTTPHeadersTooLarge : public ExceptionPL {
public:
    HTTPHeadersTooLarge();
};

// The process-wide limit, in bytes of the size estimate, of every map; 0xFFFFFFFF at start.
std::uint32_t HTTPHeaderSizeLimit() noexcept;
void SetHTTPHeaderSizeLimit(std::uint32_t bytes) noexcept;

class HTTPHeaderMap {
public:
    struct NameLess {
        using is_transparent = void;
        bool operator()(TextRange a, TextRange b) const noexcept {
            return CompareIgnoringAsciiCase(a, b) < 0;
        }
    };
    using Values = std::vector<CopiedUString<UTF8>>;
    using Entries = std::map<CopiedUString<UTF8>, Values, NameLess>;

    // Throws HTTPHeadersTooLarge, adding nothing, when the estimate of the map with the new
    // field would pass the limit.
    void Add(TextRange name, TextRange value);
    // Null when there is no such name.
    const Values* Find(TextRange name) const;

    const Entries& All() const noexcept { return entries_; }
    bool IsEmpty() const noexcept { return entries_.empty(); }
    void Clear() noexcept;

    // Each (name, value): names in map order, each name's values in arrival order.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (const auto& [name, values] : entries_)
            for (const auto& value : values)
                visit(name.Text(), value.Text());
    }

private:
    std::uint64_t EntryEstimate(const CopiedUString<UTF8>& name, const Values& values) const;

    Entries entries_;
    // The size estimate of everything held, kept as fields are added.
    std::uint64_t estimate_ = 0;
};
