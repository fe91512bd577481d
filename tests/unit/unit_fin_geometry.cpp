// The per-triangle geometry behind the silhouette, ridge and valley fins,
// checked without a GL context: the vertices a pass would send for a known
// triangle and viewpoint, which triangles get fins at all, and the rounding
// cases that must not send a NaN to the graphics interface.
//
// Most cases use one triangle whose vertices add up to zero, so that its
// stored centroid is exactly the origin and a viewpoint is exactly the view
// vector: P0 (-1,-1,0), P1 (2,-1,0), P2 (-1,2,0), normal (0,0,1).
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>

#include "mesh/model_store.h"
#include "render/fin_geometry.h"
#include "tests/support/fixture_meshes.h"

namespace {

const float R = 0.70710678f;  // 1 / sqrt(2)
const Vec3 LIGHT = {0.7f, 0.7f, 0.0f};  // the eye-space light, taken as object space here

const Model* slot() { return &models[0]; }

// Puts one triangle in slot 0 and returns its record.
const ModelTriangle* oneTriangle(Vec3 p0, Vec3 p1, Vec3 p2) {
    FixtureMesh mesh;
    mesh.add(p0, p1, p2);
    putInSlot(mesh, 0);
    return &models[0].triangles[0];
}

const ModelTriangle* originTriangle() {
    return oneTriangle({-1, -1, 0}, {2, -1, 0}, {-1, 2, 0});
}

void expectVec(Vec3 got, Vec3 want, const char* what, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// z of (b - a) x (c - b): the winding of a triangle in the plane z = 0.
double windingZ(Vec3 a, Vec3 b, Vec3 c) {
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    return ux * vy - uy * vx;
}

SilhouetteFin silhouette(const ModelTriangle* tri, Vec3 viewpoint, float scaleT, int charcoal) {
    SilhouetteFin fin;
    fin.hasFin = -1;
    computeSilhouetteFin(slot(), tri, &viewpoint, &LIGHT, scaleT, charcoal, &fin);
    return fin;
}

// --- silhouette fins ---------------------------------------------------------

// A, B: the moved ends of edges 0, 1, 2 (P0-P1, P1-P2, P2-P0).
struct KnownFin {
    const char* name;
    Vec3 viewpoint;
    float scaleT;
    int charcoal;
    Vec3 a[3], b[3];
};

void PrintTo(const KnownFin& k, std::ostream* os) { *os << k.name; }

class SilhouetteFinVertices : public ::testing::TestWithParam<KnownFin> {};

TEST_P(SilhouetteFinVertices, EdgesMoveOutwardAndSixTrianglesShareTheCentroid) {
    const KnownFin& k = GetParam();
    const ModelTriangle* tri = originTriangle();
    const SilhouetteFin fin = silhouette(tri, k.viewpoint, k.scaleT, k.charcoal);
    ASSERT_EQ(fin.hasFin, 1);
    const Vec3 g = {0, 0, 0};
    // The moved edges, then the corners at P1, P2 and P0.
    const Vec3 want[18] = {k.a[0], k.b[0], g, k.a[1], k.b[1], g, k.a[2], k.b[2], g,
                           k.b[0], k.a[1], g, k.b[1], k.a[2], g, k.b[2], k.a[0], g};
    for (int i = 0; i < 18; i++) expectVec(fin.vertices[i], want[i], ("vertex " + std::to_string(i)).c_str());
    // All six keep the triangle's own winding (counter-clockwise seen from +z).
    for (int t = 0; t < 6; t++) {
        const Vec3* v = &fin.vertices[3 * t];
        EXPECT_GT(windingZ(v[0], v[1], v[2]), 0.0) << "triangle " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    KnownViews, SilhouetteFinVertices,
    ::testing::Values(
        // Straight from behind, 13 units away: a = 1, so s = scaleT * 13 / 10 / 1.3
        // = scaleT; every edge is across the line of sight and moves the full s.
        KnownFin{"StraightFromBehind", {0, 0, -13}, 0.5f, 0,
                 {{-1, -1.5f, 0}, {2 + 0.5f * R, -1 + 0.5f * R, 0}, {-1.5f, 2, 0}},
                 {{2, -1.5f, 0}, {-1 + 0.5f * R, 2 + 0.5f * R, 0}, {-1.5f, -1, 0}}},
        // Edge-on from -y, 30 units away, charcoal style (f = 0 < 0.2): a = 0,
        // so s = scaleT * 30 / 3 = 0.5. Edge 0 lies across the line of sight
        // and moves 0.5; edge 1 at 45 degrees moves 0.5 / sqrt 2; edge 2 points
        // straight at the eye and stays where it is.
        KnownFin{"EdgeOnCharcoal", {0, -30, 0}, 0.05f, 1,
                 {{-1, -1.5f, 0}, {2.25f, -0.75f, 0}, {-1, 2, 0}},
                 {{2, -1.5f, 0}, {-0.75f, 2.25f, 0}, {-1, -1, 0}}}),
    [](const ::testing::TestParamInfo<KnownFin>& info) { return std::string(info.param.name); });

// Which triangles get a fin: f < backfaceThreshold, strictly; 0 outside the
// charcoal style, 0.2 in it. The viewpoints give the facing values exactly.
struct Facing {
    const char* name;
    Vec3 viewpoint;
    int charcoal;
    int hasFin;
};

void PrintTo(const Facing& f, std::ostream* os) { *os << f.name; }

class SilhouetteFacing : public ::testing::TestWithParam<Facing> {};

TEST_P(SilhouetteFacing, OnlyFacesBelowTheThresholdGetAFin) {
    const Facing& c = GetParam();
    const SilhouetteFin fin = silhouette(originTriangle(), c.viewpoint, 0.05f, c.charcoal);
    EXPECT_EQ(fin.hasFin, c.hasFin);
    EXPECT_FLOAT_EQ(fin.threshold, c.charcoal ? 0.2f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, SilhouetteFacing,
    ::testing::Values(Facing{"PlainBackFace", {0, 0, -10}, 0, 1},
                      Facing{"PlainJustBehind", {30, 0, -0.3f}, 0, 1},
                      Facing{"PlainExactlyEdgeOn", {30, 0, 0}, 0, 0},
                      Facing{"PlainFrontFace", {0, 0, 10}, 0, 0},
                      Facing{"CharcoalBackFace", {0, 0, -10}, 1, 1},
                      Facing{"CharcoalAtPointOne", {9.94987392f, 0, 1}, 1, 1},
                      Facing{"CharcoalAtPointTwo", {24.4948978f, 0, 5}, 1, 0},
                      Facing{"CharcoalFrontFace", {0, 0, 10}, 1, 0}),
    [](const ::testing::TestParamInfo<Facing>& info) { return std::string(info.param.name); });

TEST(SilhouetteFacingFixture, ViewpointsGiveTheFacingValuesExactly) {
    // The two charcoal boundary cases above rely on these exact values.
    const ModelTriangle* tri = originTriangle();
    for (auto [view, f] : {std::pair<Vec3, float>{{9.94987392f, 0, 1}, 0.1f},
                           std::pair<Vec3, float>{{24.4948978f, 0, 5}, 0.2f},
                           std::pair<Vec3, float>{{30, 0, 0}, 0.0f}}) {
        Vec3 v = view;
        vecNormalize(&v);
        EXPECT_EQ(vecDot(&v, &tri->normal), f);
    }
}

TEST(SilhouetteFin, CollapsesOntoItsTriangleWithScaleZeroOrAZeroNormal) {
    // scaleT 0: every offset is zero.
    const ModelTriangle* tri = originTriangle();
    const Vec3 p[3] = {{-1, -1, 0}, {2, -1, 0}, {-1, 2, 0}};
    SilhouetteFin fin = silhouette(tri, {3, 4, -20}, 0.0f, 0);
    ASSERT_EQ(fin.hasFin, 1);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(fin.vertices[3 * k].x, p[k].x);
        EXPECT_EQ(fin.vertices[3 * k].y, p[k].y);
        EXPECT_EQ(fin.vertices[3 * k + 1].x, p[(k + 1) % 3].x);
        EXPECT_EQ(fin.vertices[3 * k + 1].y, p[(k + 1) % 3].y);
        EXPECT_EQ(fin.vertices[3 * k].z, 0.0f);
    }

    // A degenerate triangle keeps a zero normal: f = 0, which only the
    // charcoal threshold lets through, and its edge normals are all zero.
    const ModelTriangle* flat = oneTriangle({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    ASSERT_EQ(flat->normal.x, 0.0f);
    EXPECT_EQ(silhouette(flat, {5, -3, 1}, 0.05f, 0).hasFin, 0);
    fin = silhouette(flat, {5, -3, 1}, 0.05f, 1);
    ASSERT_EQ(fin.hasFin, 1);
    for (int i = 0; i < 18; i++) {
        ASSERT_TRUE(finite(fin.vertices[i])) << i;
        const Vec3 v = fin.vertices[i];
        EXPECT_TRUE(v.x == v.y && v.y == v.z) << "vertex " << i << " left the triangle's line";
    }
}

TEST(SilhouetteFin, EdgePointingAtTheEyeGivesFactorZeroNotNaN) {
    // Edge 0 runs along d = (1, 2, 2) and the eye lies on the same line from
    // the centroid (the vertices add up to zero). Normalised in float,
    // d . d comes out as 1.00000012, so 1 - t * t is slightly negative.
    const Vec3 a = {2, 0, -1}, d = {1, 2, 2};
    const Vec3 p0 = a, p1 = {a.x + d.x, a.y + d.y, a.z + d.z};
    const Vec3 p2 = {-2 * a.x - d.x, -2 * a.y - d.y, -2 * a.z - d.z};
    const ModelTriangle* tri = oneTriangle(p0, p1, p2);
    Vec3 unit = d;
    vecNormalize(&unit);
    ASSERT_GT(vecDot(&unit, &unit), 1.0f) << "the fixture no longer rounds past 1";
    ASSERT_EQ(tri->centroid.x, 0.0f);

    const SilhouetteFin fin = silhouette(tri, {8, 16, 16}, 0.05f, 1);  // edge-on: charcoal
    ASSERT_EQ(fin.hasFin, 1);
    for (int i = 0; i < 18; i++) EXPECT_TRUE(finite(fin.vertices[i])) << "vertex " << i;
    // Edge 0 does not move.
    EXPECT_EQ(fin.vertices[0].x, p0.x);
    EXPECT_EQ(fin.vertices[0].y, p0.y);
    EXPECT_EQ(fin.vertices[0].z, p0.z);
    EXPECT_EQ(fin.vertices[1].x, p1.x);
    EXPECT_EQ(fin.vertices[1].y, p1.y);
    EXPECT_EQ(fin.vertices[1].z, p1.z);
}

TEST(SilhouetteFin, CharcoalShadeFollowsTheLightAndStaysBetweenBlackAndTwoThirds) {
    // Facing the light, across it and away from it.
    struct {
        Vec3 p0, p1, p2;
        float shade;
    } cases[] = {
        {{0, 0, 0}, {-1, 1, 0}, {-1, 1, 1}, (float)((0.7 * R * 2 + 1.0) / 3.0)},  // N = (1,1,0)/sqrt 2
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0f / 3.0f},                          // N = (0,0,1)
        {{0, 0, 0}, {-1, 1, 1}, {-1, 1, 0}, (float)((-0.7 * R * 2 + 1.0) / 3.0)},  // N = -(1,1,0)/sqrt 2
    };
    for (const auto& c : cases) {
        const ModelTriangle* tri = oneTriangle(c.p0, c.p1, c.p2);
        const SilhouetteFin fin = silhouette(tri, {0, 0, -50}, 0.05f, 1);
        EXPECT_NEAR(fin.shade, c.shade, 1e-6f);
        EXPECT_EQ(silhouette(tri, {0, 0, -50}, 0.05f, 0).shade, 0.0f) << "black outside charcoal style";
    }

    // Every direction of a fine sphere: strictly inside (0, 0.67).
    putInSlot(makeSphere(1.0f, 64, 32), 0);
    float lowest = 1, highest = 0;
    for (int t = 0; t < models[0].triangleCount; t++) {
        SilhouetteFin fin;
        const Vec3 eye = {0, 0, 0};
        computeSilhouetteFin(&models[0], &models[0].triangles[t], &eye, &LIGHT, 0.05f, 1, &fin);
        lowest = std::fmin(lowest, fin.shade);
        highest = std::fmax(highest, fin.shade);
    }
    EXPECT_GT(lowest, 0.0f);
    EXPECT_LT(lowest, 0.01f);
    EXPECT_LT(highest, 0.67f);
    EXPECT_GT(highest, 0.66f);
}

// --- ridge and valley fins ---------------------------------------------------

TEST(EdgeFins, QuadsStandOnTheEdgesWithTheGivenOffset) {
    const ModelTriangle* tri = originTriangle();
    const Vec3 p[3] = {{-1, -1, 0}, {2, -1, 0}, {-1, 2, 0}};
    const Vec3 side[3] = {{0, -1, 0}, {R, R, 0}, {-1, 0, 0}};  // outward edge normals
    struct {
        float angle, width;
    } cases[] = {{0.7853982f, 0.7f}, {0.0f, 2.0f}, {1.5707964f, 1.5f}, {0.3f, -0.5f}};
    for (const auto& c : cases) {
        float a, b;
        ridgeFinCoefficients(c.angle, c.width, &a, &b);
        EXPECT_FLOAT_EQ(a, (float)(-c.width * std::cos(c.angle)));
        EXPECT_FLOAT_EQ(b, (float)(c.width * std::sin(c.angle)));
        Vec3 quads[12];
        const Vec3 eye = {1, 2, 40};
        ASSERT_EQ(computeEdgeFins(slot(), tri, &eye, a, b, quads), 1);
        for (int k = 0; k < 3; k++) {
            const Vec3 f = {b * side[k].x, b * side[k].y, a};
            const Vec3* q = &quads[4 * k];
            const Vec3 s = p[k], e = p[(k + 1) % 3];
            expectVec(q[0], s, "base start");
            expectVec(q[1], {s.x + f.x, s.y + f.y, s.z + f.z}, "start + F");
            expectVec(q[2], {e.x + f.x, e.y + f.y, e.z + f.z}, "end + F");
            expectVec(q[3], e, "base end");
            // Counter-clockwise winding normal along b N - a S: the valley
            // recipes cull by it.
            if (a == 0 && b == 0) continue;
            const Vec3 u = {q[1].x - q[0].x, q[1].y - q[0].y, q[1].z - q[0].z};
            const Vec3 v = {q[2].x - q[1].x, q[2].y - q[1].y, q[2].z - q[1].z};
            Vec3 n;
            vecCross(&u, &v, &n);
            vecNormalize(&n);
            Vec3 want = {-a * side[k].x, -a * side[k].y, b};
            vecNormalize(&want);
            expectVec(n, want, "winding normal", 1e-4f);
        }
    }
}

TEST(EdgeFins, ValleyCoefficientsLeanTowardsTheFrontAndTurnWithANegativeWidth) {
    float a, b;
    valleyFinCoefficients(0.7853982f, 1.0f, 0.7f, &a, &b);
    EXPECT_NEAR(a, 0.7f * R, 1e-6f);
    EXPECT_NEAR(b, 0.7f * R, 1e-6f);
    valleyFinCoefficients(0.5f, 2.0f, -0.3f, &a, &b);
    EXPECT_FLOAT_EQ(a, (float)(-0.6 * std::cos(0.5)));
    EXPECT_FLOAT_EQ(b, (float)(-0.6 * std::sin(0.5)));
    valleyFinCoefficients(0.7853982f, 1.0f, 0.0f, &a, &b);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
}

TEST(EdgeFins, OnlyStrictlyFrontFacingTrianglesGetThem) {
    const ModelTriangle* tri = originTriangle();
    struct {
        Vec3 eye;
        int front;
    } cases[] = {
        {{0, 0, 10}, 1}, {{30, 0, 0.3f}, 1}, {{30, 0, 0}, 0}, {{0, 0, 0}, 0}, {{30, 0, -0.3f}, 0},
    };
    for (const auto& c : cases) {
        Vec3 quads[12];
        for (Vec3& q : quads) q = {99, 99, 99};
        EXPECT_EQ(computeEdgeFins(slot(), tri, &c.eye, -0.5f, 0.5f, quads), c.front)
            << c.eye.x << " " << c.eye.y << " " << c.eye.z;
        EXPECT_EQ(isFrontFacing(tri, &c.eye), c.front);
        if (!c.front) {
            EXPECT_EQ(quads[0].x, 99.0f) << "wrote quads for a triangle without fins";
        }
    }
    // A zero normal faces nothing.
    const ModelTriangle* flat = oneTriangle({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    const Vec3 eye = {-5, 3, 1};
    Vec3 quads[12];
    EXPECT_EQ(computeEdgeFins(slot(), flat, &eye, -0.5f, 0.5f, quads), 0);
    EXPECT_EQ(isFrontFacing(flat, &eye), 0);
}

}  // namespace
