// The model file reader on small files written into a private folder:
// positions and slot scales, normals and centroids, the layouts that must
// read the same, the console line, and every kind of refused file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "mesh/model_store.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_folder.h"

namespace {

// The plain form of the format: a vertex count, one line for each vertex, a triangle count, then
// three vertex indices for each triangle, counted from 0.
const char* const ONE_TRIANGLE =
    "3\n"
    "0.0 0.0 0.0\n"
    "1.0 0.0 0.0\n"
    "0.0 1.0 0.0\n"
    "1\n"
    "0 1 2\n";

const char* const THREE_VERTICES =
    "3\n"
    "0.0 0.0 0.0\n"
    "1.0 0.0 0.0\n"
    "0.0 1.0 0.0\n";

// What a slot holds when the process starts.
void clearSlot(int slot) { std::memset(&models[slot], 0, sizeof(Model)); }

// loadModel with its console output.
std::string load(const std::string& path, int slot) {
    // Fit for accepted files only, since loadModel ends the process on a refused one. Tests of
    // refusals call readModel or run loadModel in a child.
    testing::internal::CaptureStdout();
    loadModel(path.c_str(), slot);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string reportLine(const std::string& path, int vertices, int triangles) {
    // The reader prints this in two halves, the vertices before it has read the triangle part. A
    // file refused in between leaves just the first half.
    return path + " \t: Vertices : " + std::to_string(vertices) + " \t| Triangles : " +
           std::to_string(triangles) + " \n";
}

void expectVec(const Vec3& got, const Vec3& want) {
    // Exact comparison without a tolerance, so the expected values must be rounded just as the
    // reader rounds them. 0 and -0 count as equal.
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

void expectTriangle(int slot, int t, int a, int b, int c) {
    // t counts from 0, while the reader's messages count triangles from 1.
    const ModelTriangle& tri = models[slot].triangles[t];
    EXPECT_EQ(tri.vertexA, a);
    EXPECT_EQ(tri.vertexB, b);
    EXPECT_EQ(tri.vertexC, c);
}

// Everything the reader fills in, compared value for value.
void expectSameModel(const Model& got, const Model& want) {
    // The counts have to agree before the loops use them as limits. A failed ASSERT leaves this
    // function only; the calling test goes on.
    ASSERT_EQ(got.vertexCount, want.vertexCount);
    ASSERT_EQ(got.triangleCount, want.triangleCount);
    for (int k = 0; k < want.vertexCount; k++) {
        SCOPED_TRACE(::testing::Message() << "vertex " << k);
        expectVec(got.vertices[k], want.vertices[k]);
    }
    for (int t = 0; t < want.triangleCount; t++) {
        SCOPED_TRACE(::testing::Message() << "triangle " << t);
        const ModelTriangle &g = got.triangles[t], &w = want.triangles[t];
        EXPECT_EQ(g.vertexA, w.vertexA);
        EXPECT_EQ(g.vertexB, w.vertexB);
        EXPECT_EQ(g.vertexC, w.vertexC);
        expectVec(g.normal, w.normal);
        expectVec(g.centroid, w.centroid);
    }
}

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        // The slots are global and a coordinate missing from a file keeps its old value, so
        // leftovers of an earlier test could change what a file reads as.
        for (int slot = 0; slot < MODEL_SLOT_COUNT; slot++) clearSlot(slot);
    }
};

}  // namespace

