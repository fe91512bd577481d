// ridges.cpp - the ridge pass and modes 6, 7 and 9.
#include <GL/gl.h>
#include <cstdio>

#include "core/messages.h"
#include "render/projection.h"
#include "core/viewer_state.h"
#include "compose/compositions.h"
#include "render/passes.h"

// `overObject`: drawObjectWithSilhouettes has just run under the same
// transform (modes 6 and 9, and the valley recipe with ridges).
static void ridgeRecipe(int overObject) {
    if (viewer.showObject == 0) glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    if (overObject)
        curobjSimpleOverObject(viewer.sharpThreshold, palette.ridge, viewer.lineWidth);
    else
        curobjSimple(viewer.sharpThreshold, palette.ridge, viewer.lineWidth);
    // The only error check of the program: it reports whatever any GL call
    // recorded since the previous check, not only this pass's.
    if (glGetError() != GL_NO_ERROR) std::printf("%s", MSG_GL_ERROR);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_BACK, GL_FILL);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
}

void drawRidges() { ridgeRecipe(0); }
void drawRidgesOverObject() { ridgeRecipe(1); }

void displayMode6() {
    drawObjectWithSilhouettes();
    if (viewer.withRidges != 0) drawRidgesOverObject();
}

void displayMode7() {
    resetProjection(10.0);  // stays in force for the modes without a projection
    drawRidges();
}

void displayMode9() {
    drawObjectWithSilhouettes();
    drawRidgesOverObject();
}
