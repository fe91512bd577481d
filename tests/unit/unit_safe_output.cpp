// The signal handlers of the outputs written through a temporary: there
// while a temporary is on disk, and the program's own back afterwards (the
// Python module's Ctrl-C), an ignored signal left ignored.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "core/cleanup_signals.h"
#include "tests/support/scratch_folder.h"
#include "picture/safe_output.h"

namespace {

void programsOwn(int) {}

using Handler = void (*)(int);

Handler handlerOf(int sig) {
    struct sigaction now;
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

TEST(SafeOutputSignals, HandlersLastAsLongAsATemporaryAndIgnoredSignalsStayIgnored) {
    ScratchFolder folder;
    for (int sig : CLEANUP_SIGNALS) signal(sig, programsOwn);
    signal(SIGXFSZ, SIG_IGN);
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "abandoned");
        SafeOutput out;
        std::string error;
        ASSERT_TRUE(beginOutput(folder.file("out.png"), &out, &error)) << error;
        for (int sig : CLEANUP_SIGNALS) {
            if (sig == SIGXFSZ) {
                EXPECT_EQ(handlerOf(sig), SIG_IGN);
            } else {
                EXPECT_NE(handlerOf(sig), programsOwn) << "signal " << sig << " removes no temporary";
            }
        }
        if (commit) {
            ASSERT_TRUE(finishOutput(&out, &error)) << error;
        } else {
            abandonOutput(&out);
        }
        for (int sig : CLEANUP_SIGNALS) EXPECT_EQ(handlerOf(sig), sig == SIGXFSZ ? SIG_IGN : programsOwn) << sig;
    }
    for (int sig : CLEANUP_SIGNALS) signal(sig, SIG_DFL);
}

}  // namespace
