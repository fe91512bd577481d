// projection.cpp - see projection.h.
#include "render/projection.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "core/viewer_state.h"

void applyPerspective(double near) {
    gluPerspective(PERSPECTIVE_FOVY, perspectiveAspect(), near, PERSPECTIVE_FAR);
    glMatrixMode(GL_MODELVIEW);
}

void resetProjection(double near) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    applyPerspective(near);
}

void resetShiftedProjection(float dz, double near) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, dz);
    applyPerspective(near);
}

float recipeDepthShift(double near) {
    const float shift = depthShift(near);
    if (!(viewer.lineWidthPx > 0.0f)) return shift;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[3] <= 0) return shift;
    const double widthInHeights = (double)viewer.lineWidthPx / viewport[3];
    return (float)(shift * (widthInHeights / PIXEL_SHIFT_REFERENCE));
}

void applyViewTransform() {
    glTranslatef(viewer.panX, viewer.panY, viewer.panZ);
    glRotatef(viewer.rotY, 0.0f, 1.0f, 0.0f);
    glRotatef(viewer.rotX, 1.0f, 0.0f, 0.0f);
}
