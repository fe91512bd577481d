// batch_mesh.h - how finlines-batch gets a job's mesh into a model slot.
//
// This is the only place that knows how a mesh file is read: everything
// else asks for a path in a slot and gets the slot filled or a reason.
#pragma once

#include <string>

// Reads the mesh at `path` (a finlines .dat file or any format the converter
// reads, the latter through the guarded import), prepares it as the
// converter's defaults do for `slot` (upright and side-on, wound outward,
// centred with the largest extent 300 units after the slot's load scale;
// more than a slot holds is refused) and stores it in models[slot] exactly
// as the viewer's reader stores a file the converter wrote. Returns 1, or 0 with a one-line reason (without the path) in
// `error`; then the slot is left empty.
int loadJobMesh(const char* path, int slot, std::string* error);

// True when `path` names a file loadJobMesh can try: a .dat file or an
// extension the converter's importer knows (for --meshes DIR).
bool isJobMeshName(const char* path);
