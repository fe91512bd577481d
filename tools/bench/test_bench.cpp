// test_bench.cpp - the benchmark's own parts: the arithmetic-only frames
// must do what the real frames do, the generated mesh must give every mode
// work, and the counters and statistics must be right.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "tools/bench/alloc_counter.h"
#include "tools/bench/arithmetic_frame.h"
#include "tools/bench/frame_series.h"
#include "tools/bench/star_torus.h"
#include "tools/bench/stats.h"
#include "picture/offscreen.h"

// Every vertex the passes send goes through glVertex3fv: count them here
// and pass them on to the driver.
namespace {
long verticesSent = 0;
}

extern "C" void glVertex3fv(const GLfloat* v) {
    using Vertex3fv = void (*)(const GLfloat*);
    static Vertex3fv driver = (Vertex3fv)dlsym(RTLD_NEXT, "glVertex3fv");
    verticesSent++;
    driver(v);
}

namespace {

constexpr int SLOT = 3;
const int MODES[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12};

class Context : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(createOffscreenContext(640, 480));
        host.swapBuffers = [] {};
    }
    void TearDown() override { destroyOffscreenContext(); }
};
const auto* context = ::testing::AddGlobalTestEnvironment(new Context);

void startViewer(int mode) {
    resetViewerState();
    viewer.currentModel = SLOT;
    viewer.displayMode = mode;
    reshape(640, 480);
    initialiseGraphics();
    initialiseView();
}

// Sends one real frame and returns how many vertices it sent, with the
// arithmetic-only count of the same frame in *expected.
long realFrame(long* expected) {
    FrameMatrices matrices;
    captureFrameMatrices(&matrices);
    const int withRidges = viewer.withRidges;
    verticesSent = 0;
    display();
    const long sent = verticesSent;
    viewer.withRidges = withRidges;  // mode 10 clears it; run the same settings
    *expected = arithmeticFrame(&matrices);
    return sent;
}

TEST(ArithmeticFrame, SendsWhatEveryModeSendsFromSeveralViews) {
    buildStarTorus(3000, &models[SLOT]);
    for (int mode : MODES) {
        startViewer(mode);
        for (float turn : {0.0f, 37.0f, 90.0f, 200.0f}) {
            viewer.rotY = 90.0f + turn;
            viewer.rotX = -90.0f + turn / 3;
            long expected = 0;
            const long sent = realFrame(&expected);
            EXPECT_EQ(sent, expected) << "mode " << mode << ", turned by " << turn;
            EXPECT_GT(sent, 0) << "mode " << mode;
        }
    }
}

TEST(ArithmeticFrame, FollowsTheSecondCopyOfMode11AsItMoves) {
    buildStarTorus(3000, &models[SLOT]);
    startViewer(11);
    for (int i = 0; i < 12; i++) {
        long expected = 0;
        const long sent = realFrame(&expected);
        EXPECT_EQ(sent, expected) << "frame " << i;
    }
    EXPECT_EQ(viewer.intersectOffset, 88);
}

TEST(ArithmeticFrame, FollowsTheSettingsThatAddPasses) {
    buildStarTorus(3000, &models[SLOT]);
    startViewer(6);
    viewer.withRidges = 1;  // key m: ridges on top of the silhouettes
    long withRidges = 0;
    EXPECT_EQ(realFrame(&withRidges), withRidges);
    // Turned so that some front faces are seen nearly edge-on.
    startViewer(6);
    viewer.rotY = 130.0f;
    viewer.charcoalMode = 1;  // near-edge-on front faces get fins too
    long charcoal = 0;
    EXPECT_EQ(realFrame(&charcoal), charcoal);
    startViewer(6);
    viewer.rotY = 130.0f;
    long plain = 0;
    EXPECT_EQ(realFrame(&plain), plain);
    EXPECT_GT(withRidges, plain);
    EXPECT_GT(charcoal, plain);
}

// --- the generated mesh -----------------------------------------------------

struct Edge {
    int triangle;
    int far;  // the triangle's vertex that is not on the edge
};

TEST(StarTorus, IsClosedAndFacesOutwards) {
    for (int target : {10000, 35000, 70000, 140000}) {
        const int count = buildStarTorus(target, &models[SLOT]);
        const Model* m = &models[SLOT];
        EXPECT_LE(count, MAX_MODEL_TRIANGLES);
        EXPECT_LE(m->vertexCount, MAX_MODEL_VERTICES);
        EXPECT_NEAR(count, target, target * 0.02);
        // Closed and consistently wound: every directed edge once, and its
        // reverse once.
        std::map<std::pair<int, int>, int> directed;
        for (int t = 0; t < count; t++) {
            const int* v = &m->triangles[t].vertexA;
            for (int k = 0; k < 3; k++) directed[{v[k], v[(k + 1) % 3]}]++;
        }
        for (const auto& [edge, uses] : directed) {
            ASSERT_EQ(uses, 1);
            ASSERT_EQ(directed.count({edge.second, edge.first}), 1u);
        }
        // Outwards: away from the tube's centre line (x = 0, radius 65).
        for (int t = 0; t < count; t += 97) {
            const Vec3 c = m->triangles[t].centroid, n = m->triangles[t].normal;
            const double r = std::sqrt((double)c.y * c.y + (double)c.z * c.z);
            const double toward[3] = {c.x, c.y - 65.0 * c.y / r, c.z - 65.0 * c.z / r};
            EXPECT_GT(toward[0] * n.x + toward[1] * n.y + toward[2] * n.z, 0.0) << "triangle " << t;
        }
    }
}

