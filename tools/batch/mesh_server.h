// mesh_server.h - the process that reads a worker's meshes.
//
// The importer runs in a child process under an address-space limit. A
// process that has loaded the graphics driver has gigabytes of the
// driver's mappings, which that limit would count, so a mesh that the
// other tools read would be refused here. So each worker forks its mesh
// server first thing, before the driver is loaded; the server reads and
// prepares each mesh it is asked for (the importer's child forked from
// there) and hands back the finished mesh through a pipe.
#pragma once

#include <sys/types.h>

#include <string>

#include "import/tri_mesh.h"
#include "tools/batch/jobs.h"

struct MeshServer {
    pid_t pid = -1;
    int requests = -1, answers = -1;  // this side's ends
};

// Forks the server; call it before anything loads the graphics driver. The
// caller's two pipe ends to its own parent are closed in the server (an end
// left open there would hide the caller's death from its parent). The
// server ends when the caller does.
bool startMeshServer(MeshServer* server, int callerIn, int callerOut, std::string* why);

enum MeshAnswer {
    MESH_READY,    // `mesh` holds it, ready for the slot
    MESH_REFUSED,  // `why` says why
    MESH_STOPPED,  // the read was interrupted (Ctrl-C reached the importer)
    MESH_GONE,     // the server ended; `why` says how (no more meshes here)
};

// Asks for the mesh at `path` with `axes`, prepared for `slot`, and waits for it.
MeshAnswer askMeshServer(MeshServer* server, const std::string& path, const MeshAxes& axes, int slot, TriMesh* mesh,
                         std::string* why);
