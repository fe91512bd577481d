// projection.h - the projection set-ups and the view transform, in GL.
//
// Sections:
//   projections     the three set-ups and the recipes' shifted one
//   view transform  pan and rotations, as the frame applies them
//   matrices        the same view and projection as numbers, without GL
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
// With viewer.camera set, the pan, then the camera's distance, elevation
// and azimuth (core/viewer_state.h) in place of the rotations.
void applyViewTransform();

// The base view's distance from the eye to the model's centre, loaded at
// the bottom of the modelview stack (app/startup.cpp's initialiseView).
constexpr double VIEW_DISTANCE = 500.0;
// The sphere the camera's fit keeps in the picture: the one around the box
// of every mesh file the tools open (centred, its largest extent 300 in the
// slot: import's SLOT_EXTENT), so that any such mesh stays whole in every
// view and all of them are drawn at one scale.
constexpr double FIT_RADIUS = 150.0 * 1.7320508075688772;
// The camera's distance from the model's centre: VIEW_DISTANCE, or with
// viewer.cameraFit the one at which FIT_RADIUS's sphere just touches the
// drawing area's nearer edges.
double cameraDistance();

// --- matrices ---
// The modelview of the base copy (the base view times the view transform)
// and resetProjection(near)'s projection, column-major as GL keeps them,
// computed in double from the viewer's state: a model point p is drawn at
// the window position of projection * view * p. For the tools that write
// the camera out, also where there is no context.
void viewMatrix(double out[16]);
void projectionMatrix(double near, double out[16]);
