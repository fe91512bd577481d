// viewpoint.cpp - the eye carried into object space.
#include <GL/gl.h>

#include "core/viewer_state.h"
#include "render/passes.h"

Mat4 objectFromEye;
Vec3 viewpoint;

void computeViewpoint() {
    Mat4 modelview;
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.m);
    // Exact: the modelview stack only ever holds rotations and translations.
    matRigidInverse(&modelview, &objectFromEye);
    matTransform(&objectFromEye, &viewer.eyeOrigin, &viewpoint, 1);
}
