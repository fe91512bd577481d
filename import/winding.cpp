// winding.cpp - which side of each triangle is its front.
//
// The viewer takes counter-clockwise as front and derives every normal from
// the listed order, so winding decides what is drawn, culled and finned.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "import/tri_mesh.h"

namespace {

int findRoot(std::vector<int>& parent, int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// Volume of the tetrahedron (origin, a, b, c) times 6.
double tetra(const Point& o, const Point& a, const Point& b, const Point& c) {
    const double ax = a.x - o.x, ay = a.y - o.y, az = a.z - o.z;
    const double bx = b.x - o.x, by = b.y - o.y, bz = b.z - o.z;
    const double cx = c.x - o.x, cy = c.y - o.y, cz = c.z - o.z;
    return ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
}

// A face whose normal is less than this cosine off square to the direction
// from the middle is seen edge-on from there.
constexpr double EDGE_ON = 0.1;

struct EdgeUse {
    int count = 0;     // triangles on this edge
    int forward = 0;   // of those, running from the lower index to the higher
    int first = -1;    // one triangle on it
};

}  // namespace

void flipWinding(TriMesh* mesh) {
    for (size_t t = 0; t + 2 < mesh->corners.size(); t += 3) std::swap(mesh->corners[t + 1], mesh->corners[t + 2]);
}

namespace {

struct CornerKey {
    int a, b, c;
    bool operator==(const CornerKey& o) const { return a == o.a && b == o.b && c == o.c; }
};

struct CornerKeyHash {
    size_t operator()(const CornerKey& k) const {
        uint64_t h = (uint64_t)(uint32_t)k.a * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t)(uint32_t)k.b * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= (uint64_t)(uint32_t)k.c * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return (size_t)h;
    }
};

// The triangle turned so that its smallest index comes first: one key for
// all three rotations of one winding.
CornerKey rotatedKey(int a, int b, int c) {
    if (b < a && b < c) return {b, c, a};
    if (c < a && c < b) return {c, a, b};
    return {a, b, c};
}

}  // namespace

int dropBackToBackTwins(TriMesh* mesh) {
    std::unordered_set<CornerKey, CornerKeyHash> kept;
    kept.reserve(mesh->corners.size() / 3);
    size_t out = 0;
    int dropped = 0;
    for (size_t t = 0; t + 2 < mesh->corners.size(); t += 3) {
        const int a = mesh->corners[t], b = mesh->corners[t + 1], c = mesh->corners[t + 2];
        // A triangle with a repeated corner has no winding to tell twins by.
        if (a != b && b != c && a != c) {
            if (kept.count(rotatedKey(a, c, b))) {
                dropped++;
                continue;
            }
            kept.insert(rotatedKey(a, b, c));
        }
        mesh->corners[out++] = a;
        mesh->corners[out++] = b;
        mesh->corners[out++] = c;
    }
    mesh->corners.resize(out);
    return dropped;
}

double signedVolume(const TriMesh& mesh) {
    const Point o = {0, 0, 0};
    double sum = 0;
    for (size_t t = 0; t + 2 < mesh.corners.size(); t += 3)
        sum += tetra(o, mesh.points[mesh.corners[t]], mesh.points[mesh.corners[t + 1]],
                     mesh.points[mesh.corners[t + 2]]);
    return sum / 6;
}

