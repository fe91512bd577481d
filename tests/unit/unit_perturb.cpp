// The key p's perturbation: the generator, the amplitude, the displacement
// field, and the store's invariants afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "mesh/perturb.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/scratch_folder.h"

namespace {

// The amplitude of a call that drew r.
double amplitude(int r) { return r * 0.0001 / 32767 + 0.001; }

// A generator state whose next draw is `wanted`: the draw keeps bits 16..30
// of the next state, and the multiplier is odd, so it can be inverted
// modulo 2^32.
unsigned stateBeforeDraw(int wanted) {
    unsigned inverse = 214013u;  // Newton's iteration for 1/214013 mod 2^32
    for (int i = 0; i < 5; i++) inverse *= 2u - 214013u * inverse;
    const unsigned next = (unsigned)wanted << 16;
    return (next - 2531011u) * inverse;
}

// One model with single vertices at chosen places (no triangles needed).
void putVertices(int slot, std::initializer_list<Vec3> vertices) {
    std::memset(&models[slot], 0, sizeof(Model));
    for (const Vec3& v : vertices) models[slot].vertices[models[slot].vertexCount++] = v;
}

class Perturb : public ::testing::Test {
protected:
    void SetUp() override {
        resetViewerState();  // generator state 1
        for (int slot = 0; slot < MODEL_SLOT_COUNT; slot++) std::memset(&models[slot], 0, sizeof(Model));
    }
};

}  // namespace

TEST_F(Perturb, GeneratorSequenceStartsWith41) {
    const int want[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int r : want) EXPECT_EQ(drawRandom(), r);
    // The state is a full 32-bit value: after these draws it has wrapped.
    viewer.randomState = 0xFFFFFFFFu;
    EXPECT_EQ(drawRandom(), (int)(((0xFFFFFFFFu * 214013u + 2531011u) >> 16) & 32767u));
}

TEST_F(Perturb, FirstCallMovesTheTwoReferenceVerticesWithAmplitudeOf41) {
    // u = v = w = -0.5 for the origin; u = 0.5, v = w = -0.5 for (300, 0, 0).
    putVertices(1, {{0, 0, 0}, {300, 0, 0}});
    perturbModel();
    const double a = amplitude(41);
    EXPECT_GT(a, 0.001);
    EXPECT_LT(a, 0.0010002);
    const Vec3 origin = models[1].vertices[0], right = models[1].vertices[1];
    EXPECT_FLOAT_EQ(origin.x, (float)(300 * a * (std::sin(-0.5) * std::cos(-5.5) * std::sin(-5.0))));
    EXPECT_FLOAT_EQ(origin.y, (float)(300 * a * (std::sin(-9.5) * std::cos(-5.5))));
    EXPECT_FLOAT_EQ(origin.z, (float)(300 * a * std::sin(-1.0)));
    EXPECT_FLOAT_EQ(right.x, (float)(300 + 300 * a * (std::sin(-0.5) * std::cos(5.5) * std::sin(-5.0))));
    EXPECT_FLOAT_EQ(right.y, (float)(300 * a * (std::sin(9.5) * std::cos(-5.5))));
    EXPECT_FLOAT_EQ(right.z, (float)(300 * a * std::sin(1.0)));
}

TEST_F(Perturb, CallsAccumulateWithANewAmplitudeEachTime) {
    // dz = sin(2u) * a depends on x alone. On (300, 150, 150) the first call
    // leaves x (w = 0 zeroes dx) and adds 300 * a * sin(1) to z; the second
    // starts from there with the next draw's amplitude.
    putVertices(1, {{300, 150, 150}});
    perturbModel();
    const float z1 = models[1].vertices[0].z;
    EXPECT_FLOAT_EQ(z1, (float)(150 + 300 * amplitude(41) * std::sin(1.0)));
    const Vec3 after1 = models[1].vertices[0];
    perturbModel();  // draws 18467, evaluated at the moved position
    const double u = after1.x / 300.0 - 0.5;
    EXPECT_FLOAT_EQ(models[1].vertices[0].z, (float)(z1 + 300 * amplitude(18467) * std::sin(2 * u)));
    EXPECT_EQ(drawRandom(), 6334);
}

