// The fin arithmetic in vector lanes against its scalar form: every field of
// every fin, bit for bit, over the bundled models seen from many sides and
// nearly edge-on, and over random and degenerate triangles (zero area, an
// edge pointing at the eye, huge and tiny coordinates, infinities and NaN).
// The pixels of the tools are the viewer's only if these agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "render/fin_geometry.h"
#include "tests/support/fixture_meshes.h"

namespace {

const Vec3 LIGHT = {0.7f, 0.7f, 0.0f};

// The coefficients of the passes at the default settings, a wide and a
// negative one.
struct Coefficients {
    float a, b;
};
std::vector<Coefficients> edgeCoefficients() {
    std::vector<Coefficients> all;
    float a, b;
    ridgeFinCoefficients(viewer.sharpThreshold, viewer.lineWidth, &a, &b);
    all.push_back({a, b});
    valleyFinCoefficients(viewer.sharpThreshold, 1.0f, viewer.lineWidth, &a, &b);
    all.push_back({a, b});
    valleyFinCoefficients(0.2f, -3.0f, 0.7f, &a, &b);
    all.push_back({a, b});
    return all;
}

// Compares the two forms on triangles first to end - 1 of the slot (all of
// them by default) from `eye`; returns how many differ (the first few are
// reported).
long compareAll(const Model* model, const Vec3& eye, const std::string& what, int first = 0, int end = -1) {
    long differ = 0;
    const std::vector<Coefficients> coefficients = edgeCoefficients();
    struct Settings {
        int charcoal;
        float scaleT;
    };
    const Settings settings[] = {{0, viewer.scaleT}, {1, viewer.scaleT}, {0, 1.0f}};
    if (end < 0) end = model->triangleCount;
    for (int t = first; t < end; t++) {
        const ModelTriangle* tri = &model->triangles[t];
        bool same = true;
        for (const Settings& set : settings) {
            // The same bytes beforehand, so that "writes nothing" is compared too.
            SilhouetteFin lanes, scalar;
            std::memset(&lanes, 0x5a, sizeof lanes);
            std::memset(&scalar, 0x5a, sizeof scalar);
            computeSilhouetteFin(model, tri, &eye, &LIGHT, set.scaleT, set.charcoal, &lanes);
            computeSilhouetteFinScalar(model, tri, &eye, &LIGHT, set.scaleT, set.charcoal, &scalar);
            if (std::memcmp(&lanes, &scalar, sizeof lanes) != 0) same = false;
        }
        for (const Coefficients& c : coefficients) {
            Vec3 lanes[12], scalar[12];
            std::memset(lanes, 0x5a, sizeof lanes);
            std::memset(scalar, 0x5a, sizeof scalar);
            const int l = computeEdgeFins(model, tri, &eye, c.a, c.b, lanes);
            const int s = computeEdgeFinsScalar(model, tri, &eye, c.a, c.b, scalar);
            if (l != s || std::memcmp(lanes, scalar, sizeof lanes) != 0) same = false;
        }
        if (!same && ++differ <= 3) ADD_FAILURE() << what << ": triangle " << t << " differs";
    }
    return differ;
}

// The batches the passes call, four triangles at a time in the lanes,
// against the scalar form triangle by triangle; returns the batches that differ.
long compareBatches(const Model* model, const Vec3& eye, const std::string& what) {
    long differ = 0;
    for (int first = 0; first < model->triangleCount; first += FIN_BATCH) {
        const int count = model->triangleCount - first < FIN_BATCH ? model->triangleCount - first : FIN_BATCH;
        bool same = true;
        for (int charcoal = 0; charcoal < 2; charcoal++) {
            SilhouetteFin lanes[FIN_BATCH], scalar[FIN_BATCH];
            std::memset(lanes, 0x5a, sizeof lanes);
            std::memset(scalar, 0x5a, sizeof scalar);
            computeSilhouetteFins(model, first, count, &eye, &LIGHT, viewer.scaleT, charcoal, lanes);
            for (int i = 0; i < count; i++)
                computeSilhouetteFinScalar(model, &model->triangles[first + i], &eye, &LIGHT, viewer.scaleT,
                                           charcoal, &scalar[i]);
            if (std::memcmp(lanes, scalar, sizeof lanes) != 0) same = false;
        }
        for (const Coefficients& c : edgeCoefficients()) {
            Vec3 lanes[FIN_BATCH][12], scalar[FIN_BATCH][12];
            std::memset(lanes, 0x5a, sizeof lanes);
            std::memset(scalar, 0x5a, sizeof scalar);
            const int l = computeEdgeFinsRange(model, first, count, &eye, c.a, c.b, lanes);
            int s = 0;
            for (int i = 0; i < count; i++)
                s += computeEdgeFinsScalar(model, &model->triangles[first + i], &eye, c.a, c.b, scalar[s]);
            if (l != s || std::memcmp(lanes, scalar, sizeof lanes) != 0) same = false;
        }
        if (!same && ++differ <= 3) ADD_FAILURE() << what << ": the batch from triangle " << first << " differs";
    }
    return differ;
}

class FinLanes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!finGeometryLanes()) GTEST_SKIP() << "this CPU has no AVX: only the scalar form runs";
    }
};