TEST_F(Loader, OneTriangleInEachSlotIsScaledBySlot) {
    const std::string path = writeBytes(programFolder().file("one.dat"), ONE_TRIANGLE);
    struct Case {
        int slot;
        float scale;
        // A third of the scale in x and y: 36 / 3 = 12 and 300 / 3 = 100. The normal stays at
        // length 1 whatever the scale.
        Vec3 centroid;
    } cases[] = {
        {3, 1.0f, {0.33333334f, 0.33333334f, 0}},
        {0, 36.0f, {12, 12, 0}},
        {1, 300.0f, {100, 100, 0}},
        {2, 300.0f, {100, 100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "slot " << c.slot);
        // The report names the path and the counts but not the slot, so the line is the same for
        // all four.
        EXPECT_EQ(load(path, c.slot), reportLine(path, 3, 1));
        const Model& m = models[c.slot];
        ASSERT_EQ(m.vertexCount, 3);
        ASSERT_EQ(m.triangleCount, 1);
        expectVec(m.vertices[0], {0, 0, 0});
        expectVec(m.vertices[1], {c.scale, 0, 0});
        expectVec(m.vertices[2], {0, c.scale, 0});
        expectTriangle(c.slot, 0, 0, 1, 2);
        expectVec(m.triangles[0].normal, {0, 0, 1});
        expectVec(m.triangles[0].centroid, c.centroid);
    }
}

TEST_F(Loader, NormalFollowsTheListedOrder) {
    const std::string path = writeBytes(programFolder().file("reversed.dat"), std::string(THREE_VERTICES) + "1\n0 2 1\n");
    load(path, 3);
    // The indices are stored in the order listed, not sorted, and swapping two of them turns the
    // normal round.
    expectTriangle(3, 0, 0, 2, 1);
    expectVec(models[3].triangles[0].normal, {0, 0, -1});

    // A slanted face: (P1 - P0) x (P2 - P1) = (0, -15, 12), divided by the
    // length held in double.
    const std::string slanted = writeBytes(programFolder().file("slanted.dat"), "3\n0 0 0\n3 0 0\n0 4 5\n1\n0 1 2\n");
    load(slanted, 3);
    // 15 * 15 + 12 * 12 = 369, so the normal is about (0, -0.7809, 0.6247).
    const double len = std::sqrt(369.0);
    expectVec(models[3].triangles[0].normal, {0, (float)(-15 / len), (float)(12 / len)});
    // The three corners are summed, multiplied by the float 0.33333334 widened to double, and
    // narrowed once. Dividing by 3 instead could differ in the last bit, which the exact
    // comparison would notice.
    expectVec(models[3].triangles[0].centroid, {(float)(3 * (double)0.33333334f), (float)(4 * (double)0.33333334f),
                                                (float)(5 * (double)0.33333334f)});
}

TEST_F(Loader, DegenerateTrianglesGetTheZeroNormalAndStillTheirCentroid) {
    const std::string repeated = writeBytes(programFolder().file("repeated.dat"), std::string(THREE_VERTICES) + "1\n0 0 1\n");
    load(repeated, 3);
    // With the same vertex twice, one edge is zero and so is the cross product. Dividing by its
    // length of 0 would give NaN, so the zero vector is expected in its place.
    expectVec(models[3].triangles[0].normal, {0, 0, 0});
    expectVec(models[3].triangles[0].centroid, {0.33333334f, 0, 0});

    const std::string collinear = writeBytes(programFolder().file("collinear.dat"), "3\n0 0 0\n1 1 1\n2 2 2\n1\n0 1 2\n");
    load(collinear, 3);
    expectVec(models[3].triangles[0].normal, {0, 0, 0});
    // The corners sum to 3 on each axis. 3 * 0.33333334f is slightly above 1 in double and rounds
    // to exactly 1 as a float.
    expectVec(models[3].triangles[0].centroid, {1, 1, 1});
}

TEST_F(Loader, LayoutsThatReadLikeTheExample) {
    const std::string reference = writeBytes(programFolder().file("reference.dat"), ONE_TRIANGLE);
    load(reference, 1);
    // A copy, because the loop below loads each layout into the same slot 1. It lives on the heap
    // since a Model holds its full vertex and triangle arrays, several megabytes that could
    // overflow the stack.
    auto want = std::make_unique<Model>(models[1]);

    // The text takes 11 characters, so 87 blanks bring the line to 98, the longest accepted. A CR
    // counts towards the limit, which is why the CR LF case below is cut to 97.
    const std::string pad98 = "0.0 1.0 0.0" + std::string(98 - 11, ' ');
    struct Case {
        const char* name;
        // The two parts are read differently. A vertex takes one line and the rest of that line is
        // ignored, while the triangle part is a run of numbers in which line breaks and blanks do
        // not matter.
        std::string content;
    } cases[] = {
        {"triangle part on one line", std::string(THREE_VERTICES) + "1 0 1 2\n"},
        {"every number of the triangle part on its own line", std::string(THREE_VERTICES) + "1\n0\n1\n2\n"},
        {"blank lines and tabs in the triangle part", std::string(THREE_VERTICES) + "\n\n \t1\t\n\n0 1\r\n \t2"},
        {"text after the vertex count", "3 vertices, from a scanner\n0.0 0.0 0.0\n1.0 0.0 0.0\n0.0 1.0 0.0\n1\n0 1 2\n"},
        {"blanks before the vertex count", "  \t3\n0.0 0.0 0.0\n1.0 0.0 0.0\n0.0 1.0 0.0\n1\n0 1 2\n"},
        {"text after the third coordinate",
         "3\n0.0 0.0 0.0 # origin\n1.0 0.0 0.0 4.0 5.0\n0.0 1.0 0.0abc\n1\n0 1 2\n"},
        {"other ways to write the numbers", "3\n+0 -0.0e5 0e0\n1 .0 0.\n\t 0E3   10e-1 -0\n1\n0 1 2\n"},
        {"CR LF line ends", "3\r\n0.0 0.0 0.0\r\n1.0 0.0 0.0\r\n0.0 1.0 0.0\r\n1\r\n0 1 2\r\n"},
        {"no line end after the last index", std::string(THREE_VERTICES) + "1\n0 1 2"},
        {"text after the last index", std::string(THREE_VERTICES) + "1\n0 1 2 and then some words\n9 9 9\n"},
        {"a vertex line of 98 characters", "3\n0.0 0.0 0.0\n1.0 0.0 0.0\n" + pad98 + "\n1\n0 1 2\n"},
        {"a count line of 98 characters", "3" + std::string(97, '.') + "\n0.0 0.0 0.0\n1.0 0.0 0.0\n0.0 1.0 0.0\n1\n0 1 2\n"},
        {"97 characters before CR LF", "3\n0.0 0.0 0.0\n1.0 0.0 0.0\n" + pad98.substr(0, 97) + "\r\n1\n0 1 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a layout whose coordinates were not read at all could still pass on the
        // values left by the case before.
        clearSlot(1);
        const std::string path = writeBytes(programFolder().file("layout.dat"), c.content);
        EXPECT_EQ(load(path, 1), reportLine(path, 3, 1));
        expectSameModel(models[1], *want);
    }
}

TEST_F(Loader, MissingCoordinatesKeepWhatTheSlotHeld) {
    // In a slot loaded for the first time that is 0; the scale applies to
    // the kept values as to the read ones.
    const std::string path = writeBytes(programFolder().file("short.dat"), "3\n2.0\n\n0.5 1.0\n0\n");
    load(path, 0);
    // Slot 0 scales by 36: 2.0 becomes 72 and, in the third vertex, 0.5 and 1.0 become 18 and 36.
    // The blank line counts as a vertex with all three coordinates missing.
    expectVec(models[0].vertices[0], {72, 0, 0});
    expectVec(models[0].vertices[1], {0, 0, 0});
    expectVec(models[0].vertices[2], {18, 36, 0});

    // Slot 3 has scale 1, so the kept 8 and 9 come out unchanged.
    models[3].vertices[0] = {7, 8, 9};
    load(writeBytes(programFolder().file("one_number.dat"), "1\n1.5\n0\n"), 3);
    expectVec(models[3].vertices[0], {1.5f, 8, 9});
}

TEST_F(Loader, EmptyModel) {
    const std::string path = writeBytes(programFolder().file("empty.dat"), "0\n0\n");
    // A refused file also leaves both counts at 0; the complete report line is what shows that
    // this one was accepted.
    EXPECT_EQ(load(path, 2), reportLine(path, 0, 0));
    EXPECT_EQ(models[2].vertexCount, 0);
    EXPECT_EQ(models[2].triangleCount, 0);
}

TEST_F(Loader, CountsAtCapacityAreAccepted) {
    std::string text = std::to_string(MAX_MODEL_VERTICES) + "\n";
    // x is the vertex number, so the last vertex can be told from the others.
    for (int k = 0; k < MAX_MODEL_VERTICES; k++) text += std::to_string(k) + " 0 1\n";
    text += std::to_string(MAX_MODEL_TRIANGLES) + "\n";
    // The middle index runs from 1 to 69999 and then starts again, so each index is valid and the
    // highest one is used.
    for (int t = 0; t < MAX_MODEL_TRIANGLES; t++) text += "0 " + std::to_string(t % 69999 + 1) + " 69999\n";
    const std::string path = writeBytes(programFolder().file("full.dat"), text);
    EXPECT_EQ(load(path, 3), reportLine(path, MAX_MODEL_VERTICES, MAX_MODEL_TRIANGLES));
    const Model& m = models[3];
    expectVec(m.vertices[MAX_MODEL_VERTICES - 1], {69999, 0, 1});
    // For the last triangle, t = 139999, and 139999 % 69999 + 1 = 2.
    expectTriangle(3, MAX_MODEL_TRIANGLES - 1, 0, (MAX_MODEL_TRIANGLES - 1) % 69999 + 1, 69999);
}

// A refused file: one line naming the file and the reason, after the part
// of the report line already printed; the slot is left empty.
namespace {
// The cases serve two tests: one calls readModel and looks at the result, the other lets loadModel
// end a child process.
struct Refused {
    const char* name;
    std::string content;
    // What follows the report so far: "" (nothing yet), "V" (the vertices
    // half) or "VT" (the whole report line).
    const char* reported;
    // Filled in only as far as the report got: with "V" the triangle count is not shown and stays
    // 0 here.
    int vertices, triangles;  // the counts the report shows
    // Expected twice, after the path on the console and by itself in the caller's buffer.
    std::string reason;       // the text after "<path>: "
};

// One character over the limit. As a count it would also be out of range, so the expected message
// shows that the length is checked first. It has to be defined before REFUSED, whose entries are
// built from it in file order.
const std::string LONG_LINE(99, '1');

const Refused REFUSED[] = {
    {"empty file", "", "", 0, 0, "line 1: the vertex count is missing or not a number"},
    {"vertex count not a number", "three\n0 0 0\n", "", 0, 0, "line 1: the vertex count is missing or not a number"},
    {"negative vertex count", "-1\n0\n", "", 0, 0, "line 1: vertex count -1 is outside 0 to 70000"},
    {"vertex count above capacity", "70001\n0 0 0\n", "", 0, 0, "line 1: vertex count 70001 is outside 0 to 70000"},
    {"count line of 99 characters", LONG_LINE + "\n", "", 0, 0, "line 1: line longer than 98 characters"},
    {"vertex line of 99 characters", "3\n0 0 0\n" + LONG_LINE + "\n0 1 0\n1\n0 1 2\n", "V", 3, 0,
     "line 3: line longer than 98 characters"},
    // CR is the 99th character: the line end no longer fits the buffer.
    {"98 characters before CR LF", "3\n0 0 0\n" + std::string(98, '1') + "\r\n0 1 0\n1\n0 1 2\n", "V", 3, 0,
     "line 3: line longer than 98 characters"},
    {"file ends among the vertices", "3\n0 0 0\n1 0 0\n", "V", 3, 0, "the file ends after 2 of 3 vertices"},
    {"coordinate not a finite number", "3\n0 0 0\nnan 0 0\n0 1 0\n1\n0 1 2\n", "V", 3, 0,
     "line 3: vertex coordinate is not a finite number"},
    {"triangle count missing", THREE_VERTICES, "V", 3, 0, "line 5: the triangle count is missing or not a number"},
    {"triangle count not a number", std::string(THREE_VERTICES) + "one\n0 1 2\n", "V", 3, 0,
     "line 5: the triangle count is missing or not a number"},
    {"negative triangle count", std::string(THREE_VERTICES) + "-2\n0 1 2\n", "V", 3, 0,
     "line 5: triangle count -2 is outside 0 to 140000"},
    {"triangle count above capacity", std::string(THREE_VERTICES) + "140001\n0 1 2\n", "V", 3, 0,
     "line 5: triangle count 140001 is outside 0 to 140000"},
    {"index below 0", std::string(THREE_VERTICES) + "1\n0 -1 2\n", "VT", 3, 1,
     "line 6: triangle 1 of 1: vertex index -1, but the file has 3 vertices (counted from 0)"},
    {"index equal to the vertex count", std::string(THREE_VERTICES) + "2\n0 1 2\n2 1\n3\n", "VT", 3, 2,
     "line 8: triangle 2 of 2: vertex index 3, but the file has 3 vertices (counted from 0)"},
    {"index in an empty vertex list", "0\n1\n0 0 0\n", "VT", 0, 1, "line 3: triangle 1 of 1: vertex index 0, but the file has 0 vertices (counted from 0)"},
    {"index not a number", std::string(THREE_VERTICES) + "1\n0 1 two\n", "VT", 3, 1,
     "line 6: triangle 1 of 1: a vertex index is not a number"},
    {"file ends among the indices", std::string(THREE_VERTICES) + "2\n0 1 2\n2 1", "VT", 3, 2,
     "the file ends in triangle 2 of 2"},
};

std::string refusedOutput(const Refused& c, const std::string& path) {
    std::string out;
    // The half line is closed with a line end, so the reason starts on a line of its own.
    if (std::string(c.reported) == "V") out = path + " \t: Vertices : " + std::to_string(c.vertices) + " \t| \n";
    if (std::string(c.reported) == "VT") out = reportLine(path, c.vertices, c.triangles);
    return out + path + ": " + c.reason + "\n";
}
}  // namespace

TEST_F(Loader, RefusedFilesPrintOneLineAndLeaveTheSlotEmpty) {
    for (const Refused& c : REFUSED) {
        SCOPED_TRACE(c.name);
        const std::string path = writeBytes(programFolder().file("refused.dat"), c.content);
        char why[256] = "";
        testing::internal::CaptureStdout();
        // The second argument is the slot and the third turns the console report on. Unlike
        // loadModel, a refusal comes back as 0 with the reason in why.
        const int ok = readModel(path.c_str(), 1, 1, why, sizeof why);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), refusedOutput(c, path));
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(std::string(why), c.reason);
        // Holds also for files refused in the triangle part, after their vertices had been read:
        // nobody finds a half-loaded model.
        EXPECT_EQ(models[1].vertexCount, 0);
        EXPECT_EQ(models[1].triangleCount, 0);
    }
}

