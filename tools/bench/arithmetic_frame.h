// arithmetic_frame.h - one frame's own arithmetic, with every graphics call
// left out.
//
// A frame's cost is the driver's work for what it is sent plus the
// arithmetic that decides what to send. The second part is a pure function
// of the triangles, the viewpoint and the settings (render/fin_geometry.h),
// so it can be run alone: the same passes in the same order as the mode's
// body, each looping over the triangles and calling the same geometry
// functions with the same inputs, and nothing sent. Timing it beside the
// real frame gives our share of the frame.
//
// Pitfall: this mirrors the mode bodies of render/ and compose/. When a
// recipe gains or loses a pass, change the table in arithmetic_frame.cpp
// too; the bench tests compare the vertex counts with real frames.
#pragma once

#include "core/vecmath.h"

// The modelview matrices that the passes of the next frame will read: the
// view transform, and that of the second copy of display mode 11.
struct FrameMatrices {
    Mat4 view;
    Mat4 secondCopy;
};

// Reads them through the GL matrix stack for the current ViewerState
// (pan, rotations, intersectOffset), leaving the stack as it was. Call it
// before display(), which moves mode 11's copy on.
void captureFrameMatrices(FrameMatrices* matrices);

// The arithmetic of one frame of viewer.displayMode on
// models[viewer.currentModel]. Returns the number of vertices the frame
// sends, which is also how the tests check that the passes match.
long arithmeticFrame(const FrameMatrices* matrices);
