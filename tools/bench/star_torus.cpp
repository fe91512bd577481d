// star_torus.cpp - see star_torus.h.
#include "tools/bench/star_torus.h"

#include <cmath>

namespace {
constexpr int STAR_POINTS = 5;
constexpr int STAR_CORNERS = 2 * STAR_POINTS;  // points and notches alternate
constexpr double MAJOR_RADIUS = 65.0;
constexpr double OUTER_RADIUS = 25.0;  // star points
constexpr double INNER_RADIUS = 11.0;  // star notches
constexpr double PI = 3.14159265358979323846;

// The star outline at parameter s in [0, STAR_CORNERS): straight sides
// between the corners, so the creases stay sharp at every resolution.
void starPoint(double s, double* p, double* q) {
    const int corner = (int)s % STAR_CORNERS;
    const double f = s - std::floor(s);
    const int next = (corner + 1) % STAR_CORNERS;
    const double r0 = corner % 2 == 0 ? OUTER_RADIUS : INNER_RADIUS;
    const double r1 = next % 2 == 0 ? OUTER_RADIUS : INNER_RADIUS;
    const double a0 = 2 * PI * corner / STAR_CORNERS, a1 = 2 * PI * next / STAR_CORNERS;
    *p = (1 - f) * r0 * std::cos(a0) + f * r1 * std::cos(a1);
    *q = (1 - f) * r0 * std::sin(a0) + f * r1 * std::sin(a1);
}
}  // namespace

StarTorusGrid starTorusGrid(int triangles) {
    // Pieces per star side chosen so that the quads are roughly square:
    // a ring is about 23.6 times longer than one side of the star.
    int pieces = (int)std::lround(std::sqrt(triangles / (2.0 * STAR_CORNERS * 23.6)));
    if (pieces < 1) pieces = 1;
    const int perRing = STAR_CORNERS * pieces;
    int rings = triangles / (2 * perRing);
    if (rings < 3) rings = 3;
    while (2 * rings * perRing > MAX_MODEL_TRIANGLES || rings * perRing > MAX_MODEL_VERTICES) rings--;
    return {rings, perRing};
}

int buildStarTorus(int triangles, Model* model) {
    const StarTorusGrid grid = starTorusGrid(triangles);
    const int pieces = grid.perRing / STAR_CORNERS;
    for (int i = 0; i < grid.rings; i++) {
        const double u = 2 * PI * i / grid.rings;
        const double cy = std::cos(u), sz = std::sin(u);
        for (int k = 0; k < grid.perRing; k++) {
            double p, q;
            starPoint((double)k / pieces, &p, &q);
            // p along the ring's radius, q along its axis (x).
            Vec3* v = &model->vertices[i * grid.perRing + k];
            v->x = (float)q;
            v->y = (float)((MAJOR_RADIUS + p) * cy);
            v->z = (float)((MAJOR_RADIUS + p) * sz);
        }
    }
    model->vertexCount = grid.rings * grid.perRing;
    int t = 0;
    for (int i = 0; i < grid.rings; i++) {
        const int i1 = (i + 1) % grid.rings;
        for (int k = 0; k < grid.perRing; k++) {
            const int k1 = (k + 1) % grid.perRing;
            const int a = i * grid.perRing + k, b = i1 * grid.perRing + k;
            const int c = i1 * grid.perRing + k1, d = i * grid.perRing + k1;
            // Counter-clockwise seen from outside the tube.
            ModelTriangle* first = &model->triangles[t++];
            first->vertexA = a, first->vertexB = c, first->vertexC = d;
            ModelTriangle* second = &model->triangles[t++];
            second->vertexA = a, second->vertexB = b, second->vertexC = c;
        }
    }
    model->triangleCount = t;
    for (int j = 0; j < t; j++) updateTriangleGeometry(model, j);
    return t;
}
