#include "foundation/core/DebuggableException.h"

#include "foundation/core/Transcoding.h"
#include "win32/TypeName.h"

#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

TextRange TypeNameText(const std::type_info& type) noexcept {
    static std::mutex lock;
    // Never destroyed: what() may be called from static destructors.
    static auto* names = new std::unordered_map<std::type_index, std::string>();
    try {
        std::lock_guard guard(lock);
        auto found = names->find(type);
        if (found == names->end())
            found = names->emplace(type, win32::ClassTypeName(type)).first;
        return TextRange(found->second);
    } catch (...) {
        return TextRange(type.name());
    }
}

const char* DebuggableException::what() const noexcept {
    return TypeNameText(typeid(*this)).begin;
}

TextRange DebuggableException::MessageText() const noexcept {
    return TypeNameText(typeid(*this));
}

const char* DebuggableException::CachedAnsiWhat(std::string& cache) const noexcept {
    try {
        if (cache.empty())
            cache = ToStdString(MessageText());
        return cache.c_str();
    } catch (...) {
        return TypeNameText(typeid(*this)).begin;
    }
}
