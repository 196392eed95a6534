#include "win32/internal/KernelObjectTable.h"

#include "win32/ErrorCodes.h"

namespace win32::detail {

KernelObjectTable& KernelObjectTable::Instance() {
    // Never destroyed: threads may still signal their handles while the process exits.
    static auto* table = new KernelObjectTable;
    return *table;
}

HANDLE KernelObjectTable::Insert(std::shared_ptr<KernelObject> object) {
    const std::uintptr_t value = next_;
    next_ += 4; // Windows handle values are multiples of 4; never reused, so stale ones fail
    objects_.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> KernelObjectTable::Find(HANDLE handle) const {
    auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == objects_.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> KernelObjectTable::Remove(HANDLE handle) {
    auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == objects_.end())
        return nullptr;
    auto object = std::move(it->second);
    objects_.erase(it);
    return object;
}

int FileDescriptorOf(HANDLE handle) noexcept {
    auto& table = KernelObjectTable::Instance();
    std::lock_guard guard(table.Lock());
    auto object = table.Find(handle);
    if (object && object->kind == KernelObject::Kind::File)
        return object->descriptor;
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
}

HANDLE InsertFileHandle(int descriptor) {
    auto object = std::make_shared<KernelObject>(KernelObject::Kind::File);
    object->descriptor = descriptor;
    auto& table = KernelObjectTable::Instance();
    std::lock_guard guard(table.Lock());
    return table.Insert(std::move(object));
}

} // namespace win32::detail
