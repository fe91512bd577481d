// tri_mesh.h - the importer's working mesh and the steps that change it.
//
// Positions are held in double precision while the mesh is turned, simplified
// and scaled; they become 32-bit floats only when the model file is written,
// which is all the viewer keeps.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mesh/axis.h"

struct Point {
    double x, y, z;
};

// The key of the undirected edge between vertices a and b: the same for
// (a, b) and (b, a), the smaller index in the high half.
inline uint64_t edgeKey(int a, int b) {
    if (a > b) std::swap(a, b);
    return ((uint64_t)(uint32_t)a << 32) | (uint32_t)b;
}

struct TriMesh {
    std::vector<Point> points;
    std::vector<int> corners;  // three vertex indices per triangle, file order
    int triangleCount() const { return (int)(corners.size() / 3); }
    int vertexCount() const { return (int)points.size(); }
};

// What a reader tells about what it did to the file's data.
struct ReadNotes {
    int merged = 0;         // duplicate vertices joined into one
    int skipped = 0;        // points and lines, which the viewer cannot draw
    int meshes = 0;         // meshes of the scene that gave triangles
};

// Any format assimp reads: triangulated, all meshes under their node
// transforms, coincident vertices merged. The files the mesh file names
// (buffers, material libraries, images) are read only when they are
// regular files in its folder or below, or anywhere with
// `allowOutsideReferences` (contained_io.h). Returns 0 with a reason.
int readSceneFile(const char* path, TriMesh* mesh, ReadNotes* notes, std::string* why,
                  bool allowOutsideReferences = false);

// The viewer's own model format, read by the viewer's reader into a buffer
// of its own (no slot changes, no load scale), so that a file is refused for
// exactly the viewer's reasons. Returns 0 with that reason.
int readModelFile(const char* path, TriMesh* mesh, std::string* why);

// True for a name ending in ".dat" (any case).
bool isModelFileName(const char* path);

// Turns the mesh so that `up` becomes +z and `front` becomes -x, the side
// the viewer's default view looks from. A proper rotation: winding and
// handedness are kept. `up` and `front` must be perpendicular.
void turnUpright(TriMesh* mesh, Axis up, Axis front);

struct Bounds {
    Point low, high;
    double largest() const;  // the largest of the three extents
};
Bounds meshBounds(const TriMesh& mesh);

// Moves the centre of the bounding box to the origin and scales uniformly by
// `factor`.
void centreAndScale(TriMesh* mesh, double factor);

// Reverses the order of every triangle.
void flipWinding(TriMesh* mesh);

// Drops each triangle whose twin, the same three vertices wound the other
// way, came before it: files that make every face double-sided that way give
// each front face a back face in the same place, whose silhouette fin would
// ink it. Returns how many were dropped; the first of each pair is kept.
int dropBackToBackTwins(TriMesh* mesh);

struct OrientReport {
    int closedParts = 0;     // closed, consistently wound parts
    int flippedParts = 0;    // of those, turned outside in
    int openTurned = 0;      // open, consistently wound, most faces inward: turned
    int otherParts = 0;      // open or inconsistently wound: left as they were
};
// Makes every closed, consistently wound part of the mesh (triangles joined
// by shared edges) enclose a positive signed volume, so its normals point
// outwards; with `openParts`, also an open, consistently wound part when
// most of its area faces the middle of its bounding box. Other parts are
// left alone.
OrientReport orientOutward(TriMesh* mesh, bool openParts = false);

// Signed volume enclosed by the triangles (positive when they face outwards
// on a closed mesh).
double signedVolume(const TriMesh& mesh);

// What a simplification may take; 0 is no limit.
struct DecimateLimits {
    double cpuSeconds = 0;    // processor time of the calling thread
    double wallSeconds = 0;   // elapsed time
    int memoryMegabytes = 0;  // working memory, as decimateMegabytes() estimates it before it starts
};

// Quadric-error edge collapse until the mesh holds at most maxVertices
// vertices and maxTriangles triangles. Drops unused vertices and triangles
// with a repeated index first. Returns 0 (mesh partly simplified) when no
// further collapse keeps the surface sound, or when a limit stops it (with
// the reason in *why: the memory before it starts, the time with the share
// done). `progress`, when given, is called at the start and now and then
// with the share of the work done (0 to 100).
int decimate(TriMesh* mesh, int maxVertices, int maxTriangles, void (*progress)(int percent, void* context) = nullptr,
             void* context = nullptr, const DecimateLimits& limits = DecimateLimits(), std::string* why = nullptr);
// The working memory, in MB, that decimate() takes for a mesh this size.
long decimateMegabytes(long vertices, long triangles);

// Writes the model file through a temporary file beside `path`, reads that
// back with the viewer's reader, and renames it to `path` only when the
// reader accepts it with the same counts, indices and positions. `mesh`
// gets the positions as written (32-bit floats).
int writeModelVerified(TriMesh* mesh, const char* path, std::string* why);
