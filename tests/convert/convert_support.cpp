// convert_support.cpp - see convert_support.h.
#include "tests/convert/convert_support.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>

#ifndef MESH2DAT
#define MESH2DAT "mesh2dat"
#endif

// Starts the converter as a process of its own and measures the model that the viewer's reader
// makes of the output. readIntoSlot hands out a pointer into the shared models array, so another
// read into the same slot can change what an earlier pointer shows. The measuring functions only
// read through that pointer.
ProcessResult runConverter(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {MESH2DAT};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv);
}

Loaded readIntoSlot(const std::string& path, int slot) {
    Loaded loaded;
    char why[256];
    if (readModel(path.c_str(), slot, 0, why, sizeof why))
        loaded.model = &models[slot];
    else
        loaded.why = why;
    return loaded;
}

float Box::largest() const { return std::max(high.x - low.x, std::max(high.y - low.y, high.z - low.z)); }

Box boundsOf(const Model* m) {
    // Starting from vertex 0 means the model must have at least one vertex.
    Box b = {m->vertices[0], m->vertices[0]};
    for (int k = 1; k < m->vertexCount; k++) {
        const Vec3& p = m->vertices[k];
        b.low = {std::min(b.low.x, p.x), std::min(b.low.y, p.y), std::min(b.low.z, p.z)};
        b.high = {std::max(b.high.x, p.x), std::max(b.high.y, p.y), std::max(b.high.z, p.z)};
    }
    return b;
}

int zeroNormals(const Model* m) {
    int count = 0;
    for (int t = 0; t < m->triangleCount; t++) {
        const Vec3& n = m->triangles[t].normal;
        if (n.x == 0 && n.y == 0 && n.z == 0) count++;
    }
    return count;
}

namespace {

// Halves the path while climbing; a triangle that is its own parent stands for its whole part.
int root(std::vector<int>& parent, int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

}  // namespace

PartReport partsOf(const Model* m) {
    const int n = m->triangleCount;
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    struct Use {
        int count = 0, forward = 0, first = -1;
    };
    std::map<std::pair<int, int>, Use> edges;
    for (int t = 0; t < n; t++) {
        const int* v = &m->triangles[t].vertexA;
        for (int i = 0; i < 3; i++) {
            const int a = v[i], b = v[(i + 1) % 3];
            // The sorted pair brings both directions of an edge to one entry; count 2 with forward
            // 1 means two triangles running opposite ways.
            Use& u = edges[{std::min(a, b), std::max(a, b)}];
            u.count++;
            u.forward += a < b;
            if (u.first < 0)
                u.first = t;
            else
                parent[root(parent, t)] = root(parent, u.first);
        }
    }
    std::vector<char> closed(n, 1);
    // Waits until all joining is done, since a part's root can change before that.
    for (const auto& e : edges)
        if (e.second.count != 2 || e.second.forward != 1) closed[root(parent, e.second.first)] = 0;
    std::vector<double> volume(n, 0.0);
    for (int t = 0; t < n; t++) {
        const ModelTriangle& tri = m->triangles[t];
        const Vec3 &a = m->vertices[tri.vertexA], &b = m->vertices[tri.vertexB], &c = m->vertices[tri.vertexC];
        // Six times the signed volume of the tetrahedron from the origin; summed over an outward
        // cube of side 2 this gives 48.
        volume[root(parent, t)] += (double)a.x * ((double)b.y * c.z - (double)b.z * c.y) -
                                   (double)a.y * ((double)b.x * c.z - (double)b.z * c.x) +
                                   (double)a.z * ((double)b.x * c.y - (double)b.y * c.x);
    }
    PartReport r;
    for (int t = 0; t < n; t++) {
        if (root(parent, t) != t) continue;
        // A closed part of volume zero counts as inward.
        if (!closed[t])
            r.open++;
        else if (volume[t] > 0)
            r.closedOutward++;
        else
            r.closedInward++;
    }
    return r;
}
