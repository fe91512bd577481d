// frame_series.cpp - see frame_series.h.
#include "tools/bench/frame_series.h"

#include <GL/gl.h>

#include <chrono>

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "render/fin_threads.h"
#include "render/sender.h"
#include "tools/bench/arithmetic_frame.h"

namespace {
// Indexed by case, then round, so that one case's samples lie side by side and a row can be passed
// straight to summarise. Static storage keeps the recording of a sample free of allocations.
double frameSamples[MAX_CASES][MAX_ROUNDS];
double arithmeticSamples[MAX_CASES][MAX_ROUNDS];
double waitSamples[MAX_CASES][MAX_ROUNDS];

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The GL state a fresh context has, for everything that the mode bodies
// set and leave behind (polygon modes, culled face, depth, masks, stencil):
// together with initialiseGraphics and initialiseView this is the state of
// the viewer's first frame.
void restoreInitialGlState() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glClearStencil(0);
    glLineWidth(1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void startFrame(const FrameCase& c, int width, int height, int round, int rounds) {
    // The reset comes first because it would overwrite the case's settings and the turn added to
    // the default rotY below.
    resetViewerState();
    viewer.currentModel = c.slot;
    viewer.displayMode = c.mode;
    viewer.fastSender = c.fast;
    setFinHelpers(c.helpers);
    // With rounds = 4, rounds 0 to 3 add 0, 90, 180 and 270 degrees; the full turn is left out
    // because it would repeat round 0.
    viewer.rotY = (float)(viewer.rotY + 360.0 * round / rounds);
    // The offset wraps every 200 rounds: round 199 gives -99 and round 200 gives 100 again.
    viewer.intersectOffset = 100 - round % 200;  // 100, 99, ..., -99 as mode 11 steps it
    restoreInitialGlState();
    reshape(width, height);
    initialiseGraphics();
    initialiseView();
}
}  // namespace

void runCases(const FrameCase* cases, int count, int width, int height, int warmup, int rounds,
              SeriesResult* results) {
    // Cases past MAX_CASES are not drawn and their results stay untouched. Both limits apply
    // before the loops, so the turn is divided by the clamped round count and still spans the
    // circle.
    if (count > MAX_CASES) count = MAX_CASES;
    if (rounds > MAX_ROUNDS) rounds = MAX_ROUNDS;
    for (int round = 0; round < warmup; round++)
        for (int c = 0; c < count; c++) {
            startFrame(cases[c], width, height, round, rounds);
            display();
        }

    for (int c = 0; c < count; c++) results[c] = SeriesResult{};
    FrameMatrices matrices;
    for (int round = 0; round < rounds; round++) {
        for (int c = 0; c < count; c++) {
            SeriesResult* result = &results[c];
            startFrame(cases[c], width, height, round, rounds);
            // Before the frame: mode 11 moves its second copy on while drawing.
            captureFrameMatrices(&matrices);

            startCounting(&result->framesAllocations);
            const long arraysBefore = verticesSentFromArrays();
            // Both counters are running totals, so each is read before and after the frame and the
            // difference belongs to this frame alone. These reads stay outside the timed stretch.
            const double waitedBefore = finHelperWaitSeconds();
            const auto frameStart = std::chrono::steady_clock::now();
            display();
            frameSamples[c][round] = millisecondsSince(frameStart);
            // Seconds waited become milliseconds, then a share of the frame: 0.002 s within a 10
            // ms frame gives 20 percent.
            waitSamples[c][round] = 100.0 * (finHelperWaitSeconds() - waitedBefore) * 1000.0 / frameSamples[c][round];
            result->arrayVertices = verticesSentFromArrays() - arraysBefore;
            stopCounting();

            startCounting(&result->arithmeticAllocations);
            const auto arithmeticStart = std::chrono::steady_clock::now();
            // Works from the matrices captured before display(), so it repeats the view just drawn
            // even if drawing has moved the animation on.
            result->verticesPerFrame = arithmeticFrame(&matrices);
            arithmeticSamples[c][round] = millisecondsSince(arithmeticStart);
            stopCounting();
        }
    }
    // The last case's helper count would otherwise stay set after the series.
    setFinHelpers(0);
    for (int c = 0; c < count; c++) {
        results[c].frameMs = summarise(frameSamples[c], rounds);
        results[c].arithmeticMs = summarise(arithmeticSamples[c], rounds);
        results[c].waitPercent = summarise(waitSamples[c], rounds);
    }
}

// Both indices must lie within the clamped counts of the last runCases; entries beyond them are
// zero or left from an earlier, larger run.
double frameSample(int caseIndex, int round) { return frameSamples[caseIndex][round]; }
double arithmeticSample(int caseIndex, int round) { return arithmeticSamples[caseIndex][round]; }
