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

void applyViewTransform() {
    glTranslatef(viewer.panX, viewer.panY, viewer.panZ);
    glRotatef(viewer.rotY, 0.0f, 1.0f, 0.0f);
    glRotatef(viewer.rotX, 1.0f, 0.0f, 0.0f);
}
