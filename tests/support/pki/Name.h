// Distinguished names written entry by entry, with the string type of each value chosen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct X509_name_st X509_NAME;

namespace testing_support::pki {

// The ASN.1 string types a name value may take; the numbers are the ASN.1 tags.
enum class StringType : int {
    // PrintableString for countryName, serialNumber and dnQualifier, IA5String for
    // emailAddress and domainComponent, UTF8String for the others.
    Default = 0,
    Utf8 = 12,
    Printable = 19,
    Teletex = 20,
    Ia5 = 22,
    Visible = 26,
    Universal = 28,
    Bmp = 30,
};

struct NameEntry {
    // A short name ("CN"), a long name ("commonName") or a dotted object identifier.
    std::string field;
    // The value's bytes exactly as stored: no check that they suit the string type.
    std::string value;
    StringType type = StringType::Default;
    // Joins the entry to the previous one's set (a multi-valued RDN) instead of starting one.
    bool joinPrevious = false;
};

// Entries in encoding order: the first is the most significant (usually the country).
using Name = std::vector<NameEntry>;

// A name of one commonName.
Name CommonName(std::string value);
// The one-line form "/C=DE/O=Example/CN=Host" (as `openssl req -subj` takes it): "/" starts an
// entry, "+" joins one to the previous set, a backslash takes the next character as it is, and
// a field followed by ":printable", ":utf8", ":ia5", ":teletex", ":visible", ":universal" or
// ":bmp" chooses the string type ("/CN:printable=Host"). Malformed text throws PkiError.
Name ParseName(std::string_view text);

// The entries of a library name as they are (fields by dotted identifier, types and sets kept),
// to name a new certificate like an existing one, or to edit a copy.
Name NameFromX509(const X509_NAME* name);

// A new library name (the caller frees it); throws PkiError.
X509_NAME* MakeX509Name(const Name& name);
// RFC 2253 text of a library name, for messages and assertions.
std::string NameText(const X509_NAME* name);

} // namespace testing_support::pki
