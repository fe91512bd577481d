// projection.h - the numbers of the projection set-ups, without GL.
//
// Sections:
//   projections    the perspective's angle, aspect ratio and far plane, and
//                  the recipes' depth shift
//   drawing area   the window size, safe to divide by
//
// They sit beside ViewerState at the bottom of the build and read only it;
// the GL set-ups built on them are in render/projection.h, so a program
// that draws nothing (mesh2dat) links no graphics library through here.
#pragma once

// --- projections ---

// The perspective of every set-up: 45 degrees vertically, the far plane at
// 2000, the near plane the set-up's own.
constexpr double PERSPECTIVE_FOVY = 45.0;
constexpr double PERSPECTIVE_FAR = 2000.0;
// The drawing area's width over its height.
double perspectiveAspect();
// The dz of the recipes that shift depth: offsetUnits * 0.0001 under near
// plane 1. Under another near plane, the dz that moves every point to the
// same place in eye space as that shift does under near plane 1 (the
// normalised depth of eye distance z is A - B / z with B = 2 f n / (f - n),
// so the dz scales by B(near) / B(1), whatever z is).
float depthShift(double near = 1.0);

// --- drawing area ---

// The drawing area's width and height for divisions: a minimised window
// reports 0, which would make the aspect ratio and the drag scale infinite.
int drawingWidth();
int drawingHeight();