TEST_F(Perturb, FixedLineStaysPut) {
    // x = 150 and z = 150 give u = w = 0, so every component of the field
    // has a zero factor, whatever y and the amplitude are.
    putVertices(2, {{150, 150, 150}, {150, -1000, 150}, {150, 0, 150}, {150, 37.25f, 150}, {150, 1e6f, 150}});
    viewer.currentModel = 2;
    for (int call = 0; call < 5; call++) perturbModel();
    const float ys[] = {150, -1000, 0, 37.25f, 1e6f};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(models[2].vertices[k].x, 150.0f);
        EXPECT_EQ(models[2].vertices[k].y, ys[k]);
        EXPECT_EQ(models[2].vertices[k].z, 150.0f);
    }
}

TEST_F(Perturb, NoCoordinateMovesByMoreThan033) {
    // The largest draw gives the largest amplitude, 0.0011; dz = sin(2u) * a
    // peaks at u = pi/4, where z moves by almost the whole 0.33.
    const float peakX = (float)(300 * (0.5 + M_PI / 4));
    FixtureMesh grid;
    for (int i = -4; i <= 4; i++)
        for (int j = -4; j <= 4; j++)
            for (int k = -4; k <= 4; k++) grid.vertices.push_back({i * 97.5f + 150, j * 61.0f, k * 113.0f + 150});
    grid.vertices.push_back({peakX, 150, 150});
    putInSlot(grid, 0);
    viewer.currentModel = 0;
    for (int draw : {32767, 41, 0, 16384}) {
        SCOPED_TRACE(::testing::Message() << "draw " << draw);
        viewer.randomState = stateBeforeDraw(draw);
        auto before = std::make_unique<Model>(models[0]);
        perturbModel();
        for (int v = 0; v < models[0].vertexCount; v++) {
            const Vec3 &p = before->vertices[v], &q = models[0].vertices[v];
            // The new coordinate is rounded to float: every one here is
            // below 1024, whose half ulp is 6.1e-5.
            const double slack = 1e-4;
            EXPECT_LE(std::fabs(q.x - p.x), 0.33 + slack) << "vertex " << v;
            EXPECT_LE(std::fabs(q.y - p.y), 0.33 + slack) << "vertex " << v;
            EXPECT_LE(std::fabs(q.z - p.z), 0.33 + slack) << "vertex " << v;
        }
        const int peak = models[0].vertexCount - 1;
        EXPECT_NEAR(models[0].vertices[peak].z - before->vertices[peak].z, 300 * amplitude(draw), 1e-4);
    }
}

TEST_F(Perturb, NormalsAndCentroidsAreWhatTheReaderWouldCompute) {
    // Perturb a sphere, write the new positions to a file and read it back
    // into the same slot (slot 3 has no scale): every normal and centroid
    // must come out the same, bit for bit.
    putInSlot(makeSphere(120.0f, 12, 6), 3);
    viewer.currentModel = 3;
    perturbModel();
    perturbModel();
    const Model& m = models[3];
    FixtureMesh moved;
    for (int k = 0; k < m.vertexCount; k++) moved.vertices.push_back(m.vertices[k]);
    for (int t = 0; t < m.triangleCount; t++)
        moved.indices.insert(moved.indices.end(), {m.triangles[t].vertexA, m.triangles[t].vertexB, m.triangles[t].vertexC});
    auto perturbed = std::make_unique<Model>(m);
    const std::string path = programFolder().path() + "/moved.dat";
    writeModelFile(moved, path.c_str());
    testing::internal::CaptureStdout();
    loadModel(path.c_str(), 3);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(m.triangleCount, perturbed->triangleCount);
    for (int k = 0; k < m.vertexCount; k++)
        ASSERT_EQ(std::memcmp(&m.vertices[k], &perturbed->vertices[k], sizeof(Vec3)), 0) << "vertex " << k;
    for (int t = 0; t < m.triangleCount; t++) {
        SCOPED_TRACE(::testing::Message() << "triangle " << t);
        const ModelTriangle &got = perturbed->triangles[t], &want = m.triangles[t];
        EXPECT_EQ(got.normal.x, want.normal.x);
        EXPECT_EQ(got.normal.y, want.normal.y);
        EXPECT_EQ(got.normal.z, want.normal.z);
        EXPECT_EQ(got.centroid.x, want.centroid.x);
        EXPECT_EQ(got.centroid.y, want.centroid.y);
        EXPECT_EQ(got.centroid.z, want.centroid.z);
    }
}

