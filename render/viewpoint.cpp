// viewpoint.cpp - see viewpoint.h.
#include "render/viewpoint.h"

#include <GL/gl.h>

#include "core/viewer_state.h"

// Carries viewer.eyeOrigin into object space through the rigid inverse of a modelview matrix,
// which computeViewpoint reads from GL on every call.
Viewpoint viewpointFrom(const Mat4& modelview) {
    Viewpoint vp;
    matRigidInverse(&modelview, &vp.objectFromEye);
    matTransform(&vp.objectFromEye, &viewer.eyeOrigin, &vp.eye, 1);
    return vp;
}

Viewpoint computeViewpoint() {
    Mat4 modelview;
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.m);
    return viewpointFrom(modelview);
}
