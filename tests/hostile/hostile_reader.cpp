// The reader on hostile files: every corpus file in every slot, and the
// files too big or too odd to keep in the repository, made here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "mesh/model_store.h"
#include "tests/hostile/corpus_cases.h"
#include "tests/hostile/hostile_support.h"
#include "tests/support/bytes_read.h"

namespace {

const Vec3 SENTINEL_VERTEX = {-7.25f, 7.5f, 7.75f};
constexpr int SENTINEL_INDEX = 0x5a5a5a5a;

// A fresh slot as the process starts it (all zero), with a sentinel after
// the first `used` records so that writes past the file's counts show.
void prepareSlot(int slot, int usedVertices, int usedTriangles) {
    Model* m = &models[slot];
    m->vertexCount = 12345;
    m->triangleCount = 54321;
    for (int k = 0; k < MAX_MODEL_VERTICES; k++)
        m->vertices[k] = k < usedVertices ? Vec3{0, 0, 0} : SENTINEL_VERTEX;
    for (int t = 0; t < MAX_MODEL_TRIANGLES; t++) {
        ModelTriangle* tri = &m->triangles[t];
        std::memset(tri, 0, sizeof *tri);
        if (t >= usedTriangles) tri->vertexA = tri->vertexB = tri->vertexC = SENTINEL_INDEX;
    }
}

bool same(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// Bit for bit, so that a NaN the arithmetic makes from huge positions
// matches the same NaN.
bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a loaded slot must hold whatever the file: counts within the
// capacities, indices within the vertices, finite positions, geometry that
// matches the positions, and nothing written past the counts.
void expectSoundSlot(int slot, int checkBeyondVertices, int checkBeyondTriangles) {
    const Model* m = &models[slot];
    ASSERT_GE(m->vertexCount, 0);
    ASSERT_LE(m->vertexCount, MAX_MODEL_VERTICES);
    ASSERT_GE(m->triangleCount, 0);
    ASSERT_LE(m->triangleCount, MAX_MODEL_TRIANGLES);
    int badPositions = 0, badIndices = 0, badGeometry = 0;
    for (int k = 0; k < m->vertexCount; k++) {
        const Vec3& v = m->vertices[k];
        badPositions += !(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
    for (int t = 0; t < m->triangleCount; t++) {
        const ModelTriangle& tri = m->triangles[t];
        const int idx[3] = {tri.vertexA, tri.vertexB, tri.vertexC};
        bool ok = true;
        for (int i : idx) ok = ok && i >= 0 && i < m->vertexCount;
        if (!ok) {
            badIndices++;
            continue;
        }
        static Model copy;  // big: not on the stack
        copy.vertexCount = m->vertexCount;
        copy.triangles[0] = tri;
        for (int i : idx) copy.vertices[i] = m->vertices[i];
        updateTriangleGeometry(&copy, 0);
        const ModelTriangle& want = copy.triangles[0];
        if (!sameBits(want.normal, tri.normal) || !sameBits(want.centroid, tri.centroid)) badGeometry++;
    }
    EXPECT_EQ(badPositions, 0) << "vertices that are not finite";
    EXPECT_EQ(badIndices, 0) << "triangles with an index outside the vertices";
    EXPECT_EQ(badGeometry, 0) << "triangles whose normal or centroid is not that of their positions";
    int written = 0;
    for (int k = m->vertexCount; k < checkBeyondVertices; k++) written += !same(m->vertices[k], SENTINEL_VERTEX);
    for (int t = m->triangleCount; t < checkBeyondTriangles; t++)
        written += m->triangles[t].vertexA != SENTINEL_INDEX;
    EXPECT_EQ(written, 0) << "records written past the counts";
}

std::string corpusPath(const char* file) { return std::string(HOSTILE_CORPUS_DIR) + "/" + file; }

}  // namespace

void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.file; }
void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.name; }

namespace {

class ReaderOnCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(ReaderOnCorpus, LoadsOrRefusesAsTheRulesSay) {
    const CorpusCase& c = GetParam();
    const std::string path = corpusPath(c.file);
    for (int slot = 0; slot < MODEL_SLOT_COUNT; slot++) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        // Another slot holds a model that the read must leave alone.
        const int other = (slot + 1) % MODEL_SLOT_COUNT;
        char why[256] = "";
        ASSERT_TRUE(readModel(corpusPath("crlf.dat").c_str(), other, 0, why, sizeof why)) << why;
        const int otherVertices = models[other].vertexCount, otherTriangles = models[other].triangleCount;
        const Vec3 otherVertex = models[other].vertices[1];

