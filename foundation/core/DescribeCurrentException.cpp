#include "foundation/core/DescribeCurrentException.h"

#include "foundation/core/DebuggableException.h"

#include <exception>
#include <new>

AutoUString<UTF8> DescribeCurrentException() {
    static constexpr char noDiagnostic[] = "No diagnostic message available";
    if (!std::current_exception())
        return noDiagnostic;
    try {
        throw;
    } catch (const DebuggableException& exception) {
        return exception.MessageText();
    } catch (const std::bad_alloc&) {
        // Tested before std::exception: running out of memory is its own kind of failure.
        return OutOfMemoryMessage;
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return noDiagnostic;
    }
}
