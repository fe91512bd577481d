// projection.h - the projection set-ups and the view transform.
//
// Sections:
//   projections     the three set-ups (45 degrees, far plane 2000) and the
//                   recipes' depth shift
//   view transform  pan and rotations, as the frame applies them
//   drawing area    the window size, safe to divide by
//
// They sit beside ViewerState at the bottom of the build so that the
// compositions, the frame and the tools share them; they read only
// ViewerState.
#pragma once

// --- projections ---

// Multiplies the current matrix by the perspective, then selects
// GL_MODELVIEW. Loads no identity, so a translation can come first.
void applyPerspective(double near);
void resetProjection(double near);
// Pushes every vertex's normalised device depth by dz (farther for dz > 0)
// while its screen position stays; the projection of resetProjection(near)
// otherwise.
void resetShiftedProjection(float dz, double near = 1.0);
// The dz of the recipes that shift depth: offsetUnits * 0.0001 under near
// plane 1. Under another near plane, the dz that moves every point to the
// same place in eye space as that shift does under near plane 1 (the
// normalised depth of eye distance z is A - B / z with B = 2 f n / (f - n),
// so the dz scales by B(near) / B(1), whatever z is).
float depthShift(double near = 1.0);

// --- view transform ---
// Multiplies the current matrix by the pan, then rotY about Y, then rotX
// about X: the modelview of the base copy once the start-up view is loaded.
void applyViewTransform();

// --- drawing area ---

// The drawing area's width and height for divisions: a minimised window
// reports 0, which would make the aspect ratio and the drag scale infinite.
int drawingWidth();
int drawingHeight();