TEST(StarTorus, HasSharpFoldsBothWaysAtEverySize) {
    for (int target : {10000, 140000}) {
        const int count = buildStarTorus(target, &models[SLOT]);
        const Model* m = &models[SLOT];
        std::map<std::pair<int, int>, Edge> edges;
        for (int t = 0; t < count; t++) {
            const int* v = &m->triangles[t].vertexA;
            for (int k = 0; k < 3; k++) edges[{v[k], v[(k + 1) % 3]}] = {t, v[(k + 2) % 3]};
        }
        int convex = 0, concave = 0;
        for (const auto& [edge, here] : edges) {
            const Edge there = edges[{edge.second, edge.first}];
            const Vec3 n1 = m->triangles[here.triangle].normal, n2 = m->triangles[there.triangle].normal;
            const double cosine = (double)n1.x * n2.x + (double)n1.y * n2.y + (double)n1.z * n2.z;
            if (cosine > std::cos(50.0 * M_PI / 180.0)) continue;  // folds of more than 50 degrees
            // Convex when the neighbour's far vertex lies behind this face.
            const Vec3 p = m->vertices[there.far], q = m->vertices[edge.first];
            const double side = (p.x - q.x) * n1.x + (p.y - q.y) * n1.y + (p.z - q.z) * n1.z;
            (side < 0 ? convex : concave)++;
        }
        EXPECT_GT(convex, 100) << target;
        EXPECT_GT(concave, 100) << target;
    }
}

// --- counters and statistics ------------------------------------------------

TEST(AllocationCounter, TellsOurAllocationsFromTheLibraries) {
    if (!countingAvailable()) GTEST_SKIP() << "a sanitizer build keeps its own allocator";
    AllocationTally tally = {0, 0};
    startCounting(&tally);
    // Kept in volatile pointers: an unused new may be left out.
    int* volatile ours = new int(7);
    char* volatile theirs = strdup("counted against the C library");
    stopCounting();
    delete ours;
    std::free(theirs);
    EXPECT_EQ(tally.ours, 1);
    EXPECT_EQ(tally.others, 1);

    int* volatile uncounted = new int(8);  // outside a counting window
    delete uncounted;
    EXPECT_EQ(tally.ours, 1);
}

TEST(FrameSeries, DrawsWithoutAllocationsOfOurOwn) {
    buildStarTorus(3000, &models[SLOT]);
    FrameCase cases[11];
    for (int i = 0; i < 11; i++) cases[i] = {SLOT, MODES[i]};
    SeriesResult results[11];
    runCases(cases, 11, 640, 480, 1, 4, results);
    for (int i = 0; i < 11; i++) {
        const int mode = MODES[i];
        const SeriesResult& r = results[i];
        EXPECT_EQ(r.framesAllocations.ours, 0) << "mode " << mode;  // 0 too when nothing is counted
        EXPECT_EQ(r.arithmeticAllocations.ours + r.arithmeticAllocations.others, 0) << "mode " << mode;
        EXPECT_LE(r.frameMs.min, r.frameMs.median);
        EXPECT_LE(r.frameMs.median, r.frameMs.max);
        EXPECT_GT(r.verticesPerFrame, 0);
    }
}

TEST(Stats, SummariseTakesMedianAndQuartiles) {
    const double samples[] = {9, 1, 5, 3, 7};
    const Summary s = summarise(samples, 5);
    EXPECT_DOUBLE_EQ(s.median, 5);
    EXPECT_DOUBLE_EQ(s.p25, 3);
    EXPECT_DOUBLE_EQ(s.p75, 7);
    EXPECT_DOUBLE_EQ(s.min, 1);
    EXPECT_DOUBLE_EQ(s.max, 9);
    EXPECT_EQ(samples[0], 9);  // left as given
    const double even[] = {4, 1, 3, 2};
    EXPECT_DOUBLE_EQ(summarise(even, 4).median, 2.5);
}

TEST(Stats, FitLineRecoversALineAndMeasuresTheStray) {
    const double x[] = {10000, 35000, 70000, 140000};
    double y[4];
    for (int i = 0; i < 4; i++) y[i] = 2.0 + 0.0005 * x[i];
    LineFit fit = fitLine(x, y, 4);
    EXPECT_NEAR(fit.fixed, 2.0, 1e-9);
    EXPECT_NEAR(fit.perItem, 0.0005, 1e-12);
    EXPECT_NEAR(fit.maxStrayPercent, 0.0, 1e-9);
    y[0] *= 1.5;  // one slow point, partly absorbed by the fit
    fit = fitLine(x, y, 4);
    EXPECT_GT(fit.maxStrayPercent, 10.0);
    EXPECT_DOUBLE_EQ(addedCost(35000, 19.5, 70000, 37.0), 17.5 / 35000);
}

}  // namespace
