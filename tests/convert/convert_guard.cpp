// convert_guard.cpp - the child process the importer runs in, driven with
// work that crashes, spins, sleeps, takes memory or says too much: each
// ends in one reason within its limit, and the child is gone afterwards.
#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "import/import.h"

namespace {

// Writes four bytes of the five in the array: the terminating NUL stays out, or the answer would
// not compare equal to "mesh".
void answers(int fd, void*) {
    const char text[] = "mesh";
    (void)!write(fd, text, 4);
}
void crashes(int, void*) { raise(SIGSEGV); }
void aborts(int, void*) { std::abort(); }
// The volatile counter keeps the loop's reads and writes real, so it burns processor time and
// meets cpuSeconds before the longer wall limit this case is given.
void spins(int, void*) {
    for (volatile unsigned long i = 0;; i++) {
    }
}
// pause uses no processor time, so only the wall limit can end this one. The loop goes back to
// waiting should a handled signal wake it.
void sleeps(int, void*) {
    for (;;) pause();
}
// Every block is 1 MiB, filled and kept, so the memory is really touched and some 256 rounds reach
// the limit the test sets.
void eatsMemory(int, void*) {
    std::vector<std::vector<char>> blocks;
    for (;;) blocks.emplace_back(1 << 20, 'x');
}
// Sixteen blocks of 64 KiB make up the 1 << 20 bytes the test hands runGuarded as the answer's
// limit; one more goes past it. A failing write ends the loop.
void talksTooMuch(int fd, void*) {
    const std::vector<char> block(1 << 16, 'x');
    for (;;)
        if (write(fd, block.data(), block.size()) < 0) break;
}
// _exit skips the exit handlers and stream flushing that a forked child would otherwise repeat
// from the test process.
void exitsWithThree(int, void*) { _exit(3); }

struct GuardCase {
    const char* name;
    void (*work)(int, void*);
    const char* reason;  // "" for an answer
    // True where nothing but the memory limit gives the expected reason; such a case is skipped
    // when importMemoryLimited() says there is none.
    bool needsMemoryLimit;
    // Far above the processor-time limit where that limit is the one to
    // trip: on a loaded machine a spinning child gets its second of
    // processor time only after several seconds.
    int wallSeconds = 3;
};

class Guard : public ::testing::TestWithParam<GuardCase> {};

// Runs one kind of work under small limits and checks the time taken, the answer or the reason,
// and that no child is left. The reasons in the case table quote these limits (256 MB, 1 s, 3 s),
// so change both together.
TEST_P(Guard, EndsInOneReasonWithinItsLimits) {
    const GuardCase& c = GetParam();
    if (c.needsMemoryLimit && !importMemoryLimited()) GTEST_SKIP() << "no memory limit under AddressSanitizer";
    ImportLimits limits;
    limits.memoryMegabytes = 256;
    limits.cpuSeconds = 1;
    limits.wallSeconds = c.wallSeconds;
    std::string answer, why;
    // The steady clock does not jump when the system time is set, which would spoil the measured
    // duration.
    const auto start = std::chrono::steady_clock::now();
    const int ok = runGuarded(limits, c.work, nullptr, &answer, 1 << 20, &why);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The two seconds on top leave room for starting the child, ending it and collecting it.
    EXPECT_LT(seconds, limits.wallSeconds + 2.0);
    if (c.reason[0] == '\0') {
        EXPECT_EQ(ok, 1) << why;
        EXPECT_EQ(answer, "mesh");
    } else {
        EXPECT_EQ(ok, 0);
        // A part of the reason is enough, so a case may leave out wording that varies; the check
        // after it holds the whole reason to one line.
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

// --- the child's answer, decoded from its bytes ------------------------------

// The bytes writeSceneAnswer gives for `mesh`, as the pipe would carry them.
std::string answerBytes(int ok, const TriMesh& mesh, const std::string& why = "") {
    // A file takes an answer of any length without a reader. A pipe would fill and block on the
    // case with millions of points, since nothing reads until the writing is done.
    FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    // EXPECT_NE records the failure but goes on, so the null file needs its own way out.
    if (!file) return "";
    ReadNotes notes;
    // Two different counts, which the test reads back from a taken answer: swapped or lost fields
    // would show.
    notes.merged = 5;
    notes.meshes = 2;
    writeSceneAnswer(fileno(file), ok, mesh, notes, why);
    return takeWrittenBytes(file);
}

TriMesh oneTriangle() {
    TriMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.corners = {0, 1, 2};
    return m;
}

// The bytes come from a function so that they are built when the case runs, not when it is
// registered; one case needs over four million points.
struct AnswerCase {
    const char* name;
    std::function<std::string()> bytes;
    const char* reason;  // "" for a mesh taken
};

class Answer : public ::testing::TestWithParam<AnswerCase> {};

// An answer that is refused must leave the mesh empty, not as the caller had it, hence the point
// put in beforehand. Here the reason is compared whole, unlike in Guard.
TEST_P(Answer, IsTakenOnlyWhenItHoldsTogether) {
    const AnswerCase& c = GetParam();
    TriMesh mesh;
    mesh.points = {{9, 9, 9}};  // what the caller held before
    ReadNotes notes;
    std::string why;
    const int ok = decodeSceneAnswer(c.bytes(), &mesh, &notes, &why);
    if (c.reason[0] == '\0') {
        ASSERT_EQ(ok, 1) << why;
        EXPECT_EQ(mesh.corners, oneTriangle().corners);
        ASSERT_EQ(mesh.vertexCount(), 3);
        EXPECT_EQ(mesh.points[1].x, 1.0);
        EXPECT_EQ(notes.merged, 5);
        EXPECT_EQ(notes.meshes, 2);
    } else {
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(why, c.reason);
        EXPECT_EQ(mesh.vertexCount(), 0);
        EXPECT_EQ(mesh.triangleCount(), 0);
    }
}

// Replaces the corners and keeps the three points, so 0 to 2 are the valid indices.
TriMesh withCorners(std::vector<int> corners) {
    TriMesh m = oneTriangle();
    m.corners = std::move(corners);
    return m;
}

const char* const NOT_A_MESH = "the importer handed back something that is not a mesh";

INSTANTIATE_TEST_SUITE_P(
    Import, Answer,
    ::testing::Values(
        AnswerCase{"one_triangle", [] { return answerBytes(1, oneTriangle()); }, ""},
        AnswerCase{"a_reason", [] { return answerBytes(0, oneTriangle(), "holds no faces"); }, "holds no faces"},
        // An index equal to the count of points names one past the last.
        AnswerCase{"index_at_the_count", [] { return answerBytes(1, withCorners({0, 1, 3})); },
                   "a face refers to a vertex the file does not have"},
        AnswerCase{"index_negative", [] { return answerBytes(1, withCorners({0, -1, 2})); },
                   "a face refers to a vertex the file does not have"},
        AnswerCase{"stray_corners", [] { return answerBytes(1, withCorners({0, 1, 2, 0})); }, NOT_A_MESH},
        AnswerCase{"cut_short", [] { std::string b = answerBytes(1, oneTriangle()); b.pop_back(); return b; },
                   "the importer handed back a mesh cut short"},
        AnswerCase{"bytes_left_over", [] { return answerBytes(1, oneTriangle()) + "x"; },
                   "the importer handed back a mesh cut short"},
        AnswerCase{"not_our_header", [] { std::string b = answerBytes(1, oneTriangle()); b[0] ^= 1; return b; },
                   NOT_A_MESH},
        AnswerCase{"no_header", [] { return answerBytes(1, oneTriangle()).substr(0, 8); },
                   "the importer ended without handing back a mesh"},
        AnswerCase{"too_many_points",
                   [] {
                       // Only the points go over the limit, by one; the single triangle stays
                       // valid, so the count alone must cause the refusal.
                       TriMesh m = oneTriangle();
                       m.points.resize(MAX_IMPORT_VERTICES + 1, {0, 0, 0});
                       return answerBytes(1, m);
                   },
                   "holds more than 4000000 triangles or 4000000 vertices, more than can be simplified here"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
