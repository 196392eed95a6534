// A body that a thread, a thread-exit hook or a task runs: one operation, no argument, no result.
#pragma once

#include <functional>
#include <utility>

template <typename Signature>
class Callable;

template <>
class Callable<void (*)()> {
public:
    virtual void Call() = 0;
    virtual ~Callable() = default;
};

using VoidCallable = Callable<void (*)()>;

// Holds a function object; calling an empty one throws std::bad_function_call.
class CallableFunction : public VoidCallable {
public:
    explicit CallableFunction(std::function<void()> function) : function_(std::move(function)) {}
    void Call() override { function_(); }

private:
    std::function<void()> function_;
};
