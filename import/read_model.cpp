// read_model.cpp - the viewer's own format as converter input.
//
// Going through the viewer's reader means a file the viewer would refuse is
// refused here too, with the same reason, and a file it accepts converts to
// exactly what it would show. It reads into a buffer of its own at scale 1,
// as slot 3 would take it, so that no slot changes.
#include <cctype>
#include <cstring>
#include <memory>

#include "mesh/model_store.h"
#include "import/tri_mesh.h"

bool isModelFileName(const char* path) {
    const size_t n = std::strlen(path);
    if (n < 4) return false;
    const char* end = path + n - 4;
    return end[0] == '.' && std::tolower((unsigned char)end[1]) == 'd' &&
           std::tolower((unsigned char)end[2]) == 'a' && std::tolower((unsigned char)end[3]) == 't';
}

int readModelFile(const char* path, TriMesh* mesh, std::string* why) {
    char reason[256];
    // Some 6 MB, zeroed as a slot is before its first file.
    const std::unique_ptr<Model> model(new Model());
    if (!readModelInto(path, model.get(), 1.0f, 0, reason, sizeof reason)) {
        *why = reason;
        return 0;
    }
    mesh->points.resize(model->vertexCount);
    for (int k = 0; k < model->vertexCount; k++) {
        const Vec3& v = model->vertices[k];
        mesh->points[k] = {v.x, v.y, v.z};
    }
    mesh->corners.resize(3 * (size_t)model->triangleCount);
    for (int t = 0; t < model->triangleCount; t++) {
        const ModelTriangle& tri = model->triangles[t];
        mesh->corners[3 * t] = tri.vertexA;
        mesh->corners[3 * t + 1] = tri.vertexB;
        mesh->corners[3 * t + 2] = tri.vertexC;
    }
    return 1;
}
