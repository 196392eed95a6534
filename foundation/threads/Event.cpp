#include "foundation/threads/Event.h"

#include "foundation/core/WindowsError.h"
#include "win32/Handles.h"

Event::Event() : handle_(win32::CreateEventW(nullptr, win32::TRUE, win32::FALSE, nullptr)) {
    if (handle_ == nullptr)
        ThrowLastError();
}

Event::~Event() {
    Close();
}

void Event::Set() {
    ThrowLastErrorIfFailed(win32::SetEvent(handle_));
}

void Event::Reset() {
    ThrowLastErrorIfFailed(win32::ResetEvent(handle_));
}

bool Event::Wait(Duration timeout) {
    const win32::DWORD result =
        win32::WaitForSingleObject(handle_, DurationToMilliseconds(timeout));
    if (result == win32::WAIT_FAILED)
        ThrowLastError();
    return result == win32::WAIT_OBJECT_0;
}

void Event::Close() noexcept {
    CloseHandleIfValid(handle_);
    handle_ = nullptr;
}

Event* WaitForEitherEvent(Event& first, Event& second, Duration timeout) {
    const win32::HANDLE handles[2] = {first.Handle(), second.Handle()};
    const win32::DWORD result =
        win32::WaitForMultipleObjects(2, handles, win32::FALSE, DurationToMilliseconds(timeout));
    switch (result) {
    case win32::WAIT_OBJECT_0:
        return &first;
    case win32::WAIT_OBJECT_0 + 1:
        return &second;
    case win32::WAIT_FAILED:
        ThrowLastError();
        [[fallthrough]];
    default:
        return nullptr;
    }
}

void CloseHandleIfValid(win32::HANDLE handle) noexcept {
    if (handle != nullptr && handle != win32::INVALID_HANDLE_VALUE)
        win32::CloseHandle(handle);
}
