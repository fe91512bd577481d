// choose_axes.h - the pieces chooseAxes (import.h) is made of, for the
// survey and its tests: what a format says about up, the frame the front is
// chosen in, and what each side of a mesh shows.
#pragma once

#include "import/tri_mesh.h"

// The up axis a format's own rule or habit gives its files as assimp hands
// them back (OBJ, glTF, Collada, FBX, 3DS, AC3D: y; STL, 3MF, AMF: z), or
// none for a format without one (OFF, PLY). `name` is what the console calls
// its files ("STL files"); null for none. A mesh no file gave (path "") is
// y-up, as a file's contents.
struct FormatUp {
    Axis up;
    bool byHabit = false;  // only a habit of the tools that write it: the geometry may overrule it
    // A habit's other convention as assimp hands it back: the up of a model
    // made the other way up (a z-up model written as OBJ is z-up, a y-up one
    // as 3DS arrives -z-up, as STL y-up); none for a rule of the format.
    const char* name = nullptr;
    Axis other;
};
FormatUp formatUp(const char* path);

// The frame the front is chosen in: the mesh turned so that `up` is +z by
// the one turn per up that makes the conventions agree. y-up goes to z-up by
// the turn between the y-up and z-up conventions ((x, y, z) of a y-up file
// is (x, -z, y) of a z-up one), -z by that turn twice, -y three times: so a
// y-up file and the same shape written z-up give the same frame, and every
// choice made in it (signs included) is the same picture.
// The axis of `mesh` that becomes axis `k` (0..2) of the frame.
Axis frameAxis(Axis up, int k);
// An axis of the frame as an axis of the mesh, and the reverse.
Axis fromFrame(Axis up, Axis inFrame);
Axis toFrame(Axis up, Axis inMesh);
// The mesh in the frame of `up` (exact: coordinates change places and signs).
TriMesh inFrame(const TriMesh& mesh, Axis up);

// What each horizontal side of a mesh in the frame (z up) shows, looking at
// it from +x, -x, +y, -y (the codes 0..3 of the frame's axes): from a depth
// grid over the side, how far behind the box's face the surface lies on
// average (0..1 of the depth: a seat behind a chair's front edge, a face
// between nose and ears) and how many different triangles are seen (fine
// detail shows more of them on a grid of the same size).
struct SideViews {
    double depth[4] = {0, 0, 0, 0};
    int seen[4] = {0, 0, 0, 0};
};
SideViews sideViews(const TriMesh& framed);
