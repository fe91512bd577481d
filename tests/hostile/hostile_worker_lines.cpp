// hostile_worker_lines.cpp - the lines between finlines-batch and its
// workers: every kind of the table comes back as it was sent, and a line
// that is not one of the table is refused rather than half understood.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tools/batch/worker_protocol.h"

namespace {

WorkerMessage message(WorkerMessageKind kind, long a = 0, long b = 0, long c = 0, const std::string& text = "") {
    WorkerMessage m;
    m.kind = kind;
    m.numbers[0] = a;
    m.numbers[1] = b;
    m.numbers[2] = c;
    m.text = text;
    return m;
}

struct SentCase {
    const char* name;
    WorkerMessage sent;
    const char* line;  // as written, without its line end
};

void PrintTo(const SentCase& c, std::ostream* out) { *out << c.name; }

class WorkerLineSent : public ::testing::TestWithParam<SentCase> {};

// Written as the table says, and read back to the same fields (a kind's
// fields past its own are not written and come back as 0).
TEST_P(WorkerLineSent, ComesBackAsSent) {
    const SentCase& c = GetParam();
    const std::string line = workerLine(c.sent);
    EXPECT_EQ(line, std::string(c.line) + "\n");
    WorkerMessage got;
    ASSERT_TRUE(parseWorkerLine(line.substr(0, line.size() - 1), &got)) << line;
    EXPECT_EQ(got.kind, c.sent.kind);
    EXPECT_EQ(parseWorkerLine(std::string(c.line), &got), true);
    EXPECT_EQ(workerLine(got), line);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WorkerLineSent,
    ::testing::Values(SentCase{"job", message(WORKER_JOB, 41), "J 41"},
                      SentCase{"ready", message(WORKER_READY), "READY"},
                      SentCase{"cannot_draw", message(WORKER_CANNOT_DRAW, 0, 0, 0, "no EGL display"), "X no EGL display"},
                      SentCase{"cannot_draw_without_a_reason", message(WORKER_CANNOT_DRAW), "X "},
                      SentCase{"reading", message(WORKER_READING, 3), "R 3"},
                      SentCase{"loaded", message(WORKER_LOADED, 3, 37), "L 3 37"},
                      SentCase{"drawn", message(WORKER_DRAWN, 7, 1250000, 9000), "D 7 1250000 9000"},
                      SentCase{"mesh_failed", message(WORKER_MESH_FAILED, 7, 12, 0, "a: line 2: bad"), "M 7 12 a: line 2: bad"},
                      SentCase{"picture_failed", message(WORKER_PICTURE_FAILED, 0, 5, 0, "out.png: No space"),
                               "P 0 5 out.png: No space"},
                      SentCase{"line_ends_in_a_reason", message(WORKER_MESH_FAILED, 1, 2, 0, "two\nlines\r"),
                               "M 1 2 two lines "},
                      SentCase{"stopped", message(WORKER_STOPPED, 9), "S 9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkerLineSent, DrawnCarriesMicroseconds) {
    WorkerMessage got;
    ASSERT_TRUE(parseWorkerLine("D 7 1250000 9000", &got));
    EXPECT_EQ(got.numbers[0], 7);
    EXPECT_EQ(got.numbers[1], 1250000);
    EXPECT_EQ(got.numbers[2], 9000);
}

// A reason too long for a line is cut so that the line, its end included,
// still fits.
TEST(WorkerLineSent, LongReasonIsCutToFit) {
    const std::string line = workerLine(message(WORKER_PICTURE_FAILED, 1, 2, 0, std::string(3 * WORKER_LINE_BYTES, 'r')));
    EXPECT_EQ(line.size(), WORKER_LINE_BYTES);
    WorkerMessage got;
    EXPECT_TRUE(parseWorkerLine(line.substr(0, line.size() - 1), &got));
}

class WorkerLineRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(WorkerLineRefused, IsNotAMessage) {
    WorkerMessage got;
    EXPECT_FALSE(parseWorkerLine(GetParam(), &got)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Lines, WorkerLineRefused,
                         ::testing::Values("", "Q 1", "J", "J ", "J x", "J -1", "J 1 2", "J  1", "J 1 ", "READY 1",
                                           "D 1 2", "D 1 2 3 4", "D 1 2 x", "M 1 2", "M 1", "R 1234567890123",
                                           "READYX", "j 1", "X"));

TEST(WorkerLineRefused, OverTheLengthIsRefused) {
    // WORKER_LINE_BYTES with the line end, which the reader does not see.
    WorkerMessage got;
    const std::string longest = "X " + std::string(WORKER_LINE_BYTES - 3, 'r');
    EXPECT_TRUE(parseWorkerLine(longest, &got));
    EXPECT_FALSE(parseWorkerLine(longest + "r", &got));
}

}  // namespace
