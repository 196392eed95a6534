// Keyed message texts that registered tables may replace at run time. The service registers no
// table, so every FormatString carries its default text. Not locked: register and remove tables
// only while no other thread formats.
// Holds FormatString, FormatOverride, FormatOverrideTable, FormatOverrideContext and the
// FormatOverrideNotFound error.
#pragma once

#include "foundation/core/DebuggableException.h"
#include "foundation/core/TextRange.h"

#include <list>
#include <span>
#include <utility>

class FormatOverrideNotFound : public DebuggableException {};

struct FormatOverride {
    TextRange key;
    TextRange text;
};

// A table of (key, text) pairs sorted by key then text; it does not own them.
class FormatOverrideTable {
public:
    explicit FormatOverrideTable(std::span<const FormatOverride> sortedPairs) noexcept
        : pairs_(sortedPairs) {}
    // The text of the first pair with that key; FormatOverrideNotFound when there is none.
    TextRange Lookup(TextRange key) const;
    bool Contains(TextRange key) const noexcept { return Find(key) != nullptr; }
    // The first pair with that key, or null.
    const FormatOverride* Find(TextRange key) const noexcept;

private:
    std::span<const FormatOverride> pairs_;
};

class FormatOverrideContext {
public:
    using Registration = std::list<const FormatOverrideTable*>::iterator;

    // The process-wide context, empty until a table is registered.
    static FormatOverrideContext& Instance();

    bool ContainsKey(TextRange key) const noexcept;
    TextRange Text(TextRange key) const noexcept { return Text(key, key); }
    // The text of the newest registered table that has the key, otherwise `defaultText`.
    TextRange Text(TextRange key, TextRange defaultText) const noexcept;
    // The newest table is consulted first. The table must outlive its registration.
    Registration Register(const FormatOverrideTable& table);
    void Remove(Registration registration) noexcept;

private:
    std::list<const FormatOverrideTable*> tables_;
};

// A keyed message text: the override context's text for the key, or the default.
struct FormatString {
    FormatString(TextRange formatKey, TextRange defaultText) noexcept
        : key(formatKey), text(FormatOverrideContext::Instance().Text(formatKey, defaultText)) {}

    TextRange key;
    TextRange text;
};
