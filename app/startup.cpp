// startup.cpp - the start-up steps that do not need the window system.
#include <GL/gl.h>
#include <cstdio>

#include "app/model_folders.h"
#include "core/messages.h"
#include "render/projection.h"
#include "app/viewer.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"

constexpr int MIN_STENCIL_BITS = 6;  // valleys count up to a few overlapping fins

void printBanner() {
    for (const char* line : MSG_BANNER) std::printf("%s", line);
}

void waitForEnter() {
    std::fflush(stdout);
    // One character: the rest of the line stays unread. End of input
    // returns at once.
    (void)std::getchar();
}

void reportStencilBits(int stencilBits) {
    if (stencilBits < MIN_STENCIL_BITS)
        for (const char* line : MSG_STENCIL_WARNING) std::printf("%s", line);
}

int reportDriver() {
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    std::printf(MSG_DRIVER_REPORT, (const char*)glGetString(GL_VERSION),
                (const char*)glGetString(GL_RENDERER), (const char*)glGetString(GL_VENDOR),
                (int)stencilBits);
    reportStencilBits(stencilBits);
    return stencilBits;
}

void initialiseGraphics() {
    const GLenum off[] = {GL_ALPHA_TEST, GL_BLEND,    GL_DEPTH_TEST,   GL_DITHER,     GL_FOG,
                          GL_LIGHTING,   GL_LOGIC_OP, GL_STENCIL_TEST, GL_TEXTURE_1D, GL_TEXTURE_2D};
    for (GLenum capability : off) glDisable(capability);
    glPixelTransferi(GL_MAP_COLOR, 0);
    glPixelTransferi(GL_RED_SCALE, 1);
    glPixelTransferi(GL_RED_BIAS, 0);
    glPixelTransferi(GL_GREEN_SCALE, 1);
    glPixelTransferi(GL_GREEN_BIAS, 0);
    glPixelTransferi(GL_BLUE_SCALE, 1);
    glPixelTransferi(GL_BLUE_BIAS, 0);
    glPixelTransferi(GL_ALPHA_SCALE, 1);
    glPixelTransferi(GL_ALPHA_BIAS, 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

void loadModels() {
    if (modelArgumentOpened()) {
        loadModelsAroundArgument();
        return;
    }
    for (const ModelSlot& row : MODEL_SLOTS) loadModelFile(row.file, row.slot);
}

void printUsage() {
    for (const char* line : MSG_USAGE) std::printf("%s", line);
}

void initialiseView() {
    const float* clear = palette.background;
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    resetProjection(1.0);
    // The base view stays at the bottom of the modelview stack for the run.
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -(float)VIEW_DISTANCE);
}

void initialiseScene(bool usageLines) {
    initialiseGraphics();
    loadModels();
    if (usageLines) printUsage();
    initialiseView();
}