        const bool loads = c.reason[slot][0] == '\0';
        prepareSlot(slot, loads ? c.vertices : MAX_MODEL_VERTICES, loads ? c.triangles : MAX_MODEL_TRIANGLES);
        std::strcpy(why, "(not set)");
        const int ok = readModel(path.c_str(), slot, 0, why, sizeof why);
        const Model* m = &models[slot];
        if (loads) {
            ASSERT_EQ(ok, 1) << why;
            EXPECT_EQ(m->vertexCount, c.vertices);
            EXPECT_EQ(m->triangleCount, c.triangles);
            const float scale = slotScale(slot);
            for (size_t i = 0; i < c.xyz.size() && (int)i / 3 < m->vertexCount; i++)
                EXPECT_EQ((&m->vertices[i / 3].x)[i % 3], c.xyz[i] * scale) << "coordinate " << i;
            for (size_t i = 0; i < c.indices.size() && (int)i / 3 < m->triangleCount; i++)
                EXPECT_EQ((&m->triangles[i / 3].vertexA)[i % 3], c.indices[i]) << "index " << i;
            expectSoundSlot(slot, MAX_MODEL_VERTICES, MAX_MODEL_TRIANGLES);
        } else {
            ASSERT_EQ(ok, 0) << "loaded a file that must be refused";
            EXPECT_TRUE(std::regex_match(why, std::regex(c.reason[slot])))
                << "reason '" << why << "', expected /" << c.reason[slot] << "/";
            EXPECT_EQ(std::strchr(why, '\n'), nullptr) << "the reason is one line";
            EXPECT_EQ(m->vertexCount, 0) << "a refused file leaves the slot empty";
            EXPECT_EQ(m->triangleCount, 0);
        }
        EXPECT_EQ(models[other].vertexCount, otherVertices);
        EXPECT_EQ(models[other].triangleCount, otherTriangles);
        EXPECT_TRUE(same(models[other].vertices[1], otherVertex));
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ReaderOnCorpus, ::testing::ValuesIn(corpusCases()), caseName);

TEST(Corpus, EveryFileHasItsExpectation) {
    std::set<std::string> files, listed;
    for (const auto& entry : std::filesystem::directory_iterator(HOSTILE_CORPUS_DIR))
        files.insert(entry.path().filename().string());
    for (const CorpusCase& c : corpusCases()) EXPECT_TRUE(listed.insert(c.file).second) << c.file << " twice";
    EXPECT_EQ(files, listed);
}

// --- Files made here -----------------------------------------------------

struct Outcome {
    int ok;
    std::string why;
};

Outcome read(const std::string& path, int slot) {
    char why[256] = "";
    const int ok = readModel(path.c_str(), slot, 0, why, sizeof why);
    return {ok, why};
}

std::string line(int characters, bool crlf) {
    // "1.000...0 2 3": a vertex line of exactly `characters` before its end.
    std::string text = "1.";
    text += std::string((size_t)(characters - 6), '0');
    text += " 2 3";
    return text + (crlf ? "\r\n" : "\n");
}

TEST(ReaderLineLength, NinetyEightCharactersFitAndNinetyNineDoNot) {
    // The line buffer takes 99 characters with the line end; a CRLF end
    // is two of them, so a CRLF line holds one character less.
    struct Row {
        int characters;
        bool crlf;
        bool loads;
    } rows[] = {{98, false, true}, {99, false, false}, {97, true, true}, {98, true, false}, {5000, false, false}};
    ScratchFolder folder;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.characters) + (r.crlf ? " with CRLF" : " with LF"));
        const std::string text = "3\n0 0 0\n" + line(r.characters, r.crlf) + "0 1 0\n1\n0 1 2\n";
        writeBytes(folder.file("m.dat"), text);
        const Outcome o = read(folder.file("m.dat"), 3);
        EXPECT_EQ(o.ok, r.loads ? 1 : 0) << o.why;
        if (r.loads) {
            EXPECT_EQ(models[3].vertices[1].z, 3.0f);
        } else {
            EXPECT_EQ(o.why, "line 3: line longer than 98 characters");
        }
    }
}

