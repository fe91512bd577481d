// projection.cpp - see projection.h.
#include "core/projection.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "core/viewer_state.h"

int drawingWidth() { return viewer.windowWidth > 0 ? viewer.windowWidth : 1; }
int drawingHeight() { return viewer.windowHeight > 0 ? viewer.windowHeight : 1; }

// Used by the perspective and by depthShift alike; the shift is only right while both work with
// the same far plane.
static const double FAR_PLANE = 2000.0;

void applyPerspective(double near) {
    const double aspect = (double)drawingWidth() / (double)drawingHeight();
    gluPerspective(45.0, aspect, near, FAR_PLANE);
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
    // Standing left of the perspective, the translation adds dz times w to clip z, and the
    // division by w leaves exactly dz at every distance.
    glTranslatef(0.0f, 0.0f, dz);
    applyPerspective(near);
}

float depthShift(double near) {
    // 1.0 exactly for near plane 1.
    const double scale = near * (FAR_PLANE - 1.0) / (FAR_PLANE - near);
    // For near 10 the scale is 10 * 1999 / 1990, about 10.045, so 10 offset units give 0.010045
    // instead of 0.001.
    return (float)(viewer.offsetUnits * 0.0001 * scale);
}

void applyViewTransform() {
    // The call made last acts on the vertices first: they turn about X, then Y, and the pan then
    // moves them along unturned axes.
    glTranslatef(viewer.panX, viewer.panY, viewer.panZ);
    glRotatef(viewer.rotY, 0.0f, 1.0f, 0.0f);
    glRotatef(viewer.rotX, 1.0f, 0.0f, 0.0f);
}
