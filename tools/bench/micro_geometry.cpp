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

// Each fin benchmark runs twice: the passes' batches (argument 0; in AVX2
// lanes where the CPU has them) and the scalar form one triangle at a time
// (argument 1), which gives the same bits.
void silhouette(benchmark::State& state, int charcoalMode) {
    const Model* model = mesh();
    const Vec3 light = {0.0f, -0.7f, 0.7f};
    const bool scalar = state.range(0) == 1;
    SilhouetteFin fins[FIN_BATCH];
    long count = 0;
    for (auto _ : state) {
        count = 0;
        for (int t = 0; t < model->triangleCount; t += FIN_BATCH) {
            const int n = model->triangleCount - t < FIN_BATCH ? model->triangleCount - t : FIN_BATCH;
            if (scalar) {
                for (int i = 0; i < n; i++)
                    computeSilhouetteFinScalar(model, &model->triangles[t + i], &EYE, &light, viewer.scaleT,
                                               charcoalMode, &fins[i]);
            } else {
                computeSilhouetteFins(model, t, n, &EYE, &light, viewer.scaleT, charcoalMode, fins);
            }
            for (int i = 0; i < n; i++) count += fins[i].hasFin;
            benchmark::DoNotOptimize(fins);
        }
    }
    perTriangle(state, count);
}
void BM_SilhouetteFin(benchmark::State& state) { silhouette(state, 0); }
void BM_SilhouetteFinCharcoal(benchmark::State& state) { silhouette(state, 1); }
BENCHMARK(BM_SilhouetteFin)->Arg(0)->Arg(1);
BENCHMARK(BM_SilhouetteFinCharcoal)->Arg(0)->Arg(1);

void edgeFins(benchmark::State& state, float a, float b) {
    const Model* model = mesh();
    const bool scalar = state.range(0) == 1;
    Vec3 quads[FIN_BATCH][12];
    long count = 0;
    for (auto _ : state) {
        count = 0;
        for (int t = 0; t < model->triangleCount; t += FIN_BATCH) {
            const int n = model->triangleCount - t < FIN_BATCH ? model->triangleCount - t : FIN_BATCH;
            if (scalar) {
                int fins = 0;
                for (int i = 0; i < n; i++)
                    fins += computeEdgeFinsScalar(model, &model->triangles[t + i], &EYE, a, b, quads[fins]);
                count += fins;
            } else {
                count += computeEdgeFinsRange(model, t, n, &EYE, a, b, quads);
            }
            benchmark::DoNotOptimize(quads);
        }
    }
    perTriangle(state, count);
}

void BM_RidgeFins(benchmark::State& state) {
    float a, b;
    ridgeFinCoefficients(viewer.sharpThreshold, viewer.lineWidth, &a, &b);
    edgeFins(state, a, b);
}
BENCHMARK(BM_RidgeFins)->Arg(0)->Arg(1);

void BM_ValleyFins(benchmark::State& state) {
    float a, b;
    valleyFinCoefficients(viewer.sharpThreshold, 1.0f, viewer.lineWidth, &a, &b);
    edgeFins(state, a, b);
}
BENCHMARK(BM_ValleyFins)->Arg(0)->Arg(1);


// The same with the widths in screen pixels (--line-width-px 1.5 at the
// viewer's first 640 x 480): scalar only, one triangle at a time.
const ScreenWidth PIXEL_WIDTH = {{1.0f, 0.0f, 0.0f}, 579.41f, 1.5f};

void BM_SilhouetteFinPixels(benchmark::State& state) {
    const Model* model = mesh();
    const Vec3 light = {0.0f, -0.7f, 0.7f};
    SilhouetteFin fin;
    long count = 0;
    for (auto _ : state) {
        count = 0;
        for (int t = 0; t < model->triangleCount; t++) {
            computeSilhouetteFinPixels(model, &model->triangles[t], &EYE, &light, &PIXEL_WIDTH, 0, &fin);
            count += fin.hasFin;
            benchmark::DoNotOptimize(fin);
        }
    }
    perTriangle(state, count);
}
BENCHMARK(BM_SilhouetteFinPixels);

// Ridge fins (valley fins differ only in a and b) and the front faces' rim fins.
void BM_EdgeFinsPixels(benchmark::State& state) {
    const Model* model = mesh();
    float a, b;
    ridgeFinCoefficients(viewer.sharpThreshold, 1.0f, &a, &b);
    const bool rim = state.range(0) == 1;
    Vec3 quads[12];
    long count = 0;
    for (auto _ : state) {
        count = 0;
        for (int t = 0; t < model->triangleCount; t++) {
            count += rim ? computeRimFinsPixels(model, &model->triangles[t], &EYE, &PIXEL_WIDTH, quads)
                         : computeEdgeFinsPixels(model, &model->triangles[t], &EYE, &PIXEL_WIDTH, a, b, quads);
            benchmark::DoNotOptimize(quads);
        }
    }
    perTriangle(state, count);
}
BENCHMARK(BM_EdgeFinsPixels)->Arg(0)->Arg(1);

}  // namespace