TEST(ReaderLineLength, AMegabyteWithoutALineEndIsRefused) {
    ScratchFolder folder;
    writeBytes(folder.file("m.dat"), std::string(1 << 20, '7'));
    const Outcome o = read(folder.file("m.dat"), 1);
    EXPECT_EQ(o.ok, 0);
    EXPECT_EQ(o.why, "line 1: line longer than 98 characters");
}

// A model that fills a slot to capacity, in the format's usual layout.
std::string fullModel(int vertices, int triangles, const char* lineEnd) {
    std::string text = std::to_string(vertices) + lineEnd;
    char buf[64];
    for (int k = 0; k < vertices; k++) {
        std::snprintf(buf, sizeof buf, "%.6f %.6f %d%s", std::sin(k * 0.01), std::cos(k * 0.013), k % 7, lineEnd);
        text += buf;
    }
    text += std::to_string(triangles) + lineEnd;
    for (int t = 0; t < triangles; t++) {
        std::snprintf(buf, sizeof buf, "%d %d %d%s", t % vertices, (t * 7 + 1) % vertices, (t * 13 + 2) % vertices,
                      lineEnd);
        text += buf;
    }
    return text;
}

TEST(ReaderCapacity, AFileThatFillsTheSlotLoadsAcrossManyReadChunks) {
    // Megabytes: tokens and lines straddle the reader's 64 KiB chunks.
    ScratchFolder folder;
    for (const char* end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CRLF" : "LF");
        writeBytes(folder.file("full.dat"), fullModel(MAX_MODEL_VERTICES, MAX_MODEL_TRIANGLES, end));
        prepareSlot(2, MAX_MODEL_VERTICES, MAX_MODEL_TRIANGLES);
        const Outcome o = read(folder.file("full.dat"), 2);
        ASSERT_EQ(o.ok, 1) << o.why;
        EXPECT_EQ(models[2].vertexCount, MAX_MODEL_VERTICES);
        EXPECT_EQ(models[2].triangleCount, MAX_MODEL_TRIANGLES);
        const int t = MAX_MODEL_TRIANGLES - 1;
        EXPECT_EQ(models[2].triangles[t].vertexC, (t * 13 + 2) % MAX_MODEL_VERTICES);
        EXPECT_FLOAT_EQ(models[2].vertices[MAX_MODEL_VERTICES - 1].z, (float)((MAX_MODEL_VERTICES - 1) % 7 * 300));
        expectSoundSlot(2, MAX_MODEL_VERTICES, MAX_MODEL_TRIANGLES);
    }
}

TEST(ReaderCapacity, CountsThePromiseButNotTheFileHoldsAreRefused) {
    ScratchFolder folder;
    struct Row {
        std::string text;
        const char* why;
    } rows[] = {
        {"70000\n0 0 0\n1 0 0\n", "the file ends after 2 of 70000 vertices"},
        {"3\n0 0 0\n1 0 0\n0 1 0\n140000\n0 1 2\n", "the file ends in triangle 2 of 140000"},
        {fullModel(10, 0, "\n").substr(0, 60), "the file ends after [0-9] of 10 vertices"},
    };
    for (const Row& r : rows) {
        writeBytes(folder.file("m.dat"), r.text);
        const Outcome o = read(folder.file("m.dat"), 0);
        EXPECT_EQ(o.ok, 0);
        EXPECT_TRUE(std::regex_match(o.why, std::regex(r.why))) << o.why;
        EXPECT_EQ(models[0].vertexCount, 0);
    }
}

