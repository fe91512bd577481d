// frame.cpp - one frame, and the reaction to a new drawing-area size.
#include <GL/gl.h>

#include "app/viewer.h"
#include "app/mode_table.h"
#include "render/projection.h"
#include "core/viewer_state.h"

void display() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glPushMatrix();
    applyViewTransform();
    const DisplayMode* mode = findDisplayMode(viewer.displayMode);
    if (mode) mode->body();
    glPopMatrix();
    glFinish();
    swapBuffers();
}

void reshape(int width, int height) {
    glViewport(0, 0, width, height);
    viewer.windowWidth = width;
    viewer.windowHeight = height;
    // The projection is not rebuilt: the next mode that sets one picks up
    // the new aspect ratio.
    requestRedisplay();
}
