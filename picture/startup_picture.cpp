// startup_picture.cpp - see startup_picture.h.
#include "picture/startup_picture.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "picture/offscreen.h"
#include "picture/picture_messages.h"
#include "picture/state_names.h"
#include "render/projection.h"

namespace {

void noSwap() {}

int pixelSide(long side) { return side > 0 ? (int)side : 1; }

bool noBuffer(const PictureOptions& o, std::string* why) {
    char text[96];
    std::snprintf(text, sizeof text, PICTURE_NO_BUFFER, (long)o.width * o.supersample,
                  (long)o.height * o.supersample);
    *why = text;
    return false;
}

}  // namespace

bool drawFinalFrame(int supersample, bool tagged, RgbImage* drawn, double* frameSeconds) {
    const int n = supersample;
    const int width = viewer.windowWidth * n, height = viewer.windowHeight * n;
    if (n > 1) {
        if (!fitOffscreenSurface(width, height)) return false;
        reshape(width, height);
    }
    const auto start = std::chrono::steady_clock::now();
    display();
    *frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    drawn->width = pixelSide(width);
    drawn->height = pixelSide(height);
    drawn->channels = tagged ? 4 : 3;
    drawn->pixels = readPixelsTopDown(drawn->width, drawn->height, drawn->channels);
    return true;
}

namespace {

// The view of drawStartupPicture: the settings, then the camera.
void applyPictureView(const PictureOptions& o) {
    for (const Assignment& s : o.settings) {
        char error[512];
        setStateByName(s.name.c_str(), s.value.c_str(), &viewer, error, sizeof error);
    }
    applyPictureCamera(o);
}

}  // namespace

void pictureMatrices(const PictureOptions& options, double view[16], double projection[16]) {
    const ViewerState saved = viewer;
    resetViewerState();
    viewer.windowWidth = options.width;
    viewer.windowHeight = options.height;
    applyPictureView(options);
    viewMatrix(view);
    projectionMatrix(1.0, projection);
    viewer = saved;
}

std::string startupSettingsFault(const PictureOptions& options) {
    for (const Assignment& a : options.settings)
        if (a.name == "currentModel") return PICTURE_SLOT_SETTING;
    return "";
}

bool drawStartupPicture(const StartupPicture& picture, RgbImage* drawn, double* frameSeconds, std::string* why) {
    const PictureOptions& o = *picture.options;
    const int n = o.supersample;
    // As a window's drawable, the buffer is the drawing area when the frame
    // is drawn (llvmpipe rounds vertices against the buffer's height); it
    // takes the final size at once, since nothing is drawn before.
    if (!fitOffscreenSurface(o.width * n, o.height * n)) return noBuffer(o, why);
    resetViewerState();
    viewer.fastSender = picture.immediate ? 0 : 1;
    applyPictureOptions(o);
    host.swapBuffers = noSwap;
    host.requestRedisplay = nullptr;
    // Every attribute as the context has it now, back after the frame; the
    // matrices, which no attribute holds, are loaded by the start-up below.
    // Left over, mode 10's depth function GL_LEQUAL would let a later fin of
    // mode 0 win every tie in depth.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    // finlines-shot's start with its --size first: the start-up's graphics
    // state, the drawing area at the picture's size from the first reshape
    // on, so that the start-up's projection, which the modes without one of
    // their own keep, has the picture's aspect ratio (as every mode's own
    // has: the modes of one view register pixel for pixel); then the events
    // in its order, and the supersampled area last, as its final frame.
    initialiseGraphics();
    reshape(o.width, o.height);
    initialiseView();
    menu(modelSlot(picture.slot)->menuValue);
    if (picture.mode >= 0) menu(picture.mode);
    applyPictureView(o);
    const bool drew = drawFinalFrame(n, picture.tagged, drawn, frameSeconds);
    glPopClientAttrib();
    glPopAttrib();
    // An error the frame raised is not the next picture's.
    while (glGetError() != GL_NO_ERROR) {
    }
    return drew || noBuffer(o, why);
}
