#include "win32/Debugger.h"

#include "support/CapturedStandardError.h"
#include "support/TracedChild.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Debugger, NotPresentWithoutTracerAndOutputGoesNowhere) {
    ASSERT_FALSE(win32::IsDebuggerPresent());
    testing_support::CapturedStandardError errors;
    win32::OutputDebugStringW(u"nobody listens\n");
    EXPECT_EQ(errors.Text(), "") << "debug output without a debugger";
}

TEST(Debugger, TracedProcessSeesDebuggerAndWritesUtf8ToStandardError) {
    auto run = testing_support::RunTracedChild([] {
        if (!win32::IsDebuggerPresent())
            return 1;
        // "Grüße", a lone surrogate and a line end; then an empty text, which writes nothing.
        win32::OutputDebugStringW(u"Gr\u00FC\u00DFe \xD800!\n");
        win32::OutputDebugStringW(u"");
        return 0;
    });
    if (!run.permitted)
        GTEST_SKIP() << "tracing is not permitted here";
    EXPECT_EQ(run.exitCode, 0) << "the traced child did not see its tracer";
    EXPECT_EQ(run.standardError, "Gr\xC3\xBC\xC3\x9F"
                                 "e \xEF\xBF\xBD!\n");
}

} // namespace