TEST_F(Perturb, EveryTriangleIsRecomputedADegenerateOneToTheZeroNormal) {
    // Three points on the fixed line x = z = 150 stay collinear; whatever the
    // slot held before, the normal becomes zero and the centroid their mean.
    FixtureMesh mesh;
    mesh.add({150, 0, 150}, {150, 30, 150}, {150, 60, 150});
    mesh.add({0, 0, 0}, {100, 0, 0}, {0, 100, 0});
    putInSlot(mesh, 1);
    for (int t = 0; t < 2; t++) {
        models[1].triangles[t].normal = {9, 9, 9};
        models[1].triangles[t].centroid = {9, 9, 9};
    }
    perturbModel();
    const ModelTriangle& flat = models[1].triangles[0];
    EXPECT_EQ(flat.normal.x, 0.0f);
    EXPECT_EQ(flat.normal.y, 0.0f);
    EXPECT_EQ(flat.normal.z, 0.0f);
    EXPECT_EQ(flat.centroid.x, (float)(450 * (double)0.33333334f));
    EXPECT_EQ(flat.centroid.y, (float)(90 * (double)0.33333334f));
    const ModelTriangle& moved = models[1].triangles[1];
    EXPECT_NEAR(std::sqrt(moved.normal.x * moved.normal.x + moved.normal.y * moved.normal.y +
                          moved.normal.z * moved.normal.z),
                1.0, 1e-6);
    EXPECT_NEAR(moved.centroid.x, 100.0 / 3, 1.0);
}

TEST_F(Perturb, OnlyTheCurrentSlotChangesAndItsCountsAndIndicesStay) {
    for (int slot = 0; slot < MODEL_SLOT_COUNT; slot++) putInSlot(makeSphere(50.0f + 40 * slot, 10, 5), slot);
    viewer.currentModel = 2;
    std::unique_ptr<Model> before[MODEL_SLOT_COUNT];
    for (int slot = 0; slot < MODEL_SLOT_COUNT; slot++) before[slot] = std::make_unique<Model>(models[slot]);
    perturbModel();
    for (int slot : {0, 1, 3})
        EXPECT_EQ(std::memcmp(&models[slot], before[slot].get(), sizeof(Model)), 0) << "slot " << slot;
    const Model &now = models[2], &was = *before[2];
    EXPECT_EQ(now.vertexCount, was.vertexCount);
    EXPECT_EQ(now.triangleCount, was.triangleCount);
    int moved = 0;
    for (int k = 0; k < now.vertexCount; k++) moved += std::memcmp(&now.vertices[k], &was.vertices[k], sizeof(Vec3)) != 0;
    EXPECT_GT(moved, now.vertexCount / 2);
    for (int t = 0; t < now.triangleCount; t++) {
        EXPECT_EQ(now.triangles[t].vertexA, was.triangles[t].vertexA);
        EXPECT_EQ(now.triangles[t].vertexB, was.triangles[t].vertexB);
        EXPECT_EQ(now.triangles[t].vertexC, was.triangles[t].vertexC);
    }
    // Nothing past the counts is touched.
    EXPECT_EQ(std::memcmp(&now.vertices[now.vertexCount], &was.vertices[was.vertexCount], sizeof(Vec3) * 16), 0);
}

TEST_F(Perturb, EmptyModelStillConsumesOneDraw) {
    viewer.currentModel = 3;  // all zero: no vertices, no triangles
    perturbModel();
    EXPECT_EQ(models[3].vertexCount, 0);
    EXPECT_EQ(models[3].triangleCount, 0);
    EXPECT_EQ(drawRandom(), 18467);
}
