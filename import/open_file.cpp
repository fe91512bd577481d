// open_file.cpp - a mesh file opened for a slot: the one way every program
// reads a mesh and makes it ready (import.h).
#include "import/import.h"

namespace {

PrepareOptions optionsFor(const char* path, bool modelFile, const MeshFileOptions& o) {
    PrepareOptions p;
    p.slot = o.slot;
    p.size = o.size;
    p.up = o.axes.up;
    p.front = o.axes.front;
    // The path is kept as a pointer, so it must outlive the returned options. A model file with no
    // axes given gets none, so turnToAxes has nothing to choose by.
    if (!p.up.given() && !p.front.given() && !modelFile) p.chooseFor = path;
    // A front alone keeps the usual up, unless it lies along that up.
    if (p.front.given() && !p.up.given()) p.up = p.front.index() == 1 ? Axis::Z : Axis::Y;
    // An explicit choice wins even for a model file. WINDING_KEEP also makes prepareMesh leave
    // back-to-back twins in place.
    p.winding = o.winding != WINDING_USUAL                 ? o.winding
                : o.axes.keepWinding || modelFile ? WINDING_KEEP
                                                  : WINDING_OUTWARD_ALL;
    p.decimate = o.decimate;
    p.limits = o.limits;
    p.progress = o.progress;
    p.progressContext = o.progressContext;
    return p;
}

}  // namespace

PrepareOptions prepareOptionsFor(const char* path, const MeshFileOptions& options) {
    return optionsFor(path, isModelFileName(path), options);
}

PrepareOptions meshFileOptions(const char* path, Axis up, Axis front, bool keepWinding, bool modelFile) {
    MeshFileOptions o;
    o.axes = {up, front, keepWinding};
    return optionsFor(path, modelFile, o);
}

int readMeshFile(const char* path, const ImportLimits& limits, TriMesh* mesh, ReadNotes* notes, std::string* why) {
    *notes = ReadNotes();
    // The model reader takes neither limits nor notes, so for a .dat file the notes stay as just
    // reset.
    return isModelFileName(path) ? readModelFile(path, mesh, why) : readSceneGuarded(path, limits, mesh, notes, why);
}

int prepareMeshFile(const char* path, const MeshFileOptions& options, TriMesh* mesh, MeshFileReport* report,
                    std::string* why) {
    // Only this half is reset: openMeshFile has already put the reader's notes in the other.
    report->done = PrepareReport();
    *why = rightAnglesFault(options.axes);
    // Checked before the mesh is touched, since turnUpright needs perpendicular axes.
    if (!why->empty()) return 0;
    return prepareMesh(mesh, prepareOptionsFor(path, options), &report->done, why);
}

// The mesh is changed in place, so after a 0 it may hold a mesh read but only partly prepared.
int openMeshFile(const char* path, const MeshFileOptions& options, TriMesh* mesh, MeshFileReport* report,
                 std::string* why) {
    *report = MeshFileReport();
    if (!readMeshFile(path, options.limits, mesh, &report->notes, why)) return 0;
    const bool tooLarge = mesh->vertexCount() > MAX_MODEL_VERTICES || mesh->triangleCount() > MAX_MODEL_TRIANGLES;
    // Only a notice: fitSlotCapacity later simplifies or refuses, by options.decimate. The counts
    // are those before twins are dropped.
    if (tooLarge && mesh->triangleCount() > 0 && options.tooLarge)
        options.tooLarge(mesh->vertexCount(), mesh->triangleCount(), options.progressContext);
    return prepareMeshFile(path, options, mesh, report, why);
}
