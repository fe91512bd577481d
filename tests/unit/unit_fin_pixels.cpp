// The fins sized in screen pixels (render/fin_geometry.h), without GL: each
// moved corner, projected, lies the width asked beyond its edge's screen
// line and square to it, for faces from oblique to nearly edge-on; nothing
// moves further than the cap allows; nearly edge-on back faces' bands along
// their normals reach the whole width.
#include <gtest/gtest.h>

#include <cmath>

#include "render/fin_geometry.h"
#include "tests/support/fixture_meshes.h"

namespace {

constexpr float K = 600.0f;  // pixels per unit of x / depth

struct Screen {
    double x, y;
};

// The eye at the origin looking along -z: eye space is object space.
Screen project(Vec3 p) { return {K * p.x / -p.z, K * p.y / -p.z}; }

ScreenWidth widthOf(float pixels) { return {{0.0f, 0.0f, -1.0f}, K, pixels}; }

// Signed distance of q from the line a b (positive on the side away from
// `inside`), and the part of q - a along the line's own direction.
struct Placement {
    double across, along;
};

Placement place(Screen a, Screen b, Screen inside, Screen q, Screen from) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    double nx = -dy / len, ny = dx / len;
    if ((inside.x - a.x) * nx + (inside.y - a.y) * ny > 0) nx = -nx, ny = -ny;
    return {(q.x - a.x) * nx + (q.y - a.y) * ny, ((q.x - from.x) * dx + (q.y - from.y) * dy) / len};
}

// A triangle 400 units away, turned `tilt` degrees from facing the eye
// about the vertical axis (90 is edge-on), its normal facing away (a back
// face) when `back`.
FixtureMesh tiltedTriangle(double tilt, bool back) {
    const double t = tilt * M_PI / 180.0;
    auto at = [&](double u, double v) {
        return Vec3{(float)(u * std::cos(t)), (float)v, (float)(-400.0 - u * std::sin(t))};
    };
    FixtureMesh mesh;
    const Vec3 a = at(-20, -15), b = at(25, -10), c = at(0, 20);
    if (back)
        mesh.add(a, c, b);
    else
        mesh.add(a, b, c);
    return mesh;
}

const Vec3 EYE = {0.0f, 0.0f, 0.0f};
const Vec3 LIGHT = {0.7f, 0.7f, 0.0f};

struct Case {
    double tilt;
    float pixels;
};

// Oblique to a few degrees from edge-on; from about 86 degrees on the cap
// holds some corners short of the width.
const Case CASES[] = {{0.0, 1.5}, {30.0, 1.5}, {60.0, 3.0}, {80.0, 1.5}, {87.0, 6.0}, {89.9, 1.5}};

// A case's back face in the slot, its width and its silhouette fin.
struct TiltedFin {
    const Model* model;
    const ModelTriangle* tri;
    ScreenWidth w;
    SilhouetteFin fin;
};

TiltedFin tiltedFin(const Case& c) {
    putInSlot(tiltedTriangle(c.tilt, true), 0);
    TiltedFin t{&models[0], &models[0].triangles[0], widthOf(c.pixels), {}};
    computeSilhouetteFinPixels(t.model, t.tri, &EYE, &LIGHT, &t.w, 0, &t.fin);
    return t;
}

TEST(FinPixels, SilhouetteCornersLandTheWidthBeyondTheirEdgesSquareToThem) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.tilt);
        const auto [model, tri, w, fin] = tiltedFin(c);
        ASSERT_EQ(fin.hasFin, 1);
        const Vec3* p[3] = {&model->vertices[tri->vertexA], &model->vertices[tri->vertexB],
                            &model->vertices[tri->vertexC]};
        const Screen g = project(tri->centroid);
        int exact = 0;
        for (int k = 0; k < 3; k++) {
            const Screen a = project(*p[k]), b = project(*p[(k + 1) % 3]);
            // Vertices 3k and 3k + 1 are edge k's corners moved.
            for (int end = 0; end < 2; end++) {
                const Screen from = end == 0 ? a : b;
                const Placement q = place(a, b, g, project(fin.vertices[3 * k + end]), from);
                EXPECT_LE(q.across, c.pixels + 1e-3);
                EXPECT_GE(q.across, 0.0);
                EXPECT_NEAR(q.along, 0.0, 1e-3 * c.pixels + 1e-4);
                exact += std::fabs(q.across - c.pixels) < 1e-3;
                // The cap: no corner more than PIXEL_OFFSET_CAP widths away.
                Vec3 moved;
                vecSub(&fin.vertices[3 * k + end], end == 0 ? p[k] : p[(k + 1) % 3], &moved);
                EXPECT_LE(vecLength(&moved), PIXEL_OFFSET_CAP * c.pixels * 400.0f * 1.2f / K);
            }
        }
        if (c.tilt < 85.0) {
            EXPECT_EQ(exact, 6);  // none capped this far from edge-on
        }
    }
}

