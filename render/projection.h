// projection.h - the projection set-ups and the view transform, in GL.
//
// Sections:
//   projections     the three set-ups and the recipes' shifted one
//   view transform  pan and rotations, as the frame applies them
//
// Their numbers (angle, far plane, aspect ratio, depth shift) are the pure
// part in core/projection.h; these make them GL's matrices, for the
// passes, the recipes, the frame and the tools.
#pragma once

#include "core/projection.h"

// --- projections ---

// Multiplies the current matrix by the perspective, then selects
// GL_MODELVIEW. Loads no identity, so a translation can come first.
void applyPerspective(double near);
void resetProjection(double near);
// Pushes every vertex's normalised device depth by dz (farther for dz > 0)
// while its screen position stays; the projection of resetProjection(near)
// otherwise. depthShift() gives the recipes' dz.
void resetShiftedProjection(float dz, double near = 1.0);

// The recipes' dz: depthShift(near), and with widths in screen pixels
// (viewer.lineWidthPx) that shift scaled by the object size of one such
// width against PIXEL_SHIFT_REFERENCE (1.5 pixels of a 480-pixel-high
// drawing area, where it is depthShift itself). The valley fins and the
// band of crossing surfaces then keep their depth against the shift at any
// picture size: at 1600x1200 a fixed shift is deep against the thin fins
// of a grazing wall and paints its smaller folds.
constexpr double PIXEL_SHIFT_REFERENCE = 1.5 / 480.0;
float recipeDepthShift(double near = 1.0);

// --- view transform ---
// Multiplies the current matrix by the pan, then rotY about Y, then rotX
// about X: the modelview of the base copy once the start-up view is loaded.
void applyViewTransform();
