#include "support/pki/Name.h"

#include "support/pki/OpenSSLHandles.h"

#include <utility>

namespace testing_support::pki {

using namespace detail;

namespace {

int DefaultStringType(int nid) {
    switch (nid) {
    case NID_countryName:
    case NID_serialNumber:
    case NID_dnQualifier:
        return V_ASN1_PRINTABLESTRING;
    case NID_pkcs9_emailAddress:
    case NID_domainComponent:
        return V_ASN1_IA5STRING;
    default:
        return V_ASN1_UTF8STRING;
    }
}

StringType StringTypeFromName(std::string_view name) {
    static const std::pair<std::string_view, StringType> kNames[] = {
        {"utf8", StringType::Utf8},       {"printable", StringType::Printable},
        {"teletex", StringType::Teletex}, {"ia5", StringType::Ia5},
        {"visible", StringType::Visible}, {"universal", StringType::Universal},
        {"bmp", StringType::Bmp},
    };
    for (const auto& [text, type] : kNames) {
        if (text == name)
            return type;
    }
    throw PkiError("PKI builder: unknown string type \"" + std::string(name) + "\"");
}

} // namespace

Name CommonName(std::string value) {
    return {{"CN", std::move(value)}};
}

Name ParseName(std::string_view text) {
    if (text.empty() || text.front() != '/')
        throw PkiError("PKI builder: a name starts with \"/\": " + std::string(text));
    Name name;
    // Each "/" or "+" starts an entry; the text up to the first "=" is its field.
    for (std::size_t i = 0; i < text.size();) {
        NameEntry entry;
        entry.joinPrevious = text[i] == '+';
        std::string field;
        std::string* target = &field;
        bool sawEquals = false;
        for (++i; i < text.size() && text[i] != '/' && text[i] != '+'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                target->push_back(text[++i]);
            } else if (text[i] == '=' && !sawEquals) {
                sawEquals = true;
                target = &entry.value;
            } else {
                target->push_back(text[i]);
            }
        }
        if (!sawEquals || field.empty())
            throw PkiError("PKI builder: a name entry needs \"field=value\": " + std::string(text));
        if (auto colon = field.find(':'); colon != std::string::npos) {
            entry.type = StringTypeFromName(std::string_view(field).substr(colon + 1));
            field.resize(colon);
        }
        entry.field = std::move(field);
        name.push_back(std::move(entry));
    }
    if (!name.empty() && name.front().joinPrevious)
        throw PkiError("PKI builder: a name cannot start with \"+\": " + std::string(text));
    return name;
}

Name NameFromX509(const X509_NAME* name) {
    Name entries;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
        char field[128];
        OBJ_obj2txt(field, sizeof field, X509_NAME_ENTRY_get_object(entry), 1);
        entries.push_back({field,
                           std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                                       static_cast<std::size_t>(ASN1_STRING_length(value))),
                           static_cast<StringType>(ASN1_STRING_type(value)),
                           i > 0 && X509_NAME_ENTRY_set(entry) ==
                                        X509_NAME_ENTRY_set(X509_NAME_get_entry(name, i - 1))});
    }
    return entries;
}

X509_NAME* MakeX509Name(const Name& name) {
    NameHolder result(Check(X509_NAME_new(), "making a name"));
    for (const auto& entry : name) {
        auto object = ObjectFromText(entry.field);
        int type = entry.type == StringType::Default ? DefaultStringType(OBJ_obj2nid(object.get()))
                                                     : static_cast<int>(entry.type);
        // A plain ASN.1 type (not a multibyte flag) stores the bytes unchanged.
        Holder<X509_NAME_ENTRY, X509_NAME_ENTRY_free> made(
            Check(X509_NAME_ENTRY_create_by_OBJ(
                      nullptr, object.get(), type,
                      reinterpret_cast<const unsigned char*>(entry.value.data()),
                      static_cast<int>(entry.value.size())),
                  "making the name entry " + entry.field));
        Check(X509_NAME_add_entry(result.get(), made.get(), -1, entry.joinPrevious ? -1 : 0),
              "adding the name entry " + entry.field);
    }
    return result.release();
}

std::string NameText(const X509_NAME* name) {
    auto bio = NewMemoryBIO();
    if (X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
        ThrowPkiError("printing a name");
    return BIOContents(bio.get());
}

} // namespace testing_support::pki