TEST(ReaderGarbage, RandomBytesNeverBreakTheSlot) {
    // Deterministic noise, some of it shaped like the format, read into
    // every slot: refused or loaded, the slot stays sound.
    std::mt19937 random(20240607);
    const std::string alphabet = "0123456789 -+.eE\n\r\t naif";
    ScratchFolder folder;
    for (int round = 0; round < 200; round++) {
        std::string bytes = round % 2 ? "3\n" : "";
        const int n = 1 + (int)(random() % 3000);
        for (int i = 0; i < n; i++)
            bytes += round % 4 < 2 ? alphabet[random() % alphabet.size()] : (char)(random() & 0xff);
        writeBytes(folder.file("noise.dat"), bytes);
        const int slot = round % MODEL_SLOT_COUNT;
        prepareSlot(slot, 0, 0);
        read(folder.file("noise.dat"), slot);
        SCOPED_TRACE("round " + std::to_string(round));
        expectSoundSlot(slot, 0, 0);
    }
}

TEST(ReaderScale, ACoordinateKeptFromAnEarlierLoadStillMeetsTheScale) {
    // A vertex line without numbers keeps the slot's value, which the slot
    // scale then multiplies again: reloading such a file into slot 1 grows
    // the kept value x300 each time until it would overflow. That load is
    // refused instead of storing infinity.
    ScratchFolder folder;
    writeBytes(folder.file("one.dat"), "1\n1 1 1\n0\n");
    writeBytes(folder.file("blank.dat"), "1\n\n0\n");
    ASSERT_EQ(read(folder.file("one.dat"), 1).ok, 1);
    int loads = 0;
    Outcome o{1, ""};
    while (o.ok && loads < 40) {
        o = read(folder.file("blank.dat"), 1);
        loads++;
        EXPECT_TRUE(std::isfinite(models[1].vertices[0].x));
    }
    EXPECT_EQ(o.ok, 0);
    EXPECT_EQ(o.why, "line 2: vertex coordinate is not a finite number");
    EXPECT_EQ(loads, 15);  // 300^15 fits in a float, 300^16 does not
}

TEST(ReaderOpen, FoldersMissingFilesAndUnreadableFilesAreNotOpened) {
    ScratchFolder folder;
    mkdir(folder.file("folder.dat").c_str(), 0755);
    writeOneTriangleModels(folder.path());
    for (const char* name : {"folder.dat", "missing.dat"}) {
        const Outcome o = read(folder.file(name), 3);
        EXPECT_EQ(o.ok, 0);
        EXPECT_EQ(o.why, "failed to open input file " + folder.file(name));
        EXPECT_EQ(models[3].vertexCount, 0);
    }
}

