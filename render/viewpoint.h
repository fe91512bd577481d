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
};

// Exact only for a modelview made of rotations and translations, which is
// all the viewer's stack ever holds.
Viewpoint viewpointFrom(const Mat4& modelview);

// viewpointFrom the current GL modelview matrix: call it with the whole
// transform of the copy being drawn on the stack.
Viewpoint computeViewpoint();
