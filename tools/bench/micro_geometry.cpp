// micro_geometry.cpp - the per-triangle geometry of each pass, in ns per
// triangle of the mesh (every triangle is visited, as the passes do; the
// "fins" counter says how many of them got fins).
#include <benchmark/benchmark.h>

#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "render/fin_geometry.h"
#include "tools/bench/star_torus.h"

namespace {

constexpr int SLOT = 0;

// The generated scaling mesh at 70000 triangles, and the eye of the
// viewer's first frame (rotY 90, rotX -90, 500 units away) in its
// coordinates: about half of the triangles face it.
const Model* mesh() {
    static const Model* model = [] {
        buildStarTorus(70000, &models[SLOT]);
        return &models[SLOT];
    }();
    return model;
}

const Vec3 EYE = {-500.0f, 0.0f, 0.0f};

void perTriangle(benchmark::State& state, long fins) {
    const double triangles = mesh()->triangleCount;
    // Printed as a time per triangle, e.g. "48.2ns".
    state.counters["per_triangle"] =
        benchmark::Counter(triangles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["fins"] = (double)fins;
    state.counters["triangles"] = triangles;
}

void BM_FacingTest(benchmark::State& state) {
    const Model* model = mesh();
    long front = 0;
    for (auto _ : state) {
        front = 0;
        for (int t = 0; t < model->triangleCount; t++) front += isFrontFacing(&model->triangles[t], &EYE);
        benchmark::DoNotOptimize(front);
    }
    perTriangle(state, front);
}
BENCHMARK(BM_FacingTest);

void silhouette(benchmark::State& state, int charcoalMode) {
    const Model* model = mesh();
    const Vec3 light = {0.0f, -0.7f, 0.7f};
    SilhouetteFin fin;
    long fins = 0;
    for (auto _ : state) {
        fins = 0;
        for (int t = 0; t < model->triangleCount; t++) {
            computeSilhouetteFin(model, &model->triangles[t], &EYE, &light, viewer.scaleT, charcoalMode, &fin);
            fins += fin.hasFin;
            benchmark::DoNotOptimize(fin);
        }
    }
    perTriangle(state, fins);
}
void BM_SilhouetteFin(benchmark::State& state) { silhouette(state, 0); }
void BM_SilhouetteFinCharcoal(benchmark::State& state) { silhouette(state, 1); }
BENCHMARK(BM_SilhouetteFin);
BENCHMARK(BM_SilhouetteFinCharcoal);

void edgeFins(benchmark::State& state, float a, float b) {
    const Model* model = mesh();
    Vec3 quads[12];
    long fins = 0;
    for (auto _ : state) {
        fins = 0;
        for (int t = 0; t < model->triangleCount; t++) {
            fins += computeEdgeFins(model, &model->triangles[t], &EYE, a, b, quads);
            benchmark::DoNotOptimize(quads);
        }
    }
    perTriangle(state, fins);
}

void BM_RidgeFins(benchmark::State& state) {
    float a, b;
    ridgeFinCoefficients(viewer.sharpThreshold, viewer.lineWidth, &a, &b);
    edgeFins(state, a, b);
}
BENCHMARK(BM_RidgeFins);

void BM_ValleyFins(benchmark::State& state) {
    float a, b;
    valleyFinCoefficients(viewer.sharpThreshold, 1.0f, viewer.lineWidth, &a, &b);
    edgeFins(state, a, b);
}
BENCHMARK(BM_ValleyFins);

}  // namespace
