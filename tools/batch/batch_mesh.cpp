// batch_mesh.cpp - see batch_mesh.h. The converter's own steps, in the
// order and with the checks of its command line, ending in the model slot
// instead of a file.
#include "tools/batch/batch_mesh.h"

#include <cmath>
#include <cstring>

#include <assimp/Importer.hpp>

#include "mesh/model_store.h"
#include "tools/mesh2dat/tri_mesh.h"

namespace {

constexpr double SLOT_EXTENT = 300.0;  // the converter's --slot extent

int refuse(int slot, std::string* error, const std::string& why) {
    models[slot].vertexCount = 0;
    models[slot].triangleCount = 0;
    *error = why;
    return 0;
}

}  // namespace

int loadJobMesh(const char* path, int slot, std::string* error) {
    TriMesh mesh;
    ReadNotes notes;
    std::string why;
    const bool modelFile = isModelFileName(path);
    if (!(modelFile ? readModelFile(path, &mesh, &why) : readSceneFile(path, &mesh, &notes, &why)))
        return refuse(slot, error, why);
    for (int k = 0; k < mesh.vertexCount(); k++) {
        const Point& p = mesh.points[k];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return refuse(slot, error,
                          "vertex " + std::to_string(k) + " has a coordinate that is not a finite number");
    }
    if (mesh.triangleCount() == 0) return refuse(slot, error, "holds no triangles");
    if (mesh.vertexCount() > MAX_MODEL_VERTICES || mesh.triangleCount() > MAX_MODEL_TRIANGLES)
        return refuse(slot, error,
                      std::to_string(mesh.vertexCount()) + " vertices and " +
                          std::to_string(mesh.triangleCount()) + " triangles are more than a viewer slot holds (" +
                          std::to_string(MAX_MODEL_VERTICES) + " vertices, " +
                          std::to_string(MAX_MODEL_TRIANGLES) + " triangles); mesh2dat --decimate simplifies it");

    const float scale = slotScale(slot);
    const double extent = meshBounds(mesh).largest();
    if (!(extent > 0)) return refuse(slot, error, "has no extent to scale: all its vertices are at one point");
    centreAndScale(&mesh, SLOT_EXTENT / scale / extent);

    // As the converter writes each coordinate (a float) and the viewer's
    // reader multiplies it by the slot's scale in float.
    Model* model = &models[slot];
    model->vertexCount = 0;
    model->triangleCount = 0;
    for (int k = 0; k < mesh.vertexCount(); k++) {
        const Point& p = mesh.points[k];
        const float xyz[3] = {(float)p.x * scale, (float)p.y * scale, (float)p.z * scale};
        if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]))
            return refuse(slot, error, "its coordinates are too large for the model format's 32-bit numbers");
        model->vertices[k] = {xyz[0], xyz[1], xyz[2]};
    }
    for (int t = 0; t < mesh.triangleCount(); t++) {
        ModelTriangle* tri = &model->triangles[t];
        tri->vertexA = mesh.corners[3 * t];
        tri->vertexB = mesh.corners[3 * t + 1];
        tri->vertexC = mesh.corners[3 * t + 2];
        updateTriangleGeometry(model, t);
    }
    model->vertexCount = mesh.vertexCount();
    model->triangleCount = mesh.triangleCount();
    return 1;
}

bool isJobMeshName(const char* path) {
    if (isModelFileName(path)) return true;
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (!dot || (slash && dot < slash) || dot[1] == '\0') return false;
    Assimp::Importer importer;
    return importer.IsExtensionSupported(dot);
}
