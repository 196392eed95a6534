// The library's reference-counted pointer. Copies may be made and released on any threads: the
// count is atomic, and the holder whose release takes it to 0 destroys the object. MakeSharing
// puts the counter and the object in one allocation, which halves the allocations of structures
// made of many small shared objects (JSON trees).
// Holds SharingPtr and MakeSharing; the count lives in a detail::SharingCounter, beside the
// object or, from MakeSharing, in front of it (detail::SharingBlock).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace detail {
struct SharingCounter {
    std::atomic<std::int64_t> count{1};
    // Destroys the object and frees the block when both were made in one (MakeSharing); null
    // when the object was allocated apart.
    void (*destroyBlock)(SharingCounter* counter) noexcept = nullptr;
};

// A counter with the object stored behind it.
template <typename T>
struct SharingBlock : SharingCounter {
    alignas(T) unsigned char storage[sizeof(T)];

    T* Object() noexcept { return std::launder(reinterpret_cast<T*>(storage)); }
    static void Destroy(SharingCounter* counter) noexcept {
        auto* block = static_cast<SharingBlock*>(counter);
        block->Object()->~T();
        delete block;
    }
};
} // namespace detail

template <typename T>
class SharingPtr {
public:
    SharingPtr() noexcept = default;
    SharingPtr(std::nullptr_t) noexcept {}
    // Takes ownership; the object is deleted here when no counter can be made.
    explicit SharingPtr(T* owned) : object_(owned) {
        if (owned != nullptr) {
            std::unique_ptr<T> guard(owned);
            counter_ = NewCounter();
            guard.release();
        }
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*>
    explicit SharingPtr(std::unique_ptr<U> owned) : object_(owned.get()) {
        if (object_ != nullptr) {
            counter_ = NewCounter(); // when this throws, `owned` alone deletes the object
            owned.release();
        }
    }

    SharingPtr(const SharingPtr& other) noexcept
        : object_(other.object_), counter_(other.counter_) {
        AddReference();
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> SharingPtr(const SharingPtr<U>& other)
    noexcept : object_(other.object_), counter_(other.counter_) { AddReference(); }
    SharingPtr(SharingPtr&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)),
          counter_(std::exchange(other.counter_, nullptr)) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> SharingPtr(SharingPtr<U>&& other)
    noexcept
        : object_(std::exchange(other.object_, nullptr)),
          counter_(std::exchange(other.counter_, nullptr)) {}

    SharingPtr& operator=(SharingPtr other) noexcept {
        std::swap(object_, other.object_);
        std::swap(counter_, other.counter_);
        return *this;
    }
    ~SharingPtr() { Release(); }

    T* get() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    bool IsUnique() const noexcept {
        return counter_ != nullptr && counter_->count.load(std::memory_order_acquire) == 1;
    }
    std::int64_t UseCount() const noexcept {
        return counter_ ? counter_->count.load(std::memory_order_acquire) : 0;
    }
    void Reset() noexcept { SharingPtr().swap(*this); }
    void swap(SharingPtr& other) noexcept {
        std::swap(object_, other.object_);
        std::swap(counter_, other.counter_);
    }

private:
    template <typename U>
    friend class SharingPtr;
    template <typename U, typename... Args>
    friend SharingPtr<U> MakeSharing(Args&&... args);

    SharingPtr(T* object, detail::SharingCounter* counter) noexcept
        : object_(object), counter_(counter) {}

    static detail::SharingCounter* NewCounter() { return new detail::SharingCounter; }

    void AddReference() noexcept {
        if (counter_ != nullptr)
            counter_->count.fetch_add(1, std::memory_order_relaxed);
    }
    // One atomic decrement decides who destroys, so concurrent releases never both skip it.
    void Release() noexcept {
        if (counter_ != nullptr && counter_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            if (counter_->destroyBlock != nullptr) {
                counter_->destroyBlock(counter_);
            } else {
                delete object_;
                delete counter_;
            }
        }
        object_ = nullptr;
        counter_ = nullptr;
    }

    T* object_ = nullptr;
    detail::SharingCounter* counter_ = nullptr;
};

// One allocation for the counter and the object; a constructor that throws frees it.
template <typename T, typename... Args>
SharingPtr<T> MakeSharing(Args&&... args) {
    // Default-initialised: the object's storage is not zeroed before it is constructed.
    std::unique_ptr<detail::SharingBlock<T>> block(new detail::SharingBlock<T>);
    T* object = ::new (static_cast<void*>(block->storage)) T(std::forward<Args>(args)...);
    block->destroyBlock = &detail::SharingBlock<T>::Destroy;
    return SharingPtr<T>(object, block.release());
}
