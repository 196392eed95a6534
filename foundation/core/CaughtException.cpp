#include "foundation/core/CaughtException.h"

#include "foundation/core/WindowsError.h"
#include "foundation/streams/StopRequest.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct CaptureList {
    std::mutex lock;
    std::vector<CaptureFunction> functions{&CaptureExceptionOfType<std::exception>,
                                           &CaptureExceptionOfType<Windows::Error>,
                                           &CaptureExceptionOfType<StopRequest>};
};

CaptureList& Captures() {
    static auto* list = new CaptureList(); // lives to process exit
    return *list;
}

} // namespace

void RegisterExceptionCapture(CaptureFunction capture) {
    CaptureList& list = Captures();
    std::lock_guard guard(list.lock);
    if (std::find(list.functions.begin(), list.functions.end(), capture) == list.functions.end())
        list.functions.push_back(capture);
}

std::unique_ptr<CaughtException> CaptureCurrentException() {
    if (std::current_exception()) {
        CaptureList& list = Captures();
        std::lock_guard guard(list.lock);
        for (auto capture = list.functions.rbegin(); capture != list.functions.rend(); ++capture) {
            try {
                return (*capture)();
            } catch (...) {
                // Not this function's type: try the next one.
            }
        }
    }
    return std::make_unique<CaughtExceptionOfType<ExceptionCannotBeCopied>>(
        ExceptionCannotBeCopied());
}
