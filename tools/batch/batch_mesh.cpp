// batch_mesh.cpp - see batch_mesh.h. finlines-shot --model's way to open a
// mesh (openMeshFile with its defaults), for another slot and ending in a
// mesh instead of the store.
#include "tools/batch/batch_mesh.h"

#include <cstring>

#include <assimp/Importer.hpp>

#include "import/import.h"

int prepareJobMesh(const char* path, int slot, const MeshAxes& axes, TriMesh* mesh, MeshAxes* shown,
                   std::string* error) {
    MeshFileOptions options;
    options.axes = axes;
    options.slot = slot;
    MeshFileReport done;
    const int ok = openMeshFile(path, options, mesh, &done, error);
    shown->up = done.done.up;
    shown->front = done.done.front;
    return ok;
}

bool isJobMeshName(const char* path) {
    if (isModelFileName(path)) return true;
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (!dot || (slash && dot < slash) || dot[1] == '\0') return false;
    Assimp::Importer importer;
    return importer.IsExtensionSupported(dot);
}
