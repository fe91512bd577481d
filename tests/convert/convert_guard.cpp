// convert_guard.cpp - the child process the importer runs in, driven with
// work that crashes, spins, sleeps, takes memory or says too much: each
// ends in one reason within its limit, and the child is gone afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "import/import.h"

namespace {

void answers(int fd, void*) {
    const char text[] = "mesh";
    (void)!write(fd, text, 4);
}
void crashes(int, void*) { raise(SIGSEGV); }
void aborts(int, void*) { std::abort(); }
void spins(int, void*) {
    for (volatile unsigned long i = 0;; i++) {
    }
}
void sleeps(int, void*) {
    for (;;) pause();
}
void eatsMemory(int, void*) {
    std::vector<std::vector<char>> blocks;
    for (;;) blocks.emplace_back(1 << 20, 'x');
}
void talksTooMuch(int fd, void*) {
    const std::vector<char> block(1 << 16, 'x');
    for (;;)
        if (write(fd, block.data(), block.size()) < 0) break;
}
void exitsWithThree(int, void*) { _exit(3); }

struct GuardCase {
    const char* name;
    void (*work)(int, void*);
    const char* reason;  // "" for an answer
    bool needsMemoryLimit;
    // Far above the processor-time limit where that limit is the one to
    // trip: on a loaded machine a spinning child gets its second of
    // processor time only after several seconds.
    int wallSeconds = 3;
};

class Guard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(Guard, EndsInOneReasonWithinItsLimits) {
    const GuardCase& c = GetParam();
    if (c.needsMemoryLimit && !importMemoryLimited()) GTEST_SKIP() << "no memory limit under AddressSanitizer";
    ImportLimits limits;
    limits.memoryMegabytes = 256;
    limits.cpuSeconds = 1;
    limits.wallSeconds = c.wallSeconds;
    std::string answer, why;
    const auto start = std::chrono::steady_clock::now();
    const int ok = runGuarded(limits, c.work, nullptr, &answer, 1 << 20, &why);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, limits.wallSeconds + 2.0);
    if (c.reason[0] == '\0') {
        EXPECT_EQ(ok, 1) << why;
        EXPECT_EQ(answer, "mesh");
    } else {
        EXPECT_EQ(ok, 0);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
    // The child has been reaped: there is no child left to wait for.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Import, Guard,
    ::testing::Values(GuardCase{"answers", answers, "", false},
                      GuardCase{"crashes", crashes, "the importer crashed on it (Segmentation fault)", false},
                      GuardCase{"aborts", aborts, "the importer crashed on it (Aborted)", false},
                      GuardCase{"spins", spins, "the importer took more than 1 s of processor time", false, 30},
                      GuardCase{"sleeps", sleeps, "the importer did not finish within 3 s", false},
                      GuardCase{"eats_memory", eatsMemory, "the importer needed more than 256 MB of memory", true},
                      GuardCase{"talks_too_much", talksTooMuch, "handed back more than", false},
                      GuardCase{"exits_with_three", exitsWithThree, "the importer ended with status 3", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
