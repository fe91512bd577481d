// The outputs written through a temporary: the signal handlers there while
// a temporary is on disk, and the program's own back afterwards (the Python
// module's Ctrl-C), an ignored signal left ignored; room for as many
// outputs at once as threads hold, every temporary removed by a signal.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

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

// The temporaries in `folder`: the names beginOutput makes.
std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir))
        if (std::string(entry->d_name).rfind(".finlines-", 0) == 0) names.push_back(entry->d_name);
    closedir(dir);
    return names;
}

void write(SafeOutput* out, const std::string& text) { std::fputs(text.c_str(), out->file); }

// Far more than the programs hold (two) and than one block of slots: none
// is refused, the handlers stay until the last is done, and every file is
// written.
TEST(SafeOutputSlots, ManyOutputsOpenAtOnceAreAllWritten) {
    ScratchFolder folder;
    constexpr int COUNT = 40;
    std::vector<SafeOutput> outs(COUNT);
    std::string error;
    for (int i = 0; i < COUNT; i++) {
        ASSERT_TRUE(beginOutput(folder.file("out" + std::to_string(i)), &outs[i], &error)) << i << ": " << error;
        write(&outs[i], "picture " + std::to_string(i));
    }
    EXPECT_EQ(temporariesIn(folder.path()).size(), (size_t)COUNT);
    for (int i = 0; i < COUNT; i++) {
        EXPECT_NE(handlerOf(SIGTERM), SIG_DFL) << "the handler went with " << i << " temporaries left";
        if (i % 2) {
            ASSERT_TRUE(finishOutput(&outs[i], &error)) << error;
        } else {
            abandonOutput(&outs[i]);
        }
    }
    EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
    for (int i = 0; i < COUNT; i++) {
        EXPECT_EQ(readBytes(folder.file("out" + std::to_string(i))), i % 2 ? "picture " + std::to_string(i) : "")
            << i;
    }
}

// Threads that each hold a pair (a PNG and its SVG) while the others
// begin theirs, as the Python module's saves do: all written, each new
// file with the mode the umask leaves.
TEST(SafeOutputSlots, OutputsFromManyThreadsAreAllWritten) {
    ScratchFolder folder;
    constexpr int THREADS = 8, ROUNDS = 60;
    const mode_t mask = umask(022);
    std::atomic<int> ready{0}, failures{0};
    auto work = [&](int thread) {
        ready++;
        while (ready < THREADS) {
        }
        for (int round = 0; round < ROUNDS; round++) {
            const std::string name = folder.file("t" + std::to_string(thread) + "-" + std::to_string(round));
            SafeOutput png, svg;
            std::string error;
            if (!beginOutput(name + ".png", &png, &error)) {
                failures++;
                continue;
            }
            if (!beginOutput(name + ".svg", &svg, &error)) {
                abandonOutput(&png);
                failures++;
                continue;
            }
            write(&png, name);
            write(&svg, name);
            if (!finishOutput(&svg, &error) || !finishOutput(&png, &error)) failures++;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) threads.emplace_back(work, t);
    for (std::thread& t : threads) t.join();
    umask(mask);
    EXPECT_EQ(failures, 0);
    for (int t = 0; t < THREADS; t++)
        for (int round = 0; round < ROUNDS; round++)
            for (const char* kind : {".png", ".svg"}) {
                const std::string name = folder.file("t" + std::to_string(t) + "-" + std::to_string(round));
                struct stat st;
                ASSERT_EQ(stat((name + kind).c_str(), &st), 0) << name << kind;
                EXPECT_EQ(st.st_mode & 0777, 0644u) << name << kind;
                EXPECT_EQ(readBytes(name + kind), name);
            }
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
    EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
}

// How a child ended: the signal that ended it, or -1.
int endingSignal(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// A signal sent to the process while threads hold many outputs (in more
// than one block of slots) ends it with every temporary gone, whichever
// thread takes it.
TEST(SafeOutputSlots, ASignalRemovesEveryThreadsTemporaries) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        ScratchFolder folder;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            constexpr int THREADS = 4, EACH = 6;
            std::atomic<int> opened{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < THREADS; t++)
                threads.emplace_back([&, t] {
                    std::vector<SafeOutput> outs(EACH);
                    std::string error;
                    for (int i = 0; i < EACH; i++) {
                        if (!beginOutput(folder.file("s" + std::to_string(t * EACH + i)), &outs[i], &error)) _exit(3);
                        opened++;
                    }
                    for (;;) pause();
                });
            while (opened < THREADS * EACH) {
            }
            if (temporariesIn(folder.path()).size() != THREADS * EACH) _exit(4);
            kill(getpid(), sig);
            for (;;) pause();
        }
        EXPECT_EQ(endingSignal(child), sig);
        EXPECT_EQ(temporariesIn(folder.path()), std::vector<std::string>());
    }
}

// A forked child's handler (the parent's, inherited) leaves the parent's
// temporaries alone: the parent still writes its file.
TEST(SafeOutputSlots, AForkedChildLeavesTheParentsTemporaries) {
    ScratchFolder folder;
    SafeOutput out;
    std::string error;
    ASSERT_TRUE(beginOutput(folder.file("parent"), &out, &error)) << error;
    write(&out, "the parent's");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        raise(SIGTERM);
        _exit(0);
    }
    EXPECT_EQ(endingSignal(child), SIGTERM);
    EXPECT_EQ(temporariesIn(folder.path()).size(), 1u);
    ASSERT_TRUE(finishOutput(&out, &error)) << error;
    EXPECT_EQ(readBytes(folder.file("parent")), "the parent's");
}

}  // namespace
