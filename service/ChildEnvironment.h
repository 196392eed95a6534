// The environment of the Node.js child while it is built: one value per variable name, the names
// in byte order (a shorter name before a longer one that begins with it), so that the child gets
// its list sorted whatever the order of assignment. The agent's client settings named with
// ClientAppEnvPrefix reach the child as variables of their own.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/files/FileLocation.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class ChildEnvironment {
public:
    // Replaces the value of a name that is present.
    void Set(TextRange name, TextRange value);
    // Set, for a value that is not empty; an empty one leaves the variable as it is.
    void SetEnvIfNotEmpty(TextRange name, TextRange value);
    // The value, or null when the name is absent.
    const std::string* Find(TextRange name) const;
    // name + "=" + value for each variable, in name order.
    std::vector<std::string> ToList() const;

private:
    // std::string compares its characters as unsigned bytes.
    std::map<std::string, std::string, std::less<>> variables_;
};

inline constexpr char ClientAppEnvPrefix[] = "_NerioAppEnv_";

// Every setting of the agent's "Client" section, in the store's order, that exists, is not
// deleted and is named with the prefix: the rest of its name is the variable, its stored value
// (as stored, never unobfuscated) the value, assigned when it is not empty. A name that leaves no
// variable name, or one holding '=', is passed over.
void AddClientAppEnvSettings(ChildEnvironment& environment);

// The application's ETL folder: ETL_DIR when the environment holds it (only a client setting can
// give it), otherwise ROOT\"ETL".
FileLocation GetEtlDirectory(const ChildEnvironment& environment, const FileLocation& root);
