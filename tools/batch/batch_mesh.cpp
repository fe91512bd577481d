// batch_mesh.cpp - see batch_mesh.h. finlines-shot --model's steps with its
// defaults (guarded import, upright and side-on, wound outward, simplified
// to fit, sized for the slot), ending in a mesh instead of the store.
#include "tools/batch/batch_mesh.h"

#include <cstring>

#include <assimp/Importer.hpp>

#include "import/import.h"

int prepareJobMesh(const char* path, int slot, const MeshAxes& axes, TriMesh* mesh, std::string* error) {
    ReadNotes notes;
    const bool modelFile = isModelFileName(path);
    if (!(modelFile ? readModelFile(path, mesh, error)
                    : readSceneGuarded(path, ImportLimits(), mesh, &notes, error)))
        return 0;
    PrepareOptions prepare = meshFileOptions(path, axes.up, axes.front, axes.keepWinding, modelFile);
    prepare.slot = slot;
    PrepareReport done;
    return prepareMesh(mesh, prepare, &done, error);
}

bool isJobMeshName(const char* path) {
    if (isModelFileName(path)) return true;
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (!dot || (slash && dot < slash) || dot[1] == '\0') return false;
    Assimp::Importer importer;
    return importer.IsExtensionSupported(dot);
}
