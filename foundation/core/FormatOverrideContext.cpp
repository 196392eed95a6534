#include "foundation/core/FormatOverrideContext.h"

#include "foundation/core/TextUtilities.h"

#include <algorithm>

const FormatOverride* FormatOverrideTable::Find(TextRange key) const noexcept {
    auto found = std::lower_bound(
        pairs_.begin(), pairs_.end(), key,
        [](const FormatOverride& pair, TextRange wanted) { return TextLess(pair.key, wanted); });
    if (found == pairs_.end() || !TextEquals(found->key, key))
        return nullptr;
    return &*found;
}

TextRange FormatOverrideTable::Lookup(TextRange key) const {
    const FormatOverride* found = Find(key);
    if (!found)
        throw FormatOverrideNotFound();
    return found->text;
}

FormatOverrideContext& FormatOverrideContext::Instance() {
    static FormatOverrideContext context;
    return context;
}

bool FormatOverrideContext::ContainsKey(TextRange key) const noexcept {
    return std::any_of(tables_.begin(), tables_.end(),
                       [&](const FormatOverrideTable* table) { return table->Contains(key); });
}

TextRange FormatOverrideContext::Text(TextRange key, TextRange defaultText) const noexcept {
    for (const FormatOverrideTable* table : tables_) {
        if (const FormatOverride* found = table->Find(key))
            return found->text;
    }
    return defaultText;
}

FormatOverrideContext::Registration
FormatOverrideContext::Register(const FormatOverrideTable& table) {
    tables_.push_front(&table);
    return tables_.begin();
}

void FormatOverrideContext::Remove(Registration registration) noexcept {
    tables_.erase(registration);
}
