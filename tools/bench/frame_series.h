// frame_series.h - display modes drawn frame after frame, as the viewer
// draws them, with each frame's own arithmetic timed beside it.
//
// The machine is shared and its load changes from one second to the next,
// so the cases of one table are interleaved: every round draws one frame of
// each case in turn, and each case's figures are the median over the
// rounds. Cases compared with each other (modes against mode 1, sizes of
// the scaling series) thus see the same load.
#pragma once

#include "tools/bench/alloc_counter.h"
#include "tools/bench/stats.h"

struct FrameCase {
    int slot;      // models[] slot to draw
    int mode;      // display mode
    int fast = 0;  // viewer.fastSender for the frame: 0 immediate mode, 1 vertex arrays
    int helpers = 0;  // threads computing the fins beside the calling thread (setFinHelpers)
};

constexpr int MAX_CASES = 160;
constexpr int MAX_ROUNDS = 1000;

struct SeriesResult {
    Summary frameMs;        // display(): clear to glFinish
    Summary arithmeticMs;   // the same frame's passes with no GL call
    long verticesPerFrame;  // what the last frame sent
    long arrayVertices;     // of those, drawn from vertex arrays (the last frame)
    Summary waitPercent;    // with helpers: the calling thread waiting for them, % of the frame
    AllocationTally framesAllocations;      // during the timed display() calls
    AllocationTally arithmeticAllocations;  // during the arithmetic runs
};

// Draws `warmup` untimed rounds, then `rounds` timed ones, of every case at
// width x height, and fills results[0 .. count-1]. Every frame starts from
// the viewer's start-up state (ViewerState defaults, initial GL state,
// projection and base view) with the case's slot and mode, so that no case
// inherits state from the one drawn before it. Round i turns the model
// 360 * i / rounds degrees about the screen's vertical axis (as a
// left-button drag does), and puts mode 11's second copy at the i-th step
// of its animation, the same for every case.
void runCases(const FrameCase* cases, int count, int width, int height, int warmup, int rounds,
              SeriesResult* results);

// The samples of the last runCases, by case and round, for figures that
// pair frames of the same round (drawn moments apart, under the same load).
double frameSample(int caseIndex, int round);
double arithmeticSample(int caseIndex, int round);