// Each of a crease's two fins shows half the width (less where it is seen
// nearly along its own plane and the cap holds it).
TEST(FinPixels, EdgeFinsReachHalfTheWidthSquareToTheirEdges) {
    float a, b;
    ridgeFinCoefficients(0.7853982f, 1.0f, &a, &b);
    for (const Case& c : CASES) {
        if (c.tilt > 85.0) continue;  // a ridge fin of a face seen edge-on is hidden by it
        SCOPED_TRACE(c.tilt);
        putInSlot(tiltedTriangle(c.tilt, false), 0);
        const Model* model = &models[0];
        const ModelTriangle* tri = &model->triangles[0];
        const ScreenWidth w = widthOf(c.pixels);
        Vec3 quads[12];
        ASSERT_EQ(computeEdgeFinsPixels(model, tri, &EYE, &w, a, b, quads), 1);
        const Screen g = project(tri->centroid);
        for (int k = 0; k < 3; k++) {
            const Screen s = project(quads[4 * k]), e = project(quads[4 * k + 3]);
            for (int end = 0; end < 2; end++) {
                const Placement q = place(s, e, g, project(quads[4 * k + 1 + end]), end == 0 ? s : e);
                EXPECT_LE(std::fabs(q.across), c.pixels / 2 + 1e-3);
                if (c.tilt <= 60.0) {
                    EXPECT_NEAR(std::fabs(q.across), c.pixels / 2, 1e-3);
                }
                EXPECT_NEAR(q.along, 0.0, 1e-3);
            }
        }
    }
}

