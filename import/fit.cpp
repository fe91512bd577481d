// fit.cpp - bounding box, centring and scaling.
#include <algorithm>

#include "import/tri_mesh.h"

double Bounds::largest() const {
    return std::max(high.x - low.x, std::max(high.y - low.y, high.z - low.z));
}

// Only vertices that triangles use count: a stray unused vertex must not
// shrink the model in the view.
Bounds meshBounds(const TriMesh& mesh) {
    Bounds b = {{0, 0, 0}, {0, 0, 0}};
    bool first = true;
    for (int index : mesh.corners) {
        const Point& p = mesh.points[index];
        if (first) {
            b.low = b.high = p;
            first = false;
            continue;
        }
        b.low = {std::min(b.low.x, p.x), std::min(b.low.y, p.y), std::min(b.low.z, p.z)};
        b.high = {std::max(b.high.x, p.x), std::max(b.high.y, p.y), std::max(b.high.z, p.z)};
    }
    return b;
}

void centreAndScale(TriMesh* mesh, double factor) {
    const Bounds b = meshBounds(*mesh);
    const Point c = {(b.low.x + b.high.x) / 2, (b.low.y + b.high.y) / 2, (b.low.z + b.high.z) / 2};
    for (Point& p : mesh->points) p = {(p.x - c.x) * factor, (p.y - c.y) * factor, (p.z - c.z) * factor};
}
