// write_model.cpp - the model file, written so that the viewer never sees
// a broken one.
//
// The file goes to a temporary name in the same folder (so the final rename
// cannot cross file systems), is read back by the viewer's own reader, and
// replaces `path` only when that reader takes it with the counts, indices
// and positions that were meant. An existing file of that name is left as
// it was whenever anything fails.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "mesh/model_store.h"
#include "tools/mesh2dat/tri_mesh.h"

namespace {

constexpr int CHECK_SLOT = 3;  // no load scale: positions come back as written

// The shortest decimal form that reads back as the same float: short lines
// (at most 15 characters a number, far below the reader's 98 a line) and no
// change at all between what was meant and what the viewer gets.
void formatFloat(float v, char* out, size_t size) {
    for (int digits = 6; digits <= 9; digits++) {
        std::snprintf(out, size, "%.*g", digits, (double)v);
        if (std::strtof(out, nullptr) == v) return;
    }
}

int writeFile(FILE* file, const TriMesh& mesh) {
    std::fprintf(file, "%d\n", mesh.vertexCount());
    char x[32], y[32], z[32];
    for (const Point& p : mesh.points) {
        formatFloat((float)p.x, x, sizeof x);
        formatFloat((float)p.y, y, sizeof y);
        formatFloat((float)p.z, z, sizeof z);
        std::fprintf(file, "%s %s %s\n", x, y, z);
    }
    std::fprintf(file, "%d\n", mesh.triangleCount());
    for (size_t t = 0; t + 2 < mesh.corners.size(); t += 3)
        std::fprintf(file, "%d %d %d\n", mesh.corners[t], mesh.corners[t + 1], mesh.corners[t + 2]);
    return std::fflush(file) == 0 && !std::ferror(file);
}

bool sameAsWritten(const TriMesh& mesh, std::string* why) {
    const Model* m = &models[CHECK_SLOT];
    if (m->vertexCount != mesh.vertexCount() || m->triangleCount != mesh.triangleCount()) {
        *why = "the written file reads back with other counts";
        return false;
    }
    for (int k = 0; k < m->vertexCount; k++) {
        const Point& p = mesh.points[k];
        const Vec3& v = m->vertices[k];
        if (v.x != (float)p.x || v.y != (float)p.y || v.z != (float)p.z) {
            *why = "vertex " + std::to_string(k) + " reads back at another position";
            return false;
        }
    }
    for (int t = 0; t < m->triangleCount; t++) {
        const ModelTriangle& tri = m->triangles[t];
        if (tri.vertexA != mesh.corners[3 * t] || tri.vertexB != mesh.corners[3 * t + 1] ||
            tri.vertexC != mesh.corners[3 * t + 2]) {
            *why = "triangle " + std::to_string(t) + " reads back with other indices";
            return false;
        }
    }
    return true;
}

}  // namespace

int writeModelVerified(TriMesh* mesh, const char* path, std::string* why) {
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        *why = std::string("cannot write beside ") + path + ": " + std::strerror(errno);
        return 0;
    }
    // mkstemp makes the file private; a model file is as readable as any
    // other file the user writes.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        unlink(temp.c_str());
        *why = std::string("cannot write ") + temp + ": " + std::strerror(errno);
        return 0;
    }
    const int written = writeFile(file, *mesh);
    const int closed = std::fclose(file) == 0;
    if (!written || !closed) {
        unlink(temp.c_str());
        *why = std::string("cannot write ") + temp + " (disk full?)";
        return 0;
    }

    for (Point& p : mesh->points) p = {(float)p.x, (float)p.y, (float)p.z};
    char reason[256];
    if (!readModel(temp.c_str(), CHECK_SLOT, 0, reason, sizeof reason)) {
        unlink(temp.c_str());
        *why = std::string("the viewer's reader refuses the written file: ") + reason;
        return 0;
    }
    if (!sameAsWritten(*mesh, why)) {
        unlink(temp.c_str());
        return 0;
    }
    if (std::rename(temp.c_str(), path) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        *why = std::string("cannot write ") + path + ": " + std::strerror(error);
        return 0;
    }
    return 1;
}
