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

namespace {

// The viewer's first window, before the window system's first reshape.
const int FIRST_WIDTH = ViewerState{}.windowWidth;
const int FIRST_HEIGHT = ViewerState{}.windowHeight;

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
    applyPicturePalette(o);
    host.swapBuffers = noSwap;
    host.requestRedisplay = nullptr;
    // Every attribute as the context has it now, back after the frame; the
    // matrices, which no attribute holds, are loaded by the start-up below.
    // Left over, mode 10's depth function GL_LEQUAL would let a later fin of
    // mode 0 win every tie in depth.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    // finlines-shot's start: the start-up's graphics state and view, the
    // window system's first reshape, then the events in its order, and the
    // supersampled area last, as its final frame.
    initialiseGraphics();
    initialiseView();
    reshape(FIRST_WIDTH, FIRST_HEIGHT);
    reshape(o.width, o.height);
    menu(modelSlot(picture.slot)->menuValue);
    if (picture.mode >= 0) menu(picture.mode);
    for (const Assignment& s : o.settings) {
        char error[512];
        setStateByName(s.name.c_str(), s.value.c_str(), error, sizeof error);
    }
    const bool drew = drawFinalFrame(n, picture.tagged, drawn, frameSeconds);
    glPopClientAttrib();
    glPopAttrib();
    // An error the frame raised is not the next picture's.
    while (glGetError() != GL_NO_ERROR) {
    }
    return drew || noBuffer(o, why);
}