TEST(ReaderOpen, AFifoIsRefusedWithoutBeingOpened) {
    // A writer waits in open() until someone opens the FIFO for reading,
    // even without waiting: had the reader opened it before refusing, the
    // writer would be released and end.
    ScratchFolder folder;
    const std::string fifo = folder.file("pipe.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(fifo.c_str(), O_WRONLY);
        _exit(fd >= 0 ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the writer is in open()
    const Outcome o = read(fifo, 3);
    EXPECT_EQ(o.ok, 0);
    EXPECT_EQ(o.why, "failed to open input file " + fifo);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the FIFO was opened: its writer was released";
    kill(writer, SIGKILL);
    waitpid(writer, &status, 0);
}

TEST(ReaderOpen, AFileWithoutReadPermissionIsNotOpened) {
    // Root reads every file: the read runs in a child that gives up root.
    ScratchFolder folder;
    chmod(folder.path().c_str(), 0755);
    const std::string path = folder.file("locked.dat");
    writeBytes(path, ONE_TRIANGLE);
    chmod(path.c_str(), 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(pipeEnds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        char why[256] = "";
        const int ok = readModel(path.c_str(), 3, 0, why, sizeof why);
        (void)!write(pipeEnds[1], why, std::strlen(why));
        _exit(ok ? 1 : 0);
    }
    close(pipeEnds[1]);
    char why[256] = "";
    const ssize_t n = ::read(pipeEnds[0], why, sizeof why - 1);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "read a file without read permission";
    EXPECT_EQ(std::string(why, n > 0 ? (size_t)n : 0), "failed to open input file " + path);
}

TEST(ReaderOpen, AReadErrorIsReportedAsSuch) {
    // /proc/self/mem opens but fails to read at offset 0 (nothing is mapped
    // there), the one read error every Linux machine can produce.
    const Outcome o = read("/proc/self/mem", 1);
    EXPECT_EQ(o.ok, 0);
    EXPECT_EQ(o.why, "cannot be read");
    EXPECT_EQ(models[1].vertexCount, 0);
}

// --- Files too big or too odd for the corpus -------------------------------

// What a read in a child process did: the reader must neither block nor
// read the bulk of a file it refuses, so it runs where the test can stop
// it and count what it read.
struct ChildRead {
    bool timedOut = false;
    bool exited = false;
    int ok = -1;
    std::string why;
    long long bytesRead = -1;  // read() bytes during readModel (/proc/self/io rchar)
    long maxResidentKib = 0;
};

ChildRead readInChild(const std::string& path, int slot, int seconds) {
    ChildRead result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return result;
    const pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        close(pipeEnds[0]);
        char why[256] = "";
        const long long before = bytesReadByThisProcess();
        const int ok = readModel(path.c_str(), slot, 0, why, sizeof why);
        const long long after = bytesReadByThisProcess();
        char message[400];
        const int n = std::snprintf(message, sizeof message, "%d %lld %s", ok,
                                    before < 0 || after < 0 ? -1 : after - before, why);
        (void)!write(pipeEnds[1], message, (size_t)n);
        _exit(0);
    }
    close(pipeEnds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    struct rusage usage {};
    for (;;) {
        if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    char message[400] = "";
    const ssize_t n = ::read(pipeEnds[0], message, sizeof message - 1);
    close(pipeEnds[0]);
    message[n > 0 ? n : 0] = '\0';
    result.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.maxResidentKib = usage.ru_maxrss;
    int used = 0;
    if (std::sscanf(message, "%d %lld %n", &result.ok, &result.bytesRead, &used) >= 2) result.why = message + used;
    return result;
}

class ReaderOnMadeFiles : public ::testing::TestWithParam<MadeCase> {};

TEST_P(ReaderOnMadeFiles, RefusesAtOnceWithoutReadingTheBulk) {
    const MadeCase& c = GetParam();
    ScratchFolder folder;
    const std::string path = folder.file("model.dat");
    std::string cannot;
    if (!makeHostileFile(c, path, &cannot)) GTEST_SKIP() << cannot;
    for (int slot = 0; slot < MODEL_SLOT_COUNT; slot++) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const ChildRead r = readInChild(path, slot, 20);
        ASSERT_FALSE(r.timedOut) << "the read blocked or scanned the file";
        ASSERT_TRUE(r.exited) << "the read crashed";
        EXPECT_EQ(r.ok, 0) << "loaded";
        const std::string reason = c.reason ? c.reason : regexQuote("failed to open input file " + path);
        EXPECT_TRUE(std::regex_match(r.why, std::regex(reason))) << "reason '" << r.why << "', expected /" << reason << "/";
        // Two of the reader's chunks and stdio's buffer at most, of gigabytes.
        EXPECT_GE(r.bytesRead, 0);
        EXPECT_LT(r.bytesRead, 1 << 20) << "read " << r.bytesRead << " bytes of a file it refuses";
        EXPECT_LT(r.maxResidentKib, 1L << 20) << "the read used " << r.maxResidentKib << " KiB";
    }
}

INSTANTIATE_TEST_SUITE_P(Made, ReaderOnMadeFiles, ::testing::ValuesIn(madeCases()), madeCaseName);

TEST(ReaderOpen, TheZeroDeviceAndALinkToAGoodFileByTheirPaths) {
    // /dev/zero named directly, as a user may; a link to a regular file
    // stays a way to name a model.
    const ChildRead zero = readInChild("/dev/zero", 1, 20);
    ASSERT_FALSE(zero.timedOut);
    EXPECT_EQ(zero.ok, 0);
    EXPECT_EQ(zero.why, "failed to open input file /dev/zero");
    ScratchFolder folder;
    writeBytes(folder.file("real.dat"), ONE_TRIANGLE);
    ASSERT_EQ(symlink("real.dat", folder.file("link.dat").c_str()), 0);
    const Outcome o = read(folder.file("link.dat"), 3);
    EXPECT_EQ(o.ok, 1) << o.why;
    EXPECT_EQ(models[3].triangleCount, 1);
}

}  // namespace
