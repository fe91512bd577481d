// mesh_server.h - the process that reads a worker's meshes.
//
// The importer runs in a child process under an address-space limit. A
// process that has loaded the graphics driver has gigabytes of the
// driver's mappings, which that limit would count, so a mesh that the
// other tools read would be refused here. So each worker forks its mesh
// server first thing, before the driver is loaded; the server reads and
// prepares each mesh it is asked for (the importer's child forked from
// there) and hands back the finished mesh through a pipe.
//
// The servers of one batch share what they prepared through one memory
// file (setMeshCache), which every worker and server inherits and which
// goes with the last of them: the first server asked for a mesh reads it
// under a record lock on its entry, the others wait for that lock and load
// the result, so that a mesh is read once per batch, not once per worker.
// The wait is bounded (MESH_LOCK_WAIT_SECONDS, mesh_server.cpp; sooner for
// a reader seen stopped): past it a waiter reads the mesh itself.
// Record locks are not inherited by the importer's child: a server that
// dies while reading leaves the entry unlocked and empty, and the next
// server asked reads the mesh itself.
#pragma once

#include <sys/types.h>

#include <string>

#include "import/tri_mesh.h"
#include "tools/batch/jobs.h"

struct MeshServer {
    pid_t pid = -1;
    int requests = -1, answers = -1;  // this side's ends
};

// The memory file every server of this batch keeps finished meshes in (-1
// for none: each server then reads every mesh it is asked for). Set before
// the workers start; the caller makes and closes it.
void setMeshCache(int file);

// Forks the server; call it before anything loads the graphics driver. The
// caller's two pipe ends to its own parent are closed in the server (an end
// left open there would hide the caller's death from its parent). The
// server ends when the caller does.
bool startMeshServer(MeshServer* server, int callerIn, int callerOut, std::string* why);

// How a mesh server or a worker ended, from its wait status: "exit status
// 3", "killed by signal 9 (Killed)".
std::string howProcessEnded(int status);

enum MeshAnswer {
    MESH_READY,    // `mesh` holds it, ready for the slot
    MESH_REFUSED,  // `why` says why
    MESH_STOPPED,  // the read was interrupted (Ctrl-C reached the importer)
    MESH_GONE,     // the server ended; `why` says how (no more meshes here)
};

// Asks for the mesh at `path` with `axes`, prepared for `slot`; `key` names
// the mesh and axes among the batch's finished meshes (the same key
// for the same mesh and axes in every worker; -1 for none). The answer is
// taken apart, so that a worker can start its driver while its server
// reads: one takeMeshAnswer per request, which waits for it.
bool sendMeshRequest(MeshServer* server, const std::string& path, const MeshAxes& axes, int slot, int key,
                     std::string* why);
// `shown` gets the turn the mesh was given (given or chosen from the file).
MeshAnswer takeMeshAnswer(MeshServer* server, TriMesh* mesh, MeshAxes* shown, std::string* why);
