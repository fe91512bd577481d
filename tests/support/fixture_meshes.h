// fixture_meshes.h - small meshes made in the tests, put straight into a
// slot of the store (normals and centroids computed as the reader does).
#pragma once

#include <vector>

#include "mesh/model_store.h"

struct FixtureMesh {
    std::vector<Vec3> vertices;
    std::vector<int> indices;  // three per triangle, counter-clockwise = front
    void add(Vec3 a, Vec3 b, Vec3 c);  // one triangle with new vertices
};

// Copies the mesh into models[slot] as it is (no slot scale).
void putInSlot(const FixtureMesh& mesh, int slot);
// Writes the mesh in the model file format (for loader and tool tests).
void writeModelFile(const FixtureMesh& mesh, const char* path);

// Appends a grid of n x n quads over origin + u*s + v*t (u, v in 0..1),
// two triangles each; it faces along s x t.
void addGrid(FixtureMesh* mesh, Vec3 origin, Vec3 s, Vec3 t, int n);

// A closed sphere of `radius` at the origin, outward faces.
FixtureMesh makeSphere(float radius, int slices = 32, int stacks = 16);
// An axis-aligned closed cube of half-size `half`, outward faces.
FixtureMesh makeCube(float half);
// A flat square sheet in the plane x = 0 (facing -x, the default view's
// eye side), side `size`, cut into n x n quads.
FixtureMesh makeSheet(float size, int n);
// Two flat strips joined along the z axis (the fold), each `width` wide
// and `height` tall, facing the default eye (on the -x side). Their
// normals differ by `angleDegrees`; convex folds bend away from the eye
// (a ridge), concave ones towards it (a valley).
FixtureMesh makeFold(float angleDegrees, bool convex, float width, float height, int n = 8);
