#include "win32/ThrownException.h"

#include "win32/CurrentThread.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unwind.h>

namespace win32 {

namespace {

struct ThrowRecord {
    const void* object = nullptr;
    std::size_t frameCount = 0;
    std::array<const void*, MaxThrowFrames> frames{};
};

struct ThrowLog {
    std::array<ThrowRecord, 8> records;
    std::size_t next = 0;
};

thread_local ThrowLog* throwLog = nullptr;
thread_local int recordingDepth = 0;

struct StackWalk {
    const void* throwSite;
    ThrowRecord* record;
    bool reachedThrowSite;
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* argument) {
    StackWalk& walk = *static_cast<StackWalk*>(argument);
    const void* address = reinterpret_cast<const void*>(_Unwind_GetIP(context));
    if (!address)
        return _URC_END_OF_STACK;
    // The frames of the recording itself come first; the thrower's begins the record.
    walk.reachedThrowSite = walk.reachedThrowSite || address == walk.throwSite;
    if (!walk.reachedThrowSite)
        return _URC_NO_REASON;
    ThrowRecord& record = *walk.record;
    record.frames[record.frameCount++] = address;
    return record.frameCount == record.frames.size() ? _URC_END_OF_STACK : _URC_NO_REASON;
}

void RecordThrow(const void* object, const void* throwSite) noexcept {
    ThrowLog* log = throwLog;
    if (!log)
        return;
    ThrowRecord& record = log->records[log->next++ % log->records.size()];
    record.object = object;
    record.frameCount = 0;
    StackWalk walk{throwSite, &record, false};
    _Unwind_Backtrace(CollectFrame, &walk);
    if (record.frameCount == 0) {
        record.frames[0] = throwSite;
        record.frameCount = 1;
    }
}

// An exception_ptr holds nothing but the address of the thrown object, the one that
// __cxa_throw is given (in libstdc++ as in libc++).
const void* ThrownObject(const std::exception_ptr& exception) noexcept {
    static_assert(sizeof(std::exception_ptr) == sizeof(const void*));
    const void* object;
    std::memcpy(&object, static_cast<const void*>(&exception), sizeof object);
    return object;
}

} // namespace

ThrowRecording::ThrowRecording() {
    if (recordingDepth == 0)
        throwLog = new ThrowLog;
    ++recordingDepth;
}

ThrowRecording::~ThrowRecording() {
    if (--recordingDepth == 0) {
        delete throwLog;
        throwLog = nullptr;
    }
}

ThrownException CurrentThrownException() noexcept {
    ThrownException thrown;
    thrown.exception = std::current_exception();
    thrown.threadId = GetCurrentThreadId();
    const ThrowLog* log = throwLog;
    if (!thrown.exception || !log)
        return thrown;
    const void* object = ThrownObject(thrown.exception);
    for (std::size_t age = 1; age <= log->records.size(); ++age) {
        const ThrowRecord& record =
            log->records[(log->next - age + log->records.size()) % log->records.size()];
        if (record.object == object) {
            thrown.frames = record.frames;
            thrown.frameCount = record.frameCount;
            break;
        }
    }
    return thrown;
}

} // namespace win32

// The C++ run time's throw, taken over so that the stack of every throw on a recording thread
// is kept before it unwinds; the run time's own (or a sanitizer's in front of it) then throws.
// The parameter types are those the compiler declares itself.
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
    win32::RecordThrow(object, __builtin_return_address(0));
    using Throw = void (*)(void*, void*, void (*)(void*));
    static const Throw next = reinterpret_cast<Throw>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    if (!next)
        std::abort();
    next(object, type, destroy);
    __builtin_unreachable();
}