bool vecEqual(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Twice the signed screen area of a, b, c (the sign gives the winding).
double screenArea(Vec3 a, Vec3 b, Vec3 c) {
    const Screen p = project(a), q = project(b), r = project(c);
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// The caps carry each moved edge on along its own line by half the width
// on screen, from the edge's line to the moved one, wound as the fin (mode 0
// culls them by winding).
TEST(FinPixels, SilhouetteCapsCarryEachEdgeOnByHalfTheWidthAlongItself) {
    for (const Case& c : CASES) {
        if (c.tilt > 85.0) continue;  // capped offsets: the corners stop short
        SCOPED_TRACE(c.tilt);
        const ScreenWidth w = widthOf(c.pixels);
        const double half = c.pixels / 2.0, tolerance = 0.01 * c.pixels;
        putInSlot(tiltedTriangle(c.tilt, true), 0);
        const Model* model = &models[0];
        const ModelTriangle* tri = &model->triangles[0];
        const Vec3* p[3] = {&model->vertices[tri->vertexA], &model->vertices[tri->vertexB],
                            &model->vertices[tri->vertexC]};
        SilhouetteFin fin;
        computeSilhouetteFinPixels(model, tri, &EYE, &LIGHT, &w, 0, &fin);
        Vec3 caps[SILHOUETTE_CAP_VERTICES];
        ASSERT_EQ(computeSilhouetteCapsPixels(model, tri, &EYE, &w, &fin, caps), SILHOUETTE_CAP_VERTICES);
        const Screen g = project(tri->centroid);
        const double finWinding = screenArea(fin.vertices[0], fin.vertices[1], fin.vertices[2]);
        for (int k = 0; k < 3; k++) {
            const Screen s = project(*p[k]), e = project(*p[(k + 1) % 3]);
            for (int end = 0; end < 2; end++) {
                const Vec3* cap = &caps[12 * k + 6 * end];
                const Screen from = end == 0 ? s : e;
                const double beyond = end == 0 ? -half : half;
                const Placement onLine = place(s, e, g, project(cap[5]), from);
                const Placement moved = place(s, e, g, project(cap[end == 0 ? 0 : 1]), from);
                EXPECT_NEAR(onLine.across, 0.0, tolerance);
                EXPECT_NEAR(onLine.along, beyond, tolerance);
                EXPECT_NEAR(moved.across, c.pixels, tolerance);
                EXPECT_NEAR(moved.along, beyond, tolerance);
                for (int t = 0; t < 2; t++) {
                    const double area = screenArea(cap[3 * t], cap[3 * t + 1], cap[3 * t + 2]);
                    EXPECT_GT(area * finWinding, 0.0);
                }
            }
        }
    }
}

// A back face nearly edge-on gets, on the edges its normal crosses beyond
// faster than its plane does, a band moved along the normal: the whole
// width beyond the edge and square to it on screen where the fin's own
// corners stop short; a face seen obliquely gets none.
TEST(FinPixels, EdgeOnBackFacesGetBandsAlongTheirNormalTheWholeWidthBeyond) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.tilt);
        const auto [model, tri, w, fin] = tiltedFin(c);
        Vec3 bands[SILHOUETTE_EDGE_ON_VERTICES];
        const int n = computeSilhouetteEdgeOnPixels(model, tri, &EYE, &w, &fin, bands);
        ASSERT_EQ(n % 6, 0);
        if (c.tilt < 45.0) {
            EXPECT_EQ(n, 0);
            continue;
        }
        if (c.tilt > 85.0) {
            EXPECT_GT(n, 0);
        }
        const Vec3* p[3] = {&model->vertices[tri->vertexA], &model->vertices[tri->vertexB],
                            &model->vertices[tri->vertexC]};
        const Screen g = project(tri->centroid);
        const double finWinding = screenArea(fin.vertices[0], fin.vertices[1], fin.vertices[2]);
        for (int j = 0; j < n; j += 6) {
            const Vec3* band = &bands[j];
            int k = 0;
            while (k < 3 && !(vecEqual(band[2], *p[k]) && vecEqual(band[4], *p[(k + 1) % 3]))) k++;
            ASSERT_LT(k, 3);
            const Screen a = project(*p[k]), b = project(*p[(k + 1) % 3]);
            for (int end = 0; end < 2; end++) {
                const Placement q = place(a, b, g, project(band[end]), end == 0 ? a : b);
                EXPECT_NEAR(q.across, c.pixels, 1e-3 * c.pixels);
                EXPECT_NEAR(q.along, 0.0, 1e-3 * c.pixels + 1e-4);
            }
            for (int t = 0; t < 2; t++) {
                EXPECT_GT(screenArea(band[3 * t], band[3 * t + 1], band[3 * t + 2]) * finWinding, 0.0);
            }
        }
    }
}

// A rim fin goes deep behind its edge and shows the whole width beyond it.
TEST(FinPixels, RimFinsShowTheWidthBeyondTheEdgeFarBehindIt) {
    for (const Case& c : CASES) {
        if (c.tilt > 85.0) continue;
        SCOPED_TRACE(c.tilt);
        putInSlot(tiltedTriangle(c.tilt, false), 0);
        const Model* model = &models[0];
        const ModelTriangle* tri = &model->triangles[0];
        const ScreenWidth w = widthOf(c.pixels);
        Vec3 quads[12];
        ASSERT_EQ(computeRimFinsPixels(model, tri, &EYE, &w, quads), 1);
        const Screen g = project(tri->centroid);
        for (int k = 0; k < 3; k++) {
            const Screen s = project(quads[4 * k]), e = project(quads[4 * k + 3]);
            for (int end = 0; end < 2; end++) {
                const Vec3 corner = quads[4 * k + 1 + end], base = quads[end == 0 ? 4 * k : 4 * k + 3];
                const Placement q = place(s, e, g, project(corner), end == 0 ? s : e);
                EXPECT_NEAR(q.across, c.pixels, 1e-3);
                EXPECT_NEAR(q.along, 0.0, 1e-3);
                // Deeper by RIM_FIN_DEPTH widths at the corner's depth (the move
                // aside changes that by a little).
                const double deeper = RIM_FIN_DEPTH * c.pixels * -base.z / K;
                EXPECT_NEAR(base.z - corner.z, deeper, 0.01 * deeper);
            }
        }
    }
    // A back face has none.
    putInSlot(tiltedTriangle(30.0, true), 0);
    Vec3 quads[12];
    const ScreenWidth w = widthOf(1.5f);
    EXPECT_EQ(computeRimFinsPixels(&models[0], &models[0].triangles[0], &EYE, &w, quads), 0);
}

}  // namespace
