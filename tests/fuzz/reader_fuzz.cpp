// reader_fuzz.cpp - the model reader on arbitrary bytes.
//
// Each input is put in a memory file and read through its /proc path, as
// the viewer reads a model file, into slot 1 (x300, with the load report
// on, which goes to /dev/null) and slot 3 (no scale, quiet). Whatever the
// bytes, a read either refuses with a one-line reason and leaves the slot
// empty, or fills it with counts within the capacities, indices within
// the vertices and finite positions. Anything else aborts, as do the
// sanitizers on a read or write outside the store or the buffers.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "mesh/model_store.h"

namespace {

int memoryFile = -1;
char memoryPath[64];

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
    const int ok = readModel(memoryPath, slot, report, why, sizeof why);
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memoryFile = memfd_create("model.dat", 0);
    check(memoryFile >= 0, "memfd_create failed");
    std::snprintf(memoryPath, sizeof memoryPath, "/proc/self/fd/%d", memoryFile);
    // The load report of slot 1 is printed; keep it off the fuzzer's output.
    check(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot silence stdout");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (memoryFile < 0) LLVMFuzzerInitialize(nullptr, nullptr);
    check(ftruncate(memoryFile, 0) == 0, "ftruncate failed");
    check(pwrite(memoryFile, data, size, 0) == (ssize_t)size, "pwrite failed");
    readInto(1, 1);
    readInto(3, 0);
    return 0;
}
