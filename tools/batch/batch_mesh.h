// batch_mesh.h - how finlines-batch gets a job's mesh ready for a model slot.
//
// This is the only place that knows how a mesh file is read: everything
// else asks for a path and gets a mesh that fits the slot, or a reason.
#pragma once

#include <string>

#include "import/tri_mesh.h"
#include "tools/batch/jobs.h"

// Reads the mesh at `path` (a finlines .dat file or any format the converter
// reads, the latter through the guarded import) and prepares it for `slot`
// as finlines-shot --model does with `axes` as its --up, --front and
// --keep-winding: turned as they say (without them upright and side-on as
// the format suggests; a .dat file as it is), wound outward (a .dat file as
// it is), simplified when it holds more than a slot, centred with the
// largest extent 300 units after the slot's load scale. Returns 1, or 0 with
// a one-line reason (without the path) in `error`. `shown` gets the turn
// the mesh was given, given or chosen (none for a .dat file, not turned).
int prepareJobMesh(const char* path, int slot, const MeshAxes& axes, TriMesh* mesh, MeshAxes* shown,
                   std::string* error);

// True when `path` names a file prepareJobMesh can try: a .dat file or an
// extension the converter's importer knows (for --meshes DIR).
bool isJobMeshName(const char* path);
