// star_torus.h - the generated mesh of the scaling series.
//
// A closed torus whose cross-section is a five-pointed star: the star's
// points are convex creases (ridges) and its notches concave ones
// (valleys), with the same fold angles at every tessellation, so that
// every display mode has the same kind of work at every size. The ring
// lies in the y-z plane, facing the default view; it fits the window with
// room to spare, and the second copy of mode 11 passes through it.
#pragma once

#include "mesh/model_store.h"

// Number of rings (along the sweep) and of vertices around one star for
// about `triangles` triangles (never more than the store holds).
struct StarTorusGrid {
    int rings, perRing;
    int triangleCount() const { return 2 * rings * perRing; }
};
StarTorusGrid starTorusGrid(int triangles);

// Fills `model` (positions, indices, normals, centroids, as the reader
// would) and returns its triangle count.
int buildStarTorus(int triangles, Model* model);
