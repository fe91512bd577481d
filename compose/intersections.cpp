// intersections.cpp - mode 11: the model and a moving, turned second copy,
// with the curve where they cross painted blue.
#include <GL/gl.h>

#include <climits>

#include "render/projection.h"
#include "core/viewer_state.h"
#include "compose/compositions.h"
#include "render/passes.h"

void applySecondCopyTransform(int d) {
    glTranslatef((float)d, (float)(d / 5.0 + 20.0), 0.0f);
    glRotatef(50.0f, 1.0f, 0.0f, 0.0f);
}

void drawIntersections() {
    const float delta = recipeDepthShift();
    const int d = viewer.intersectOffset;

    // Pre-pass: both copies, pushed back, in red
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDisable(GL_STENCIL_TEST);
    // The pre-pass assumes back faces culled; mode 0 leaves GL_FRONT.
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glColor4fv(palette.prepass);
    resetShiftedProjection(+delta);
    drawFrontFaces();
    glPushMatrix();
    applySecondCopyTransform(d);
    drawFrontFaces();
    glPopMatrix();

    // Count every surface within delta of the nearest one
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 255);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    resetProjection(1.0);
    drawObjectWithSilhouettes();
    glPushMatrix();
    applySecondCopyTransform(d);
    drawObjectWithSilhouettes();
    glPopMatrix();

    // Paint where exactly two surfaces counted
    glStencilFunc(GL_EQUAL, 2, 255);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glColor4fv(palette.intersection);
    resetShiftedProjection(-delta);
    drawFrontFaces();

    // Advance: 100, 99, ..., -99, then 100 again (a value set beyond the
    // cycle counts on down, and starts it again below the lowest int)
    int next = d == INT_MIN ? 100 : d - 1;
    if (next == -100) next = 100;
    viewer.intersectOffset = next;
    glDisable(GL_STENCIL_TEST);
}

void displayMode11() { drawIntersections(); }
