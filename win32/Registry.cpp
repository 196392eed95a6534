#include "win32/Registry.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/internal/RegistryTree.h"
#include "win32/internal/SystemRoot.h"
#include "win32/internal/TimespecConversion.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace win32 {

using namespace registry;

namespace {

constexpr struct {
    std::uintptr_t handle;
    const char* directory;
} predefinedKeys[] = {
    {0x80000000, "HKEY_CLASSES_ROOT"},
    {0x80000001, "HKEY_CURRENT_USER"},
    {0x80000002, "HKEY_LOCAL_MACHINE"},
    {0x80000003, "HKEY_USERS"},
};

constexpr REGSAM writeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE;

// What a handle stands for: its key's directory, held open, and the access it was opened with.
// Like a Windows handle it names the key itself: nothing done to the path afterwards (a key
// swapped for a link) reaches what it names. A root key is its directory below the system root.
struct KeyReference {
    std::shared_ptr<const Descriptor> directory; // null for a root key
    std::string rootPath;                        // root keys only
    REGSAM access = 0;
    bool predefined = false;
};

class HandleTable {
public:
    HKEY Add(KeyReference reference) {
        std::lock_guard guard(lock_);
        next_ += 4;
        keys_.emplace(next_, std::move(reference));
        return reinterpret_cast<HKEY>(next_);
    }
    bool Find(std::uintptr_t handle, KeyReference& reference) {
        std::lock_guard guard(lock_);
        auto found = keys_.find(handle);
        if (found == keys_.end())
            return false;
        reference = found->second;
        return true;
    }
    bool Remove(std::uintptr_t handle) {
        std::lock_guard guard(lock_);
        return keys_.erase(handle) == 1;
    }

private:
    std::mutex lock_;
    std::unordered_map<std::uintptr_t, KeyReference> keys_;
    std::uintptr_t next_ = 0x1000;
};

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

LSTATUS Resolve(HKEY key, KeyReference& reference) {
    auto handle = reinterpret_cast<std::uintptr_t>(key);
    for (const auto& root : predefinedKeys) {
        if (root.handle == handle) {
            reference.rootPath = SystemRoot() + "/registry/" + root.directory;
            reference.access = KEY_ALL_ACCESS;
            reference.predefined = true;
            return ERROR_SUCCESS;
        }
    }
    return Handles().Find(handle, reference) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS ResolveWithAccess(HKEY key, REGSAM needed, KeyReference& reference) {
    if (LSTATUS code = Resolve(key, reference))
        return code;
    return (reference.access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Opens the handle's directory for one call. A root key that was never written is an empty
// key; any other key whose directory was removed has been deleted.
LSTATUS OpenReference(const KeyReference& reference, Descriptor& dir) {
    if (reference.predefined)
        return OpenKeyDirectory(AT_FDCWD, reference.rootPath, dir);
    struct stat info;
    if (::fstat(reference.directory->Get(), &info) != 0)
        return CodeFromErrno();
    if (info.st_nlink == 0)
        return ERROR_KEY_DELETED;
    return OpenKeyDirectory(reference.directory->Get(), ".", dir);
}

HKEY AddHandle(Descriptor directory, REGSAM access) {
    return Handles().Add(
        {std::make_shared<const Descriptor>(std::move(directory)), {}, access, false});
}

// Splits a key path at '\'. A leading or doubled separator is a bad path; one trailing
// separator is allowed.
bool SplitPath(std::u16string_view path, std::vector<std::u16string_view>& components) {
    components.clear();
    if (!path.empty() && path.back() == u'\\')
        path.remove_suffix(1);
    if (path.empty())
        return true;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find(u'\\', start);
        std::u16string_view component = path.substr(start, end - start);
        if (component.empty())
            return false;
        components.push_back(component);
        if (end == std::u16string_view::npos)
            return true;
        start = end + 1;
    }
}

// Follows `components` from `reference`'s key, one key at a time and never through a link,
// ignoring case: the key named, and its directory open in `dir`.
LSTATUS Walk(const KeyReference& reference, const std::vector<std::u16string_view>& components,
             Descriptor& dir) {
    if (LSTATUS code = OpenReference(reference, dir))
        return code;
    // Callers mostly spell a path as it was created: then one call opens the whole of it.
    if (components.size() > 1) {
        std::string spelt;
        for (auto component : components)
            spelt += (spelt.empty() ? "" : "/") + EncodeName(component, EntryKind::Key);
        Descriptor whole;
        if (OpenKeyDirectoryBelow(dir.Get(), spelt, whole)) {
            dir = std::move(whole);
            return ERROR_SUCCESS;
        }
    }
    for (auto component : components) {
        // Callers mostly spell a key as it was created: one open finds it without a listing.
        std::string fileName = EncodeName(component, EntryKind::Key);
        Descriptor child;
        if (OpenKeyDirectory(dir.Get(), fileName, child) != ERROR_SUCCESS) {
            if (LSTATUS code = FindEntry(dir.Get(), component, EntryKind::Key, fileName))
                return code;
            if (LSTATUS code = OpenKeyDirectory(dir.Get(), fileName, child))
                return code;
        }
        dir = std::move(child);
    }
    return ERROR_SUCCESS;
}

LSTATUS CheckWriteAccess(int dirFd, REGSAM access) {
    if ((access & writeRights) && ::faccessat(dirFd, ".", W_OK, 0) != 0)
        return CodeFromErrno();
    return ERROR_SUCCESS;
}

LSTATUS MakeDirectories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return CodeFromErrno();
        if (slash == std::string::npos)
            return ERROR_SUCCESS;
    }
}

// Copies a name into a caller's buffer of `*length` characters (terminator included).
LSTATUS CopyName(const std::u16string& name, char16_t* buffer, std::uint32_t* length) {
    if (!buffer || !length)
        return ERROR_INVALID_PARAMETER;
    if (*length <= name.size())
        return ERROR_MORE_DATA;
    name.copy(buffer, name.size());
    buffer[name.size()] = u'\0';
    *length = static_cast<std::uint32_t>(name.size());
    return ERROR_SUCCESS;
}

// Hands out a value's type and data with RegQueryValueExW's rules for sizes.
LSTATUS CopyValue(const ValueRecord& value, std::uint32_t* type, BYTE* data, std::uint32_t* size) {
    if (type)
        *type = value.type;
    auto needed = static_cast<std::uint32_t>(value.data.size());
    if (data) {
        if (!size)
            return ERROR_INVALID_PARAMETER;
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::copy(value.data.begin(), value.data.end(), data);
    }
    if (size)
        *size = needed;
    return ERROR_SUCCESS;
}

FILETIME LastWriteTime(int dirFd, const char* name) {
    struct stat info;
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {0, 0};
    return FileTimeFromTimespec(info.st_mtim);
}

// Keys have no class here: every class asked for is empty.
void ClearClass(char16_t* keyClass, std::uint32_t* classLength) {
    if (!classLength)
        return;
    if (keyClass && *classLength > 0)
        keyClass[0] = u'\0';
    *classLength = 0;
}

// Every sub key or value of `key` in enumeration order, with the key's directory. A key whose
// directory is not there (a root key never written) has none.
LSTATUS ListKeyEntries(HKEY key, EntryKind kind, Descriptor& dir, std::vector<Entry>& entries) {
    entries.clear();
    KeyReference reference;
    REGSAM needed = kind == EntryKind::Key ? KEY_ENUMERATE_SUB_KEYS : KEY_QUERY_VALUE;
    if (LSTATUS code = ResolveWithAccess(key, needed, reference))
        return code;
    LSTATUS code = OpenReference(reference, dir);
    if (code == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (code)
        return code;
    return ListEntries(dir.Get(), kind, entries);
}

// The `index`th sub key or value of `key` in enumeration order, with the key's directory.
LSTATUS FindEntryAt(HKEY key, EntryKind kind, std::uint32_t index, Descriptor& dir, Entry& entry) {
    std::vector<Entry> entries;
    if (LSTATUS code = ListKeyEntries(key, kind, dir, entries))
        return code;
    if (index >= entries.size())
        return ERROR_NO_MORE_ITEMS;
    entry = std::move(entries[index]);
    return ERROR_SUCCESS;
}

// Removes every sub key and value of the key open as `dirFd`, leaving the key itself.
LSTATUS EmptyKey(int dirFd) {
    KeyLock lock;
    if (LSTATUS code = lock.Acquire(dirFd, "."))
        return code;
    std::vector<Entry> entries;
    if (LSTATUS code = ListEntries(dirFd, EntryKind::Key, entries))
        return code;
    for (const auto& entry : entries) {
        Descriptor child;
        if (LSTATUS code = OpenKeyDirectory(dirFd, entry.fileName, child))
            return code;
        if (LSTATUS code = EmptyKey(child.Get()))
            return code;
        if (LSTATUS code = RemoveKeyDirectory(dirFd, entry.fileName))
            return code;
    }
    if (LSTATUS code = ListEntries(dirFd, EntryKind::Value, entries))
        return code;
    for (const auto& entry : entries) {
        if (::unlinkat(dirFd, entry.fileName.c_str(), 0) != 0 && errno != ENOENT)
            return CodeFromErrno();
    }
    return ERROR_SUCCESS;
}

// Locks the parent of `subKey`'s last component and finds that component in it.
struct ParentAndName {
    KeyLock lock;
    Descriptor parent;
    std::string fileName;
};

LSTATUS LockParentOf(const KeyReference& reference, std::u16string_view subKey,
                     ParentAndName& found) {
    std::vector<std::u16string_view> components;
    if (!SplitPath(subKey, components))
        return ERROR_BAD_PATHNAME;
    if (components.empty())
        return ERROR_INVALID_PARAMETER;
    std::u16string_view last = components.back();
    components.pop_back();
    if (LSTATUS code = Walk(reference, components, found.parent))
        return code;
    if (LSTATUS code = found.lock.Acquire(found.parent.Get(), "."))
        return code == ERROR_KEY_DELETED ? ERROR_FILE_NOT_FOUND : code;
    return FindEntry(found.parent.Get(), last, EntryKind::Key, found.fileName);
}

} // namespace

LSTATUS RegOpenKeyExW(HKEY key, std::u16string_view subKey, std::uint32_t, REGSAM access,
                      HKEY* result) {
    if (LSTATUS injected = TakeInjectedFailure("RegOpenKeyExW"))
        return injected;
    if (!result)
        return ERROR_INVALID_PARAMETER;
    KeyReference reference;
    if (LSTATUS code = Resolve(key, reference))
        return code;
    std::vector<std::u16string_view> components;
    if (!SplitPath(subKey, components))
        return ERROR_BAD_PATHNAME;
    Descriptor dir;
    if (LSTATUS code = Walk(reference, components, dir))
        return code;
    if (LSTATUS code = CheckWriteAccess(dir.Get(), access))
        return code;
    *result = AddHandle(std::move(dir), access);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, std::u16string_view subKey, std::uint32_t, const char16_t*,
                        std::uint32_t, REGSAM access, const SECURITY_ATTRIBUTES*, HKEY* result,
                        std::uint32_t* disposition) {
    if (LSTATUS injected = TakeInjectedFailure("RegCreateKeyExW"))
        return injected;
    if (!result)
        return ERROR_INVALID_PARAMETER;
    KeyReference reference;
    if (LSTATUS code = Resolve(key, reference))
        return code;
    std::vector<std::u16string_view> components;
    if (!SplitPath(subKey, components))
        return ERROR_BAD_PATHNAME;
    if (reference.predefined) {
        if (LSTATUS code = MakeDirectories(reference.rootPath))
            return code;
    }
    Descriptor dir;
    if (LSTATUS code = OpenReference(reference, dir))
        return code;
    bool created = false;
    for (auto component : components) {
        std::string fileName;
        LSTATUS code = FindEntry(dir.Get(), component, EntryKind::Key, fileName);
        if (code == ERROR_FILE_NOT_FOUND) {
            if ((reference.access & KEY_CREATE_SUB_KEY) == 0 &&
                component.data() == components.front().data())
                return ERROR_ACCESS_DENIED;
            // Look again under the lock, so that two creators of "a" and "A" make one key.
            KeyLock lock;
            if ((code = lock.Acquire(dir.Get(), ".")))
                return code;
            code = FindEntry(dir.Get(), component, EntryKind::Key, fileName);
            if (code == ERROR_FILE_NOT_FOUND) {
                fileName = EncodeName(component, EntryKind::Key);
                if (::mkdirat(dir.Get(), fileName.c_str(), 0755) != 0)
                    return CodeFromErrno();
                created = true;
                code = ERROR_SUCCESS;
            }
        }
        if (code)
            return code;
        Descriptor child;
        if ((code = OpenKeyDirectory(dir.Get(), fileName, child)))
            return code;
        dir = std::move(child);
    }
    if (LSTATUS code = CheckWriteAccess(dir.Get(), access))
        return code;
    *result = AddHandle(std::move(dir), access);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    if (LSTATUS injected = TakeInjectedFailure("RegCloseKey"))
        return injected;
    auto handle = reinterpret_cast<std::uintptr_t>(key);
    for (const auto& root : predefinedKeys) {
        if (root.handle == handle)
            return ERROR_SUCCESS;
    }
    return Handles().Remove(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY key, std::u16string_view valueName, std::uint32_t*,
                         std::uint32_t* type, BYTE* data, std::uint32_t* size) {
    if (LSTATUS injected = TakeInjectedFailure("RegQueryValueExW"))
        return injected;
    KeyReference reference;
    if (LSTATUS code = ResolveWithAccess(key, KEY_QUERY_VALUE, reference))
        return code;
    Descriptor dir;
    if (LSTATUS code = OpenReference(reference, dir))
        return code;
    std::string fileName;
    if (LSTATUS code = FindEntry(dir.Get(), valueName, EntryKind::Value, fileName))
        return code;
    ValueRecord value;
    if (LSTATUS code = ReadValueFile(dir.Get(), fileName, value))
        return code;
    return CopyValue(value, type, data, size);
}

LSTATUS RegSetValueExW(HKEY key, std::u16string_view valueName, std::uint32_t, std::uint32_t type,
                       const BYTE* data, std::uint32_t size) {
    if (LSTATUS injected = TakeInjectedFailure("RegSetValueExW"))
        return injected;
    if (!data && size > 0)
        return ERROR_NOACCESS;
    KeyReference reference;
    if (LSTATUS code = ResolveWithAccess(key, KEY_SET_VALUE, reference))
        return code;
    // A root key's directory appears with its first value or sub key.
    if (reference.predefined) {
        if (LSTATUS code = MakeDirectories(reference.rootPath))
            return code;
    }
    Descriptor dir;
    if (LSTATUS code = OpenReference(reference, dir))
        return code;
    KeyLock lock;
    if (LSTATUS code = lock.Acquire(dir.Get(), "."))
        return code;
    RemoveLeftoverTemporaries(dir.Get());
    std::string fileName;
    LSTATUS code = FindEntry(dir.Get(), valueName, EntryKind::Value, fileName);
    if (code == ERROR_SUCCESS) {
        // A damaged value stays as it is, for someone to look at; only a delete removes it.
        ValueRecord existing;
        if ((code = ReadValueFile(dir.Get(), fileName, existing)))
            return code;
    } else if (code == ERROR_FILE_NOT_FOUND) {
        fileName = EncodeName(valueName, EntryKind::Value);
    } else {
        return code;
    }
    return ReplaceValueFile(dir.Get(), fileName, type, data, size);
}

LSTATUS RegDeleteValueW(HKEY key, std::u16string_view valueName) {
    if (LSTATUS injected = TakeInjectedFailure("RegDeleteValueW"))
        return injected;
    KeyReference reference;
    if (LSTATUS code = ResolveWithAccess(key, KEY_SET_VALUE, reference))
        return code;
    Descriptor dir;
    if (LSTATUS code = OpenReference(reference, dir))
        return code;
    KeyLock lock;
    if (LSTATUS code = lock.Acquire(dir.Get(), "."))
        return code;
    std::string fileName;
    if (LSTATUS code = FindEntry(dir.Get(), valueName, EntryKind::Value, fileName))
        return code;
    if (::unlinkat(dir.Get(), fileName.c_str(), 0) != 0)
        return CodeFromErrno();
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY key, std::u16string_view subKey) {
    if (LSTATUS injected = TakeInjectedFailure("RegDeleteKeyW"))
        return injected;
    KeyReference reference;
    if (LSTATUS code = Resolve(key, reference))
        return code;
    ParentAndName found;
    if (LSTATUS code = LockParentOf(reference, subKey, found))
        return code;
    return RemoveKeyDirectory(found.parent.Get(), found.fileName);
}

LSTATUS RegDeleteTreeW(HKEY key, std::u16string_view subKey) {
    if (LSTATUS injected = TakeInjectedFailure("RegDeleteTreeW"))
        return injected;
    KeyReference reference;
    if (LSTATUS code = Resolve(key, reference))
        return code;
    std::vector<std::u16string_view> components;
    if (!SplitPath(subKey, components))
        return ERROR_BAD_PATHNAME;
    if (components.empty()) {
        Descriptor dir;
        LSTATUS code = OpenReference(reference, dir);
        if (code == ERROR_FILE_NOT_FOUND) // a root key never written is empty
            return ERROR_SUCCESS;
        return code ? code : EmptyKey(dir.Get());
    }
    ParentAndName found;
    if (LSTATUS code = LockParentOf(reference, subKey, found))
        return code;
    Descriptor deleted;
    if (LSTATUS code = OpenKeyDirectory(found.parent.Get(), found.fileName, deleted))
        return code;
    if (LSTATUS code = EmptyKey(deleted.Get()))
        return code;
    return RemoveKeyDirectory(found.parent.Get(), found.fileName);
}

LSTATUS RegRenameKey(HKEY key, std::u16string_view subKey, std::u16string_view newName) {
    if (LSTATUS injected = TakeInjectedFailure("RegRenameKey"))
        return injected;
    if (newName.empty() || newName.find(u'\\') != std::u16string_view::npos)
        return ERROR_INVALID_PARAMETER;
    KeyReference reference;
    if (LSTATUS code = ResolveWithAccess(key, KEY_WRITE, reference))
        return code;
    ParentAndName found;
    if (LSTATUS code = LockParentOf(reference, subKey, found))
        return code;
    // Under the parent's lock, which every creator of a sub key takes: the name stays free.
    std::string taken;
    LSTATUS code = FindEntry(found.parent.Get(), newName, EntryKind::Key, taken);
    if (code == ERROR_SUCCESS && taken != found.fileName)
        return ERROR_ALREADY_EXISTS;
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND)
        return code;
    // Its values reach the disk before it takes the new name, which a power loss must not leave
    // on a key without them.
    Descriptor renamed;
    if ((code = OpenKeyDirectory(found.parent.Get(), found.fileName, renamed)))
        return code;
    if (int error = FlushDirectory(renamed.Get()))
        return CodeFromErrno(error);
    const std::string fileName = EncodeName(newName, EntryKind::Key);
    if (::renameat(found.parent.Get(), found.fileName.c_str(), found.parent.Get(),
                   fileName.c_str()) != 0)
        return CodeFromErrno();
    if (int error = FlushDirectory(found.parent.Get()))
        return CodeFromErrno(error);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExW(HKEY key, std::uint32_t index, char16_t* name, std::uint32_t* nameLength,
                      std::uint32_t*, char16_t* keyClass, std::uint32_t* classLength,
                      FILETIME* lastWriteTime) {
    if (LSTATUS injected = TakeInjectedFailure("RegEnumKeyExW"))
        return injected;
    Descriptor dir;
    Entry entry;
    if (LSTATUS code = FindEntryAt(key, EntryKind::Key, index, dir, entry))
        return code;
    if (LSTATUS code = CopyName(entry.name, name, nameLength))
        return code;
    ClearClass(keyClass, classLength);
    if (lastWriteTime)
        *lastWriteTime = LastWriteTime(dir.Get(), entry.fileName.c_str());
    return ERROR_SUCCESS;
}

LSTATUS RegListSubKeyNamesW(HKEY key, std::vector<std::u16string>& names) {
    names.clear();
    if (LSTATUS injected = TakeInjectedFailure("RegListSubKeyNamesW"))
        return injected;
    Descriptor dir;
    std::vector<Entry> entries;
    if (LSTATUS code = ListKeyEntries(key, EntryKind::Key, dir, entries))
        return code;
    names.reserve(entries.size());
    for (auto& entry : entries)
        names.push_back(std::move(entry.name));
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY key, std::uint32_t index, char16_t* valueName,
                      std::uint32_t* valueNameLength, std::uint32_t*, std::uint32_t* type,
                      BYTE* data, std::uint32_t* dataSize) {
    if (LSTATUS injected = TakeInjectedFailure("RegEnumValueW"))
        return injected;
    Descriptor dir;
    Entry entry;
    if (LSTATUS code = FindEntryAt(key, EntryKind::Value, index, dir, entry))
        return code;
    if (LSTATUS code = CopyName(entry.name, valueName, valueNameLength))
        return code;
    ValueRecord value;
    if (LSTATUS code = ReadValueFile(dir.Get(), entry.fileName, value))
        return code;
    return CopyValue(value, type, data, dataSize);
}

LSTATUS RegQueryInfoKeyW(HKEY key, char16_t* keyClass, std::uint32_t* classLength, std::uint32_t*,
                         std::uint32_t* subKeys, std::uint32_t* maxSubKeyLength,
                         std::uint32_t* maxClassLength, std::uint32_t* values,
                         std::uint32_t* maxValueNameLength, std::uint32_t* maxValueLength,
                         std::uint32_t* securityDescriptorSize, FILETIME* lastWriteTime) {
    if (LSTATUS injected = TakeInjectedFailure("RegQueryInfoKeyW"))
        return injected;
    KeyReference reference;
    if (LSTATUS code = ResolveWithAccess(key, KEY_QUERY_VALUE, reference))
        return code;
    Descriptor dir;
    LSTATUS code = OpenReference(reference, dir);
    std::vector<Entry> keyEntries;
    std::vector<Entry> valueEntries;
    if (code == ERROR_SUCCESS) {
        if ((code = ListEntries(dir.Get(), EntryKind::Key, keyEntries)) ||
            (code = ListEntries(dir.Get(), EntryKind::Value, valueEntries)))
            return code;
    } else if (code != ERROR_FILE_NOT_FOUND) {
        return code;
    }
    auto longest = [](const std::vector<Entry>& entries) {
        std::size_t length = 0;
        for (const auto& entry : entries)
            length = std::max(length, entry.name.size());
        return static_cast<std::uint32_t>(length);
    };
    ClearClass(keyClass, classLength);
    if (subKeys)
        *subKeys = static_cast<std::uint32_t>(keyEntries.size());
    if (maxSubKeyLength)
        *maxSubKeyLength = longest(keyEntries);
    if (maxClassLength)
        *maxClassLength = 0;
    if (values)
        *values = static_cast<std::uint32_t>(valueEntries.size());
    if (maxValueNameLength)
        *maxValueNameLength = longest(valueEntries);
    if (maxValueLength) {
        *maxValueLength = 0;
        for (const auto& entry : valueEntries) {
            ValueRecord value;
            if (ReadValueFile(dir.Get(), entry.fileName, value) == ERROR_SUCCESS)
                *maxValueLength =
                    std::max(*maxValueLength, static_cast<std::uint32_t>(value.data.size()));
        }
    }
    if (securityDescriptorSize)
        *securityDescriptorSize = 0;
    if (lastWriteTime)
        *lastWriteTime = dir.Get() >= 0 ? LastWriteTime(dir.Get(), ".") : FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY key) {
    if (LSTATUS injected = TakeInjectedFailure("RegFlushKey"))
        return injected;
    KeyReference reference;
    if (LSTATUS code = Resolve(key, reference))
        return code;
    Descriptor dir;
    LSTATUS code = OpenReference(reference, dir);
    if (code == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (code)
        return code;
    if (::syncfs(dir.Get()) != 0)
        return CodeFromErrno();
    return ERROR_SUCCESS;
}

} // namespace win32
