// batch_mesh.cpp - see batch_mesh.h. The converter's own steps with its
// defaults (guarded import, upright and side-on, wound outward, sized for
// the slot), ending in the model slot instead of a file.
#include "tools/batch/batch_mesh.h"

#include <cstring>

#include <assimp/Importer.hpp>

#include "import/import.h"
#include "mesh/model_store.h"

int loadJobMesh(const char* path, int slot, std::string* error) {
    models[slot].vertexCount = 0;
    models[slot].triangleCount = 0;
    TriMesh mesh;
    ReadNotes notes;
    const bool modelFile = isModelFileName(path);
    if (!(modelFile ? readModelFile(path, &mesh, error)
                    : readSceneGuarded(path, ImportLimits(), &mesh, &notes, error)))
        return 0;
    PrepareOptions prepare;
    prepare.slot = slot;
    if (!modelFile) {
        prepare.chooseFor = path;
        prepare.winding = WINDING_OUTWARD;
    }
    PrepareReport done;
    if (!prepareMesh(&mesh, prepare, &done, error)) return 0;
    fillSlot(mesh, slot);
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
