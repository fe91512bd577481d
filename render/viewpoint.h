// viewpoint.h - the eye carried into the current model's coordinates.
//
// A pass that tests facing or builds fins needs the eye in object space;
// it takes one from the modelview matrix of the copy it draws and hands it
// to its per-triangle loop. Nothing keeps it between passes.
#pragma once

#include "core/vecmath.h"

struct Viewpoint {
    Vec3 eye;            // eyeOrigin in object space
    Mat4 objectFromEye;  // rigid inverse of the modelview matrix (eye-space light to object space)
    Vec3 forward;        // the eye's viewing direction (eye-space -z) in object space, unit length
};

// Exact only for a modelview made of rotations and translations, which is
// all the viewer's stack ever holds.
Viewpoint viewpointFrom(const Mat4& modelview);

// viewpointFrom the current GL modelview matrix: call it with the whole
// transform of the copy being drawn on the stack.
Viewpoint computeViewpoint();

// What a width in screen pixels needs beside the viewpoint: the viewing
// direction, the projection's scale and the width itself.
struct ScreenWidth {
    Vec3 forward;         // Viewpoint::forward
    float pixelsPerUnit;  // pixels per unit of x / depth (or y / depth) on screen
    float pixels;         // the width wanted, in drawn pixels
};

// From a symmetric perspective projection (element [1][1] is cot(fovy / 2))
// and the viewport's height in pixels.
ScreenWidth screenWidthFrom(const Viewpoint& vp, const Mat4& projection, int viewportHeight, float pixels);

// screenWidthFrom the current GL projection and viewport.
ScreenWidth computeScreenWidth(const Viewpoint& vp, float pixels);
