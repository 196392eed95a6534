#include "crypto/trust/X509NameComparison.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

int Lower(char c) {
    return std::tolower(static_cast<unsigned char>(c));
}

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

TextRange Bytes(const ASN1_STRING* value) {
    const auto* data = reinterpret_cast<const char*>(ASN1_STRING_get0_data(value));
    return TextRange(data, data + ASN1_STRING_length(value));
}

TextRange Trimmed(TextRange text) {
    const char* begin = text.begin;
    const char* end = text.end;
    while (begin < end && IsSpace(*begin))
        ++begin;
    while (end > begin && IsSpace(end[-1]))
        --end;
    return TextRange(begin, end);
}

// Byte comparison of the value's first k bytes with the prefix's, k the shorter length.
bool IsPrefixMatch(TextRange value, std::string_view prefix) {
    const std::size_t k = std::min<std::size_t>(value.Length(), prefix.size());
    return std::memcmp(value.begin, prefix.data(), k) == 0;
}

// The position of the next entry to compare at or below `position`, counting the skipped ones
// in `skipped`; -1 when every entry down to the first is skipped.
int NextCompared(const X509_NAME* name, int position, int& skipped) {
    while (position >= 0 && IsSkippedNameEntry(X509_NAME_get_entry(name, position))) {
        ++skipped;
        --position;
    }
    return position;
}

int CompareValues(const X509_NAME_ENTRY* p, const X509_NAME_ENTRY* q) {
    const ASN1_STRING* x = X509_NAME_ENTRY_get_data(p);
    const ASN1_STRING* y = X509_NAME_ENTRY_get_data(q);
    if (ASN1_STRING_type(x) != ASN1_STRING_type(y))
        return ASN1_STRING_type(x) - ASN1_STRING_type(y);
    if (ASN1_STRING_type(x) == V_ASN1_PRINTABLESTRING)
        return ComparePrintableStrings(Bytes(x), Bytes(y));
    if (ASN1_STRING_type(x) == V_ASN1_IA5STRING &&
        OBJ_obj2nid(X509_NAME_ENTRY_get_object(p)) == NID_pkcs9_emailAddress)
        return CompareIgnoringCase(Bytes(x), Bytes(y));
    if (ASN1_STRING_length(x) != ASN1_STRING_length(y))
        return ASN1_STRING_length(x) - ASN1_STRING_length(y);
    return std::memcmp(ASN1_STRING_get0_data(x), ASN1_STRING_get0_data(y),
                       static_cast<std::size_t>(ASN1_STRING_length(x)));
}

} // namespace

bool IsSkippedNameEntry(const X509_NAME_ENTRY* entry) {
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
    if (ASN1_STRING_type(value) != V_ASN1_PRINTABLESTRING)
        return false;
    return IsPrefixMatch(Bytes(value), "CustomActions:") ||
           IsPrefixMatch(Bytes(value), "CustomRetrievedProperties:");
}

int CompareX509Names(const X509_NAME* p, const X509_NAME* q) {
    const int a = X509_NAME_entry_count(p);
    const int b = X509_NAME_entry_count(q);
    int np = 0;
    int nq = 0;
    for (int i = 0; i < a - np && i < b - nq; ++i) {
        const int pi = NextCompared(p, a - np - i - 1, np);
        const int qi = NextCompared(q, b - nq - i - 1, nq);
        if (pi < 0 || qi < 0)
            break;
        const X509_NAME_ENTRY* x = X509_NAME_get_entry(p, pi);
        const X509_NAME_ENTRY* y = X509_NAME_get_entry(q, qi);
        if (const int values = CompareValues(x, y); values != 0)
            return values;
        if (X509_NAME_ENTRY_set(x) != X509_NAME_ENTRY_set(y))
            return X509_NAME_ENTRY_set(x) - X509_NAME_ENTRY_set(y);
        if (const int objects =
                OBJ_cmp(X509_NAME_ENTRY_get_object(x), X509_NAME_ENTRY_get_object(y));
            objects != 0)
            return objects;
    }
    // Skipped entries the walk did not reach still count.
    return (a - np) - (b - nq);
}

int ComparePrintableStrings(TextRange x, TextRange y) {
    x = Trimmed(x);
    y = Trimmed(y);
    const char* xi = x.begin;
    const char* yi = y.begin;
    auto difference = [&] { return static_cast<int>((x.end - xi) - (y.end - yi)); };
    while (xi < x.end) {
        if (yi == y.end)
            return difference();
        if (Lower(*xi) != Lower(*yi))
            return Lower(*xi) - Lower(*yi);
        ++xi;
        ++yi;
        if (xi == x.end)
            break;
        if (yi == y.end)
            return difference();
        if (IsSpace(*xi) && IsSpace(*yi)) {
            while (xi < x.end && IsSpace(*xi))
                ++xi;
            while (yi < y.end && IsSpace(*yi))
                ++yi;
        }
    }
    return yi < y.end ? difference() : 0;
}

int CompareIgnoringCase(TextRange x, TextRange y) {
    if (x.Length() != y.Length())
        return static_cast<int>(x.Length()) - static_cast<int>(y.Length());
    for (std::size_t i = 0; i < x.Length(); ++i) {
        if (Lower(x.begin[i]) != Lower(y.begin[i]))
            return Lower(x.begin[i]) - Lower(y.begin[i]);
    }
    return 0;
}
