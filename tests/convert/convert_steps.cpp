// convert_steps.cpp - the converter's simplification, where a small mesh
// and small limits show what it keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "tests/support/fixture_meshes.h"
#include "tests/support/scratch_folder.h"
#include "import/tri_mesh.h"
#include "mesh/model_store.h"

namespace {

// The fixture's vertices welded where they (nearly) coincide: its sphere
// repeats each pole once per slice, at the south pole a rounding apart. So
// closed fixtures are closed by their indices too.
TriMesh fromFixture(const FixtureMesh& f) {
    TriMesh m;
    std::map<std::tuple<long, long, long>, int> seen;
    for (int index : f.indices) {
        const Vec3& v = f.vertices[index];
        const auto key = std::make_tuple(std::lround(v.x * 1e4), std::lround(v.y * 1e4), std::lround(v.z * 1e4));
        auto found = seen.emplace(key, m.vertexCount());
        if (found.second) m.points.push_back({v.x, v.y, v.z});
        m.corners.push_back(found.first->second);
    }
    return m;
}

TEST(Decimate, ASphereStaysAClosedOutwardSphere) {
    TriMesh m = fromFixture(makeSphere(100.0f, 64, 32));
    ASSERT_GT(m.vertexCount(), 1900);
    {
        TriMesh before = m;
        const OrientReport r = orientOutward(&before);
        ASSERT_EQ(r.closedParts, 1);
        ASSERT_EQ(r.flippedParts, 0);
    }
    ASSERT_TRUE(decimate(&m, 300, 600));
    EXPECT_LE(m.vertexCount(), 300);
    EXPECT_LE(m.triangleCount(), 600);
    TriMesh copy = m;
    const OrientReport r = orientOutward(&copy);
    EXPECT_EQ(r.closedParts, 1);
    EXPECT_EQ(r.flippedParts, 0);
    EXPECT_EQ(r.otherParts, 0);
    for (const Point& p : m.points) EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 100.0, 3.0);
    // The volume of the ball, less a little for the flat faces.
    EXPECT_NEAR(signedVolume(m), 4.0 / 3.0 * M_PI * 1e6, 0.05 * 4.0 / 3.0 * M_PI * 1e6);
}

TEST(Decimate, ASheetKeepsItsOutline) {
    TriMesh m = fromFixture(makeSheet(200.0f, 40));
    const Bounds before = meshBounds(m);
    ASSERT_TRUE(decimate(&m, 200, 400));
    const Bounds after = meshBounds(m);
    EXPECT_DOUBLE_EQ(after.low.y, before.low.y);
    EXPECT_DOUBLE_EQ(after.high.y, before.high.y);
    EXPECT_DOUBLE_EQ(after.low.z, before.low.z);
    EXPECT_DOUBLE_EQ(after.high.z, before.high.z);
    // Area kept: no triangle folded over another.
    double area = 0;
    for (int t = 0; t < m.triangleCount(); t++) {
        const Point &a = m.points[m.corners[3 * t]], &b = m.points[m.corners[3 * t + 1]], &c = m.points[m.corners[3 * t + 2]];
        area += ((b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y)) / 2;
    }
    EXPECT_NEAR(std::fabs(area), 200.0 * 200.0, 1e-6 * 200 * 200);
}

TEST(Decimate, SaysSoWhenTheLimitCannotBeReached) {
    // A tetrahedron cannot lose a vertex and stay a solid.
    TriMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    m.corners = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    EXPECT_FALSE(decimate(&m, 2, 2));
    EXPECT_GT(m.triangleCount(), 2);
}

TEST(Decimate, StopsAtItsLimitsWithTheReason) {
    // The memory is judged from the counts before any work, the time as it
    // goes; either way the mesh is left whole or partly simplified, never
    // broken.
    const TriMesh sphere = fromFixture(makeSphere(100.0f, 64, 32));
    struct Case {
        DecimateLimits limits;
        std::string reason;
    } cases[] = {
        {{0, 0, 1}, "simplifying its " + std::to_string(sphere.vertexCount()) + " vertices and " +
                        std::to_string(sphere.triangleCount()) + " triangles would take about " +
                        std::to_string(decimateMegabytes(sphere.vertexCount(), sphere.triangleCount())) +
                        " MB, more than the 1 MB it may"},
        {{1e-9, 0, 0}, "simplifying it took more than 1e-09 s of processor time (stopped at 0 %)"},
        {{0, 1e-9, 0}, "simplifying it did not finish within 1e-09 s (stopped at 0 %)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        TriMesh m = sphere;
        std::string why;
        EXPECT_FALSE(decimate(&m, 300, 600, nullptr, nullptr, c.limits, &why));
        EXPECT_EQ(why, c.reason);
        EXPECT_EQ(m.triangleCount(), sphere.triangleCount());
        for (int index : m.corners) ASSERT_LT(index, m.vertexCount());
    }
    TriMesh m = sphere;
    std::string why = "stale";
    EXPECT_TRUE(decimate(&m, 300, 600, nullptr, nullptr, {60, 60, 1024}, &why));
    EXPECT_EQ(why, "");
}

TEST(Orient, AClosedPartWoundInconsistentlyIsLeftAsItIs) {
    // A cube wound inward except its top face: every edge has two
    // triangles, but along the top's edges they run the same way, so the
    // part has no inside to speak of and nothing is turned.
    TriMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int outward[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (int f = 0; f < 6; f++) {
        const int* q = outward[f];
        if (f == 1)  // the top, z = 1, outward
            m.corners.insert(m.corners.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
        else
            m.corners.insert(m.corners.end(), {q[0], q[2], q[1], q[0], q[3], q[2]});
    }
    const std::vector<int> before = m.corners;
    const OrientReport r = orientOutward(&m);
    EXPECT_EQ(r.closedParts, 0);
    EXPECT_EQ(r.otherParts, 1);
    EXPECT_EQ(m.corners, before);
}

// A model file as converter input is read into the caller's mesh: no slot
// changes, and a coordinate a line lacks is 0 as in a fresh slot, not what
// some slot held before.
TEST(ReadModelFile, LeavesEverySlotAsItWas) {
    const ScratchFolder scratch;
    const std::string path = writeBytes(scratch.file("short.dat"), "3\n1 2 3\n4 5\n7 8 9\n1\n0 1 2\n");
    for (int slot = 0; slot < MODEL_SLOT_COUNT; slot++) {
        models[slot].vertexCount = 3;
        models[slot].triangleCount = 1;
        for (int k = 0; k < 3; k++) models[slot].vertices[k] = {-1, -1, -1};
    }
    TriMesh mesh;
    std::string why;
    ASSERT_TRUE(readModelFile(path.c_str(), &mesh, &why)) << why;
    ASSERT_EQ(mesh.vertexCount(), 3);
    EXPECT_EQ(mesh.points[1].x, 4);
    EXPECT_EQ(mesh.points[1].y, 5);
    EXPECT_EQ(mesh.points[1].z, 0);
    EXPECT_EQ(mesh.corners, (std::vector<int>{0, 1, 2}));
    for (int slot = 0; slot < MODEL_SLOT_COUNT; slot++) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(models[slot].vertexCount, 3);
        EXPECT_EQ(models[slot].vertices[1].x, -1);
        EXPECT_EQ(models[slot].vertices[1].z, -1);
    }
}

}  // namespace
