// micro_loader.cpp - the model reader, in MB/s of model text: a generated
// file of the size of the bunny, and the bundled bunny when it is there.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mesh/model_store.h"
#include "tools/bench/star_torus.h"

namespace {

constexpr int SLOT = 2;  // the bunny's slot, scale 300

char folder[] = "/tmp/finlines-micro-XXXXXX";
std::string written;

void removeGenerated() {
    if (written.empty()) return;
    unlink(written.c_str());
    rmdir(folder);
}

// The shortest of %.6g to %.9g that reads back as the same float: how the
// bundled models are written.
void formatFloat(float v, char* out, size_t size) {
    for (int digits = 6; digits <= 9; digits++) {
        std::snprintf(out, size, "%.*g", digits, (double)v);
        if (std::strtof(out, nullptr) == v) return;
    }
}

// Writes the star torus of about `triangles` triangles as a model file in
// a temporary folder, scaled to the bunny's slot (the reader multiplies by
// 300 again).
std::string generatedFile(int triangles) {
    if (!mkdtemp(folder)) return "";
    const std::string path = std::string(folder) + "/generated.dat";
    written = path;
    std::atexit(removeGenerated);
    buildStarTorus(triangles, &models[SLOT]);
    const Model* model = &models[SLOT];
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return "";
    std::fprintf(f, "%d\n", model->vertexCount);
    char x[32], y[32], z[32];
    for (int i = 0; i < model->vertexCount; i++) {
        const Vec3* v = &model->vertices[i];
        formatFloat(v->x / 300.0f, x, sizeof x);
        formatFloat(v->y / 300.0f, y, sizeof y);
        formatFloat(v->z / 300.0f, z, sizeof z);
        std::fprintf(f, "%s %s %s\n", x, y, z);
    }
    std::fprintf(f, "%d\n", model->triangleCount);
    for (int t = 0; t < model->triangleCount; t++)
        std::fprintf(f, "%d %d %d\n", model->triangles[t].vertexA, model->triangles[t].vertexB,
                     model->triangles[t].vertexC);
    std::fclose(f);
    return path;
}

void load(benchmark::State& state, const std::string& path) {
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        state.SkipWithError(("no model file " + path).c_str());
        return;
    }
    char why[256];
    for (auto _ : state) {
        if (!readModel(path.c_str(), SLOT, 0, why, sizeof why)) {
            state.SkipWithError(why);
            return;
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * info.st_size);
    state.counters["triangles"] = models[SLOT].triangleCount;
}

void BM_LoadGenerated(benchmark::State& state) {
    static const std::string path = generatedFile((int)state.range(0));
    load(state, path);
}
BENCHMARK(BM_LoadGenerated)->Arg(75408)->Unit(benchmark::kMillisecond);

void BM_LoadBunny(benchmark::State& state) { load(state, std::string(FINLINES_DATA_DIR) + "/sparks.dat"); }
BENCHMARK(BM_LoadBunny)->Unit(benchmark::kMillisecond);

}  // namespace
