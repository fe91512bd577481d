// reader_fuzz.cpp - the model reader on arbitrary bytes.
//
// Each input is put in a memory file and read through its /proc path, as
// the viewer reads a model file, into slot 1 (x300, with the load report
// on, which goes to /dev/null) and slot 3 (no scale, quiet). Whatever the
// bytes, a read either refuses with a one-line reason and leaves the slot
// empty, or fills it with counts within the capacities, indices within
// the vertices and finite positions. The input's first word is also read
// as the coordinate of a one-vertex file, which must give strtof's float.
// Anything else aborts, as do the sanitizers on a read or write outside
// the store or the buffers.
//
// With FINLINES_FUZZ_LAYOUT=1 in the environment, an input is a layout: its
// bytes are copied, except that 0xFF C E A stands for a run of character C,
// (1 << (E % 33)) + A - 128 long. Runs of other characters are written (at
// most 8 MiB each, 32 MiB an input); a run of NULs is a hole of the memory
// file, as long as asked (up to 4 GiB and more) at no cost. So inputs of a
// few kilobytes reach lines of gigabytes, tokens and line ends across the
// reader's 64 KiB chunks, and millions of lines. Besides the checks above,
// the reader must not read through the holes: it refuses a line at its
// 99th character and a token part at its first NUL.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "mesh/model_store.h"
#include "tests/support/bytes_read.h"

namespace {

int memoryFile = -1;
char memoryPath[64];
bool layoutMode = false;
long long readBound = -1;  // layout mode: the most a read may take, in bytes

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "reader fuzz: %s\n", what);
        std::abort();
    }
}

void readInto(int slot, int report) {
    Model* m = &models[slot];
    // A fresh slot for every input: coordinates a vertex line lacks keep
    // the slot's earlier value, which would make a finding depend on the
    // inputs before it.
    std::memset(m->vertices, 0, sizeof m->vertices);
    char why[256];
    std::memset(why, 'x', sizeof why);
    const long long before = readBound >= 0 ? bytesReadByThisProcess() : -1;
    const int ok = readModel(memoryPath, slot, report, why, sizeof why);
    if (before >= 0) {
        const long long after = bytesReadByThisProcess();
        check(after < 0 || after - before <= readBound, "the reader read through a hole");
    }
    if (!ok) {
        check(std::memchr(why, '\0', sizeof why) != nullptr, "the reason is not terminated");
        check(std::strchr(why, '\n') == nullptr, "the reason is more than one line");
        check(why[0] != '\0', "a refusal without a reason");
        check(m->vertexCount == 0 && m->triangleCount == 0, "a refused file left counts in the slot");
        return;
    }
    check(m->vertexCount >= 0 && m->vertexCount <= MAX_MODEL_VERTICES, "vertex count outside the capacity");
    check(m->triangleCount >= 0 && m->triangleCount <= MAX_MODEL_TRIANGLES, "triangle count outside the capacity");
    for (int k = 0; k < m->vertexCount; k++) {
        const Vec3& v = m->vertices[k];
        check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z), "a position is not finite");
    }
    for (int t = 0; t < m->triangleCount; t++) {
        const ModelTriangle& tri = m->triangles[t];
        for (int i : {tri.vertexA, tri.vertexB, tri.vertexC})
            check(i >= 0 && i < m->vertexCount, "an index outside the vertices");
    }
}

void writeInput(const uint8_t* data, size_t size) {
    check(ftruncate(memoryFile, 0) == 0, "ftruncate failed");
    check(pwrite(memoryFile, data, size, 0) == (ssize_t)size, "pwrite failed");
}

constexpr uint8_t RUN = 0xFF;
constexpr long long MAX_RUN = 8LL << 20, MAX_WRITTEN = 32LL << 20;
constexpr long long READ_SLACK = 1LL << 20;  // per hole: a few chunks and stdio's buffer

// Writes the layout `data` (see the top of the file) into the memory file;
// sets readBound to what one read of it may take.
void writeLayout(const uint8_t* data, size_t size) {
    static uint8_t block[1 << 16];
    check(ftruncate(memoryFile, 0) == 0, "ftruncate failed");
    long long at = 0, written = 0, holes = 0;
    auto put = [&](const uint8_t* bytes, long long n) {
        check(pwrite(memoryFile, bytes, (size_t)n, (off_t)at) == (ssize_t)n, "pwrite failed");
        at += n;
        written += n;
    };
    for (size_t i = 0; i < size;) {
        if (data[i] != RUN || i + 3 >= size) {
            put(&data[i], 1);
            i++;
            continue;
        }
        const uint8_t c = data[i + 1];
        long long length = (1LL << (data[i + 2] % 33)) + data[i + 3] - 128;
        i += 4;
        if (length <= 0) continue;
        if (c == 0) {
            at += length;
            holes++;
            continue;
        }
        if (length > MAX_RUN) length = MAX_RUN;
        if (written + length > MAX_WRITTEN) length = MAX_WRITTEN - written;
        std::memset(block, c, sizeof block);
        for (long long left = length; left > 0;) {
            const long long n = left < (long long)sizeof block ? left : (long long)sizeof block;
            put(block, n);
            left -= n;
        }
    }
    check(ftruncate(memoryFile, (off_t)at) == 0, "ftruncate failed");  // a hole at the end
    readBound = written + READ_SLACK * (holes + 1);
}

// The start of the input as one coordinate: the reader must give exactly
// the float that strtof gives for it (its shortcut for plain decimals
// included), or refuse it when that is not finite.
void checkCoordinate(const uint8_t* data, size_t size) {
    char token[64];
    size_t n = 0;
    while (n < size && n < sizeof token - 1 && data[n] != '\0' && !std::strchr(" \t\n\r\v\f", data[n])) {
        token[n] = (char)data[n];
        n++;
    }
    token[n] = '\0';
    if (n == 0) return;
    // A word that strtof reads only in part goes on as the next coordinate;
    // only whole words, or words it cannot read at all, say one thing.
    char* end;
    const float want = std::strtof(token, &end);
    if (end != token && *end != '\0') return;
    char file[128];
    const int length = std::snprintf(file, sizeof file, "1\n%s 0 0\n0\n", token);
    writeInput((const uint8_t*)file, (size_t)length);
    Model* m = &models[3];
    std::memset(m->vertices, 0, sizeof(Vec3));
    const float expected = end == token ? 0.0f : want;
    char why[256];
    const int ok = readModel(memoryPath, 3, 0, why, sizeof why);
    if (!std::isfinite(expected)) {
        check(!ok, "a coordinate that is not finite was loaded");
        return;
    }
    check(ok, "a one-vertex file with a finite coordinate was refused");
    check(std::memcmp(&m->vertices[0].x, &expected, sizeof expected) == 0, "the coordinate is not strtof's float");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memoryFile = memfd_create("model.dat", 0);
    check(memoryFile >= 0, "memfd_create failed");
    std::snprintf(memoryPath, sizeof memoryPath, "/proc/self/fd/%d", memoryFile);
    // The load report of slot 1 is printed; keep it off the fuzzer's output.
    check(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot silence stdout");
    const char* layout = std::getenv("FINLINES_FUZZ_LAYOUT");
    layoutMode = layout && std::strcmp(layout, "1") == 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (memoryFile < 0) LLVMFuzzerInitialize(nullptr, nullptr);
    if (layoutMode) {
        writeLayout(data, size);
        readInto(1, 1);
        readInto(3, 0);
        return 0;
    }
    writeInput(data, size);
    readInto(1, 1);
    readInto(3, 0);
    checkCoordinate(data, size);
    return 0;
}
