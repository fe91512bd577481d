// mesh_wire.h - "a mesh, or why not" between processes: the one encoding
// the guarded import's child, the batch's mesh servers (and the meshes they
// keep for each other) and the Python module's importer server hand back.
//
// An answer is a fixed header of 48 bytes, the reason's bytes, then the
// mesh's points (three doubles each) and corners (ints), in this machine's
// byte order: both ends are the same build. The header, by byte offset:
//   0 magic   4 kind   8 slot   12 merged   16 skipped   20 meshes
//   24 reason bytes   28 axes   32 points (int64)   40 corners (int64)
// (axes: the turn the mesh was given, as mesh/axis.h's axesPairCode, 0 for
// none). The reader believes nothing: every count is checked against the caller's limits before anything is allocated, and
// every index against the points, so a child that a hostile file has broken
// cannot make its parent allocate or read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/tri_mesh.h"
#include "mesh/axis.h"

enum MeshWireKind { WIRE_REFUSED = 0, WIRE_MESH = 1, WIRE_STOPPED = 2 };

// What an answer carries besides the mesh.
struct MeshWireInfo {
    int kind = WIRE_REFUSED;
    int slot = -1;  // the viewer slot the mesh was prepared for; -1: none
    ReadNotes notes;
    // The turn the mesh was prepared with, given or chosen from the file
    // (none: not turned), so that what drew it can say how it stood.
    Axis up, front;
    std::string reason;  // cut to MAX_WIRE_REASON bytes by the writer
};

// The most an answer may hold; the reader refuses more.
struct MeshWireLimits {
    long maxVertices;
    long maxTriangles;
};
constexpr size_t MAX_WIRE_REASON = 4096;

// What the reader made of the bytes. Each caller says each in its own words.
enum MeshWireVerdict {
    WIRE_TAKEN,            // a whole answer: a mesh, a refusal or a stop (info.kind)
    WIRE_NO_HEADER,        // it ended before its header was whole
    WIRE_NOT_OURS,         // another magic number, an unknown kind, counts no mesh has
    WIRE_REASON_TOO_LONG,  // a reason over MAX_WIRE_REASON
    WIRE_TOO_BIG,          // more vertices or triangles than the limits
    WIRE_NO_REASON,        // it ended within its reason
    WIRE_CUT_SHORT,        // it ended within its mesh
    WIRE_BAD_INDEX,        // a corner names no point
    WIRE_LEFT_OVER,        // bytes after its end (only a whole answer can show it)
    WIRE_VERDICT_COUNT
};

// Where the bytes go or come from: all `size` bytes, or false.
typedef bool (*WireSink)(void* context, const void* data, size_t size);
typedef bool (*WireSource)(void* context, void* data, size_t size);

// Writes the answer; the points and corners only for WIRE_MESH. False when
// the sink fails.
bool putMeshWire(WireSink sink, void* context, const MeshWireInfo& info, const TriMesh& mesh);
bool writeMeshWire(int fd, const MeshWireInfo& info, const TriMesh& mesh);
// The bytes putMeshWire writes for this answer.
uint64_t meshWireBytes(const MeshWireInfo& info, const TriMesh& mesh);
// The most bytes an answer within `limits` takes.
uint64_t maxMeshWireBytes(const MeshWireLimits& limits);

// Reads one answer. On anything but WIRE_TAKEN with a mesh, `mesh` is left
// empty; `info` holds what was read of it.
MeshWireVerdict getMeshWire(WireSource source, void* context, const MeshWireLimits& limits, MeshWireInfo* info,
                            TriMesh* mesh);
MeshWireVerdict readMeshWire(int fd, const MeshWireLimits& limits, MeshWireInfo* info, TriMesh* mesh);
// An answer that must be the whole of `bytes`.
MeshWireVerdict decodeMeshWire(const std::string& bytes, const MeshWireLimits& limits, MeshWireInfo* info,
                               TriMesh* mesh);
