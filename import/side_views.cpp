// side_views.cpp - what each horizontal side of a mesh shows (choose_axes.h):
// a coarse depth grid seen from +x, -x, +y and -y, one pass over the
// triangles per horizontal axis, both directions at once.
#include <algorithm>
#include <cmath>
#include <vector>

#include "import/choose_axes.h"

namespace {

// Cells across each side: fine enough to tell a seat from a back rest, coarse
// enough that a small triangle still covers a cell centre now and then.
constexpr int GRID = 64;

double coord(const Point& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

struct Cell {
    double low = 1e300, high = -1e300;  // the nearest surface from -axis and from +axis
    int lowTriangle = -1, highTriangle = -1;
};

void see(Cell* cell, double depth, int triangle) {
    if (depth < cell->low) cell->low = depth, cell->lowTriangle = triangle;
    if (depth > cell->high) cell->high = depth, cell->highTriangle = triangle;
}

}  // namespace

SideViews sideViews(const TriMesh& framed) {
    SideViews views;
    const Bounds box = meshBounds(framed);
    for (int axis = 0; axis < 2; axis++) {
        const int across = 1 - axis;  // the picture's horizontal; z its vertical
        const double u0 = coord(box.low, across), v0 = box.low.z;
        const double du = (coord(box.high, across) - u0) / GRID, dv = (box.high.z - v0) / GRID;
        const double d0 = coord(box.low, axis), extent = coord(box.high, axis) - d0;
        if (!(du > 0) || !(dv > 0) || !(extent > 0)) continue;
        std::vector<Cell> grid(GRID * GRID);
        auto cellAt = [&](double u, double v) -> Cell* {
            const int i = std::min(GRID - 1, std::max(0, (int)((u - u0) / du)));
            const int j = std::min(GRID - 1, std::max(0, (int)((v - v0) / dv)));
            return &grid[j * GRID + i];
        };
        for (int t = 0; t < framed.triangleCount(); t++) {
            const Point* p[3] = {&framed.points[framed.corners[3 * t]], &framed.points[framed.corners[3 * t + 1]],
                                 &framed.points[framed.corners[3 * t + 2]]};
            double u[3], v[3], d[3];
            for (int k = 0; k < 3; k++) u[k] = coord(*p[k], across), v[k] = p[k]->z, d[k] = coord(*p[k], axis);
            // Its corners always count, so that a triangle smaller than a
            // cell is seen where it is.
            for (int k = 0; k < 3; k++) see(cellAt(u[k], v[k]), d[k], t);
            const double det = (u[1] - u[0]) * (v[2] - v[0]) - (u[2] - u[0]) * (v[1] - v[0]);
            if (det == 0) continue;
            const int i0 = std::max(0, (int)std::ceil((std::min({u[0], u[1], u[2]}) - u0) / du - 0.5));
            const int i1 = std::min(GRID - 1, (int)std::floor((std::max({u[0], u[1], u[2]}) - u0) / du - 0.5));
            const int j0 = std::max(0, (int)std::ceil((std::min({v[0], v[1], v[2]}) - v0) / dv - 0.5));
            const int j1 = std::min(GRID - 1, (int)std::floor((std::max({v[0], v[1], v[2]}) - v0) / dv - 0.5));
            for (int j = j0; j <= j1; j++)
                for (int i = i0; i <= i1; i++) {
                    const double cu = u0 + (i + 0.5) * du, cv = v0 + (j + 0.5) * dv;
                    const double b1 = ((cu - u[0]) * (v[2] - v[0]) - (u[2] - u[0]) * (cv - v[0])) / det;
                    const double b2 = ((u[1] - u[0]) * (cv - v[0]) - (cu - u[0]) * (v[1] - v[0])) / det;
                    if (b1 < 0 || b2 < 0 || b1 + b2 > 1) continue;
                    see(&grid[j * GRID + i], d[0] + b1 * (d[1] - d[0]) + b2 * (d[2] - d[0]), t);
                }
        }
        double behindHigh = 0, behindLow = 0;
        int covered = 0;
        std::vector<int> fromHigh, fromLow;
        for (const Cell& c : grid) {
            if (c.highTriangle < 0) continue;
            covered++;
            behindHigh += (coord(box.high, axis) - c.high) / extent;
            behindLow += (c.low - d0) / extent;
            fromHigh.push_back(c.highTriangle);
            fromLow.push_back(c.lowTriangle);
        }
        for (std::vector<int>* seen : {&fromHigh, &fromLow}) {
            std::sort(seen->begin(), seen->end());
            seen->erase(std::unique(seen->begin(), seen->end()), seen->end());
        }
        // Codes of the frame's axes: 2 * axis for +axis, one more for -axis.
        views.depth[2 * axis] = covered ? behindHigh / covered : 0;
        views.depth[2 * axis + 1] = covered ? behindLow / covered : 0;
        views.seen[2 * axis] = (int)fromHigh.size();
        views.seen[2 * axis + 1] = (int)fromLow.size();
    }
    return views;
}
