#include "win32/Debugger.h"

#include "support/TracedChild.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

TEST(Debugger, NotPresentWithoutTracerAndOutputGoesNowhere) {
    ASSERT_FALSE(win32::IsDebuggerPresent());
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
    int savedError = ::dup(STDERR_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    win32::OutputDebugStringW(u"nobody listens\n");
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(pipeEnds[1]);
    char buffer[64];
    EXPECT_EQ(::read(pipeEnds[0], buffer, sizeof buffer), 0) << "debug output without a debugger";
    ::close(pipeEnds[0]);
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