TEST_F(Loader, CountsTooLargeForAnIntAreRefused) {
    struct Case {
        const char* name;
        // 4294967298 is 2^32 + 2: cut to 32 bits it would become 2, a valid index, and the file
        // would be accepted. The first number does not even fit 64 bits.
        std::string content;
        // A pattern, because the way such a number is printed in the message is left open.
        const char* reason;
    } cases[] = {
        {"vertex count", "99999999999999999999\n", "vertex count .* is outside 0 to 70000"},
        {"triangle count", std::string(THREE_VERTICES) + "99999999999\n", "triangle count .* is outside 0 to 140000"},
        {"index", std::string(THREE_VERTICES) + "1\n0 1 4294967298\n", "vertex index .* but the file has 3 vertices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeBytes(programFolder().file("huge.dat"), c.content);
        char why[256] = "";
        EXPECT_EQ(readModel(path.c_str(), 1, 0, why, sizeof why), 0);
        EXPECT_TRUE(::testing::internal::RE::PartialMatch(why, c.reason)) << why;
    }
}

TEST_F(Loader, WithoutReportNothingIsPrinted) {
    const std::string good = writeBytes(programFolder().file("quiet.dat"), ONE_TRIANGLE);
    const std::string bad = writeBytes(programFolder().file("quiet_bad.dat"), std::string(THREE_VERTICES) + "1\n0 1 3\n");
    char why[256];
    // One capture around an accepted, a refused and a missing file. All three stay silent, and the
    // last returns 0 instead of ending the process.
    testing::internal::CaptureStdout();
    EXPECT_EQ(readModel(good.c_str(), 0, 0, why, sizeof why), 1);
    EXPECT_EQ(readModel(bad.c_str(), 0, 0, why, sizeof why), 0);
    EXPECT_EQ(readModel((programFolder().path() + "/none.dat").c_str(), 0, 0, why, sizeof why), 0);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// loadModel ends the process with status -1 (seen as 255). Death tests see
// only stderr, so the child sends its stdout there.
#define EXPECT_LOAD_EXITS(path, regex)                   \
    do {                                                 \
        std::fflush(stdout);                             \
        EXPECT_EXIT(                                     \
            {                                            \
                dup2(2, 1);                              \
                loadModel((path).c_str(), 1);            \
            },                                           \
            ::testing::ExitedWithCode(255), (regex));    \
    } while (0)

TEST_F(Loader, RefusedFileEndsTheProcessWithStatus255) {
    for (const Refused& c : REFUSED) {
        SCOPED_TRACE(c.name);
        const std::string path = writeBytes(programFolder().file("dies.dat"), c.content);
        // The path and the reasons contain dots and parentheses, which regexQuote makes literal.
        // With ^ and $ the match covers the whole output, so an extra line would fail.
        EXPECT_LOAD_EXITS(path, "^" + regexQuote(refusedOutput(c, path)) + "$");
    }
}

// Here the message has its own wording, without the "path: " in front that a refused file gets.
// Opening a folder for reading can succeed on Linux and fail only at the first read, yet the same
// message is expected for it.
TEST_F(Loader, MissingFileEndsTheProcessWithStatus255) {
    const std::string missing = programFolder().path() + "/venus.dat";
    EXPECT_LOAD_EXITS(missing, "^" + regexQuote("failed to open input file " + missing + "\n") + "$");
    // A folder cannot be read as a model either.
    EXPECT_LOAD_EXITS(programFolder().path(), "^" + regexQuote("failed to open input file " + programFolder().path() + "\n") + "$");
}
