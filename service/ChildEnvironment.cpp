#include "service/ChildEnvironment.h"

#include "platform/WindowsSettingStore.h"

void ChildEnvironment::Set(TextRange name, TextRange value) {
    variables_.insert_or_assign(std::string(name.View()), std::string(value.View()));
}

void ChildEnvironment::SetEnvIfNotEmpty(TextRange name, TextRange value) {
    if (!value.IsEmpty())
        Set(name, value);
}

const std::string* ChildEnvironment::Find(TextRange name) const {
    auto found = variables_.find(name.View());
    return found == variables_.end() ? nullptr : &found->second;
}

std::vector<std::string> ChildEnvironment::ToList() const {
    std::vector<std::string> list;
    list.reserve(variables_.size());
    for (const auto& [name, value] : variables_) {
        std::string& entry = list.emplace_back();
        entry.reserve(name.size() + 1 + value.size());
        entry.append(name).append(1, '=').append(value);
    }
    return list;
}

void AddClientAppEnvSettings(ChildEnvironment& environment) {
    const TextRange prefix(ClientAppEnvPrefix);
    WindowsPlatform::WindowsSettingIterator setting =
        GetClientSettingStore().NewSectionIterator("Client");
    for (; setting && !setting->AtEnd(); setting->Next()) {
        if (!setting->Exists() || setting->IsDeleted())
            continue;
        const std::string_view name = setting->Name().View();
        if (!name.starts_with(prefix.View()))
            continue;
        // No variable can have an empty name or one holding '=': the child would read another.
        const std::string_view variable = name.substr(prefix.Length());
        if (variable.empty() || variable.find('=') != std::string_view::npos)
            continue;
        environment.SetEnvIfNotEmpty(variable, setting->Value());
    }
}

FileLocation GetEtlDirectory(const ChildEnvironment& environment, const FileLocation& root) {
    if (const std::string* etl = environment.Find("ETL_DIR"))
        return FileLocation(*etl);
    return ChildFileLocation(root, "ETL");
}
