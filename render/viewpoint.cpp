// viewpoint.cpp - see viewpoint.h.
#include "render/viewpoint.h"

#include <GL/gl.h>

#include "core/viewer_state.h"

// Rotations and translations alone let a rigid inverse stand for the full one.
Viewpoint viewpointFrom(const Mat4& modelview) {
    Viewpoint vp;
    matRigidInverse(&modelview, &vp.objectFromEye);
    // The closing 1 carries a point, translation included; the 0 used for the direction below only
    // turns it, so its length stays 1.
    matTransform(&vp.objectFromEye, &viewer.eyeOrigin, &vp.eye, 1);
    const Vec3 back = {0.0f, 0.0f, -1.0f};
    matTransform(&vp.objectFromEye, &back, &vp.forward, 0);
    return vp;
}

ScreenWidth screenWidthFrom(const Viewpoint& vp, const Mat4& projection, int viewportHeight, float pixels) {
    ScreenWidth w;
    w.forward = vp.forward;
    // Half the height times cot(fovy / 2): 400 rows at 45 degrees give 2.414 * 200, about 483
    // pixels per unit.
    w.pixelsPerUnit = (float)((double)projection.m[5] * viewportHeight / 2.0);
    w.pixels = pixels;
    return w;
}

ScreenWidth computeScreenWidth(const Viewpoint& vp, float pixels) {
    Mat4 projection;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL_VIEWPORT yields x, y, width, height, so element 3 is the height.
    return screenWidthFrom(vp, projection, viewport[3], pixels);
}

Viewpoint computeViewpoint() {
    Mat4 modelview;
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.m);
    return viewpointFrom(modelview);
}
