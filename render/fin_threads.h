// fin_threads.h - the fin passes' per-triangle arithmetic on helper threads.
//
// The tools' calling thread spends most of a frame in the driver, which
// sets up and bins the vertices it is sent; the fin geometry of the next
// triangles can be computed meanwhile. With helper threads the triangles of
// a pass are split into contiguous chunks of FIN_CHUNK, the helpers compute
// the chunks into a ring of FIN_RING fixed slots, and the calling thread
// sends each chunk's results in triangle order through the sender, exactly
// as the loop without helpers would: the same vertices in the same order,
// the same colours and the same last backfaceThreshold.
//
// Off (0 helpers) unless a program asks for them. Measured on llvmpipe
// (docs/performance.md), the calling thread then waits for the fins less
// than 3 % of a frame, yet the frames are hardly faster (the driver's own
// threads fill the cores), so the tools leave them off but for a batch
// worker with cores to spare; finlines-bench draws them as its third
// sender, to measure them again elsewhere.
//
// Pitfalls:
// - setFinHelpers() starts the threads (allocating their stacks): call it
//   at start-up, after any fork, never while drawing.
// - The helpers read the model store while a pass runs; nothing may change
//   the model during a frame (nothing does).
#pragma once

#include "render/fin_geometry.h"

constexpr int FIN_HELPERS_MAX = 8;  // helper threads at most
constexpr int FIN_CHUNK = 512;      // triangles a helper computes at a time
constexpr int FIN_RING = 24;        // chunks computed ahead of the sending

// Starts helper threads up to `count` (at most FIN_HELPERS_MAX; threads
// once started stay); 0 sends every pass from the calling thread alone.
void setFinHelpers(int count);
int finHelpers();

// Seconds the calling thread has spent waiting for the helpers since the
// process started: what is left of the fin arithmetic on it (the bench).
double finHelperWaitSeconds();

// The silhouette fins of every triangle of `model`, in order: `send` is
// called on the calling thread with each triangle's fin.
void forEachSilhouetteFin(const Model* model, const Vec3* eye, const Vec3* light, float scaleT,
                          int charcoalMode, void (*send)(const SilhouetteFin* fin));

// The edge fins of every front-facing triangle, in order: `send` gets
// each one's twelve quad vertices.
void forEachEdgeFin(const Model* model, const Vec3* eye, float a, float b, void (*send)(const Vec3 quads[12]));