OrientReport orientOutward(TriMesh* mesh, bool openParts) {
    const int n = mesh->triangleCount();
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    std::unordered_map<uint64_t, EdgeUse> edges;
    edges.reserve((size_t)n * 2);
    for (int t = 0; t < n; t++)
        for (int i = 0; i < 3; i++) {
            const int a = mesh->corners[3 * t + i], b = mesh->corners[3 * t + (i + 1) % 3];
            EdgeUse& e = edges[edgeKey(a, b)];
            e.count++;
            if (a < b) e.forward++;
            if (e.first < 0)
                e.first = t;
            else
                parent[findRoot(parent, t)] = findRoot(parent, e.first);
        }

    // A part is closed and consistently wound when every edge of it carries
    // exactly two triangles that run along it in opposite directions; only
    // then does its signed volume say which side is inside. A repeated index
    // makes a triangle without an inside, so it spoils its part too.
    // A part that is open but consistently wound (every edge on one
    // triangle, or on two that run along it in opposite directions) has
    // a winding that can be judged by where its faces point.
    std::vector<char> sound(n, 1), consistent(n, 1);
    for (const auto& entry : edges) {
        const EdgeUse& e = entry.second;
        const uint32_t a = (uint32_t)(entry.first >> 32), b = (uint32_t)entry.first;
        if (e.count != 2 || e.forward != 1 || a == b) sound[findRoot(parent, e.first)] = 0;
        if (e.count > 2 || (e.count == 2 && e.forward != 1) || a == b) consistent[findRoot(parent, e.first)] = 0;
    }

    // The volume is taken about a point of the part itself, which keeps the
    // sum well conditioned for models far from the origin.
    std::vector<double> volume(n, 0.0);
    std::vector<int> anchor(n, -1);
    for (int t = 0; t < n; t++) {
        const int root = findRoot(parent, t);
        if (anchor[root] < 0) anchor[root] = mesh->corners[3 * t];
        const Point& o = mesh->points[anchor[root]];
        volume[root] += tetra(o, mesh->points[mesh->corners[3 * t]], mesh->points[mesh->corners[3 * t + 1]],
                              mesh->points[mesh->corners[3 * t + 2]]);
    }

    // An open part is wound inside out when most of its area faces the
    // inside: towards the middle of its bounding box, which stands for the
    // inside of its convex hull. Faces seen edge-on from there (a flat
    // sheet) count for neither side.
    std::vector<Point> low(n), high(n);
    std::vector<char> seen(n, 0);
    std::vector<double> area(n, 0.0), inward(n, 0.0);
    for (int t = 0; t < n; t++) {
        const int root = findRoot(parent, t);
        if (!openParts || sound[root] || !consistent[root]) continue;
        for (int i = 0; i < 3; i++) {
            const Point& p = mesh->points[mesh->corners[3 * t + i]];
            if (!seen[root]) low[root] = high[root] = p, seen[root] = 1;
            low[root] = {std::min(low[root].x, p.x), std::min(low[root].y, p.y), std::min(low[root].z, p.z)};
            high[root] = {std::max(high[root].x, p.x), std::max(high[root].y, p.y), std::max(high[root].z, p.z)};
        }
    }
    for (int t = 0; t < n; t++) {
        const int root = findRoot(parent, t);
        if (!openParts || sound[root] || !consistent[root]) continue;
        const Point& a = mesh->points[mesh->corners[3 * t]];
        const Point& b = mesh->points[mesh->corners[3 * t + 1]];
        const Point& c = mesh->points[mesh->corners[3 * t + 2]];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        const double dx = (a.x + b.x + c.x) / 3 - (low[root].x + high[root].x) / 2;
        const double dy = (a.y + b.y + c.y) / 3 - (low[root].y + high[root].y) / 2;
        const double dz = (a.z + b.z + c.z) / 3 - (low[root].z + high[root].z) / 2;
        const double away = std::sqrt(dx * dx + dy * dy + dz * dz);
        area[root] += length;
        if (length > 0 && away > 0 && (nx * dx + ny * dy + nz * dz) < -EDGE_ON * length * away) inward[root] += length;
    }

    OrientReport report;
    std::vector<char> turn(n, 0);
    for (int t = 0; t < n; t++) {
        if (parent[t] != t) continue;
        if (sound[t]) {
            report.closedParts++;
            if (volume[t] < 0) report.flippedParts++, turn[t] = 1;
        } else if (openParts && consistent[t] && area[t] > 0 && inward[t] > area[t] / 2) {
            report.openTurned++;
            turn[t] = 1;
        } else {
            report.otherParts++;
        }
    }
    for (int t = 0; t < n; t++)
        if (turn[findRoot(parent, t)]) std::swap(mesh->corners[3 * t + 1], mesh->corners[3 * t + 2]);
    return report;
}
