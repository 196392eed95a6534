#include "foundation/threads/ThreadLabel.h"

#include "foundation/core/MessageTemplate.h"
#include "foundation/encoders/Numerals.h"
#include "foundation/threads/ThreadLocalPtr.h"
#include "win32/CurrentThread.h"

#include <memory>
#include <string>

namespace {

// Made during static initialisation, before any thread of the program's own can start.
ThreadLocalPtr<std::string, DisposeByDeleting> threadName;

} // namespace

AutoUString<UTF8> CurrentThreadLabel() {
    auto digits = FormatUInt32(win32::GetCurrentThreadId());
    TextRange id = digits.Text();
    const std::string* name = threadName.Get();
    if (name == nullptr)
        return AutoUString<UTF8>(id);
    return ExpandTemplate2("{name} ({id})", TextRange(*name), id);
}

void SetCurrentThreadName(const char* name) {
    auto copy = std::make_unique<std::string>(name != nullptr ? name : "");
    threadName.Set(copy.get());
    copy.release(); // the slot owns it now
    win32::SetCurrentThreadDescription(name);
}