// Eyes on a sphere around the middle of the model, near and far, and eyes
// in the plane of a few triangles, tilted out of it by 1e-12 to 1e-3.
TEST_F(FinLanes, BundledModelsFromEverySideAndEdgeOn) {
    const char* files[] = {"face.dat", "venus.dat", "lrover.dat", "sparks.dat"};
    for (const char* file : files) {
        char why[256];
        const std::string path = std::string(FINLINES_DATA_DIR) + "/" + file;
        ASSERT_TRUE(readModel(path.c_str(), 0, 0, why, sizeof why)) << why;
        const Model* model = &models[0];
        Vec3 lo = model->vertices[0], hi = lo;
        for (int v = 0; v < model->vertexCount; v++) {
            const Vec3& p = model->vertices[v];
            lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
            hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
        }
        const Vec3 mid = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        const float radius = std::hypot(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
        long differ = 0;
        const int VIEWS = 8;
        for (int v = 0; v < VIEWS; v++) {
            const double theta = 2.0 * M_PI * v * 5 / VIEWS, phi = std::acos(1.0 - 2.0 * (v + 0.5) / VIEWS);
            const float distance = radius * (v % 3 == 0 ? 0.8f : v % 3 == 1 ? 2.0f : 20.0f);
            const Vec3 eye = {mid.x + distance * (float)(std::sin(phi) * std::cos(theta)),
                              mid.y + distance * (float)(std::sin(phi) * std::sin(theta)),
                              mid.z + distance * (float)std::cos(phi)};
            differ += compareAll(model, eye, std::string(file) + " view " + std::to_string(v));
            differ += compareBatches(model, eye, std::string(file) + " view " + std::to_string(v));
        }
        // Edge-on: the eye in a triangle's plane, on the line of one of its
        // edges, then tilted out of the plane a little; that triangle alone.
        for (int t = 0; t < model->triangleCount; t += 37) {
            const ModelTriangle* tri = &model->triangles[t];
            const Vec3& a = model->vertices[tri->vertexA];
            const Vec3& b = model->vertices[tri->vertexB];
            Vec3 along = {b.x - a.x, b.y - a.y, b.z - a.z};
            for (double tilt : {0.0, 1e-12, 1e-9, 1e-6, 1e-3}) {
                const Vec3 eye = {tri->centroid.x + 3 * radius * (float)(along.x + tilt * tri->normal.x),
                                  tri->centroid.y + 3 * radius * (float)(along.y + tilt * tri->normal.y),
                                  tri->centroid.z + 3 * radius * (float)(along.z + tilt * tri->normal.z)};
                differ += compareAll(model, eye, std::string(file) + " edge-on", t, t + 1);
            }
        }
        EXPECT_EQ(differ, 0) << file;
    }
}

TEST_F(FinLanes, RandomAndDegenerateTriangles) {
    std::mt19937 random(24);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-40, 40);
    FixtureMesh mesh;
    auto randomPoint = [&](float scale) { return Vec3{scale * unit(random), scale * unit(random), scale * unit(random)}; };
    for (int i = 0; i < 3000; i++) {  // every size, one scale a triangle
        const float scale = std::ldexp(1.0f, exponent(random));
        mesh.add(randomPoint(scale), randomPoint(scale), randomPoint(scale));
    }
    for (int i = 0; i < 500; i++) {  // mixed sizes within a triangle
        mesh.add(randomPoint(std::ldexp(1.0f, exponent(random))), randomPoint(std::ldexp(1.0f, exponent(random))),
                 randomPoint(std::ldexp(1.0f, exponent(random))));
    }
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min(), huge = std::numeric_limits<float>::max();
    const Vec3 o = {0, 0, 0}, x = {1, 0, 0}, y = {0, 1, 0};
    mesh.add(o, o, o);                                      // a point
    mesh.add(o, x, {2, 0, 0});                              // collinear
    mesh.add(o, x, x);                                      // a repeated corner
    mesh.add(o, {tiny, 0, 0}, {0, tiny, 0});                // subnormal
    mesh.add(o, {1e-30f, 0, 0}, {0, 1e-30f, 0});            // tiny
    mesh.add({-huge, 0, 0}, {huge, 0, 0}, {0, huge, 0});    // edges that overflow
    mesh.add({1e30f, 1e30f, 0}, {-1e30f, 1e30f, 0}, {0, -1e30f, 1e30f});
    mesh.add(o, x, {inf, 1, 0});
    mesh.add(o, x, {nan, 1, 0});
    mesh.add({-1, -1, 0}, {2, -1, 0}, {-1, 2, 0});          // an edge along the view below
    mesh.add({5, 5, 5}, {5, 5, 5.000001f}, {5, 5.000001f, 5});  // a sliver
    mesh.add(x, y, {0, 0, 1});
    putInSlot(mesh, 0);
    const Model* model = &models[0];
    long differ = 0;
    const Vec3 eyes[] = {{0, 0, 1},       {0, 0, -1},        {30, -20, 10}, {-1, -1, 1e6f}, {1e-20f, 0, 0},
                         {1e25f, 1, -3},  {-0.5f, -1, 0},    {0, 0, 0},     {3, -1, 0},     {nan, 0, 0}};
    for (const Vec3& eye : eyes) differ += compareAll(model, eye, "random") + compareBatches(model, eye, "random");
    for (int i = 0; i < 20; i++)
        differ += compareAll(model, randomPoint(std::ldexp(1.0f, exponent(random))), "random eye");
    EXPECT_EQ(differ, 0);
}

}  // namespace
