// importer_fuzz.cpp - the guarded import on arbitrary bytes.
//
// The first byte of an input picks the file name's extension (the importer
// chooses its reader by it, and by the content); the rest is the file.
// It goes through the same path as a mesh file given to mesh2dat or the
// viewer: the declared-count checks here, assimp in a child process under
// tight limits, the answer checked on its way back. Whatever the bytes, the
// call returns (a crash, hang or blow-up of the child is a refusal) with
// either a one-line reason or a mesh whose indices all name its vertices.
// Anything else aborts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "import/import.h"

namespace {

const char* const EXTENSIONS[] = {"ply", "off", "obj", "stl", "dae", "gltf", "glb", "3mf", "fbx",
                                  "x",   "ase", "q3o", "3ds", "lwo", "ms3d", "smd", "ac",  "nff"};
constexpr int EXTENSION_COUNT = sizeof EXTENSIONS / sizeof EXTENSIONS[0];

std::string folder;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "importer fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/finlines-importer-fuzz-XXXXXX";
    check(mkdtemp(name) != nullptr, "no scratch folder");
    folder = name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (folder.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    if (size == 0) return 0;
    const std::string path = folder + "/input." + EXTENSIONS[data[0] % EXTENSION_COUNT];
    FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr, "cannot write the input");
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    ImportLimits limits;
    limits.memoryMegabytes = 512;
    limits.cpuSeconds = 2;
    limits.wallSeconds = 4;
    TriMesh mesh;
    ReadNotes notes;
    std::string why;
    const int ok = readSceneGuarded(path.c_str(), limits, &mesh, &notes, &why);
    unlink(path.c_str());
    if (!ok) {
        check(!why.empty(), "a refusal without a reason");
        check(why.find('\n') == std::string::npos, "the reason is more than one line");
        return 0;
    }
    check(mesh.corners.size() % 3 == 0, "corners are not whole triangles");
    check(mesh.triangleCount() > 0, "a mesh without triangles was accepted");
    check(mesh.vertexCount() <= MAX_IMPORT_VERTICES && mesh.triangleCount() <= MAX_IMPORT_TRIANGLES,
          "more than the import takes");
    for (int index : mesh.corners) check(index >= 0 && index < mesh.vertexCount(), "an index outside the vertices");
    return 0;
}
