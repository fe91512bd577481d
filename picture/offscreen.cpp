// offscreen.cpp - see offscreen.h.
#include "picture/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <cstdio>
#include <cstring>

#include "picture/picture_messages.h"

namespace {
EGLDisplay display = EGL_NO_DISPLAY;
EGLSurface surface = EGL_NO_SURFACE;
EGLContext context = EGL_NO_CONTEXT;
EGLConfig chosenConfig = nullptr;
int surfaceWidth = 0, surfaceHeight = 0;  // as asked for (at least 1), 0 without a surface

int fail(const char* what) {
    std::fprintf(stderr, OFFSCREEN_FAILED, what, eglGetError());
    return 0;
}

void releaseContext() {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    surface = EGL_NO_SURFACE;
    context = EGL_NO_CONTEXT;
    surfaceWidth = surfaceHeight = 0;
}

// Initialises the display and picks an 8-bit configuration, with an 8-bit
// alpha channel when `alpha` is set and none otherwise.
int chooseConfig(int alpha, EGLConfig* chosen) {
    auto getPlatformDisplay =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!getPlatformDisplay) return fail(OFFSCREEN_NO_PLATFORM_DISPLAY);
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return fail(OFFSCREEN_NO_DISPLAY);
    if (!eglInitialize(display, nullptr, nullptr)) return fail(OFFSCREEN_NO_INITIALISE);

    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                       EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    // The sizes above are minimums and EGL sorts deeper colour first, so the
    // first match can be 10 bits per channel, which rounds colours such as
    // 0.99 differently from the window's 8 bits: take an 8-bit one.
    EGLConfig configs[64], config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, configs, 64, &count)) count = 0;
    for (EGLint i = 0; i < count && !config; i++) {
        EGLint r = 0, g = 0, b = 0, a = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &r);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &g);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &b);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &a);
        if (r == 8 && g == 8 && b == 8 && (alpha ? a == 8 : 1)) config = configs[i];
    }
    if (!config)
        return fail(alpha ? OFFSCREEN_NO_RGBA_CONFIG : OFFSCREEN_NO_RGB_CONFIG);
    *chosen = config;
    return 1;
}
}  // namespace

int createOffscreenContext(int width, int height, int alpha) {
    EGLConfig config = nullptr;
    if (!chooseConfig(alpha, &config)) return 0;
    chosenConfig = config;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width > 0 ? width : 1, EGL_HEIGHT,
                                        height > 0 ? height : 1, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) return fail(OFFSCREEN_NO_PBUFFER);
    if (!eglBindAPI(EGL_OPENGL_API)) return fail(OFFSCREEN_NO_DESKTOP_GL);
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) return fail(OFFSCREEN_NO_CONTEXT);
    if (!eglMakeCurrent(display, surface, surface, context)) return fail(OFFSCREEN_NOT_CURRENT);
    // The pbuffer may be smaller than asked for.
    EGLint gotWidth = 0, gotHeight = 0;
    eglQuerySurface(display, surface, EGL_WIDTH, &gotWidth);
    eglQuerySurface(display, surface, EGL_HEIGHT, &gotHeight);
    if (gotWidth < width || gotHeight < height) return fail(OFFSCREEN_SMALL_PBUFFER);
    surfaceWidth = width > 0 ? width : 1;
    surfaceHeight = height > 0 ? height : 1;
    return 1;
}

int resizeOffscreenSurface(int width, int height) {
    const EGLint attributes[] = {EGL_WIDTH, width > 0 ? width : 1, EGL_HEIGHT,
                                 height > 0 ? height : 1, EGL_NONE};
    EGLSurface resized = eglCreatePbufferSurface(display, chosenConfig, attributes);
    if (resized == EGL_NO_SURFACE) return fail(OFFSCREEN_NO_PBUFFER);
    if (!eglMakeCurrent(display, resized, resized, context)) {
        eglDestroySurface(display, resized);
        return fail(OFFSCREEN_NOT_CURRENT);
    }
    eglDestroySurface(display, surface);
    surface = resized;
    surfaceWidth = width > 0 ? width : 1;
    surfaceHeight = height > 0 ? height : 1;
    return 1;
}

int fitOffscreenSurface(int width, int height) {
    if (surface != EGL_NO_SURFACE && surfaceWidth == (width > 0 ? width : 1) &&
        surfaceHeight == (height > 0 ? height : 1))
        return 1;
    return resizeOffscreenSurface(width, height);
}

int queryOffscreenLimit(int* maxWidth, int* maxHeight) {
    if (!createOffscreenContext(1, 1)) return 0;
    // Mesa gives pbuffers beyond its advertised EGL_MAX_PBUFFER_WIDTH, but
    // clamps every viewport to GL_MAX_VIEWPORT_DIMS, and the drawing area
    // is one viewport.
    GLint viewport[2] = {0, 0}, textureSize = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    *maxWidth = viewport[0] < textureSize ? viewport[0] : textureSize;
    *maxHeight = viewport[1] < textureSize ? viewport[1] : textureSize;
    // The display stays initialised for the context that follows: ending it
    // would unload the driver only to load it again, and glibc keeps what it
    // allocates for the unloading until exit.
    releaseContext();
    return 1;
}

void releaseOffscreenContext() {
    if (display != EGL_NO_DISPLAY) releaseContext();
}

void destroyOffscreenContext() {
    if (display == EGL_NO_DISPLAY) return;
    releaseContext();
    eglTerminate(display);
    display = EGL_NO_DISPLAY;
}

void detachOffscreenContext() {
    if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

int attachOffscreenContext() {
    if (context == EGL_NO_CONTEXT) return fail(OFFSCREEN_NOTHING_TO_ATTACH);
    if (!eglMakeCurrent(display, surface, surface, context)) return fail(OFFSCREEN_NOT_CURRENT);
    return 1;
}

std::vector<unsigned char> readPixelsTopDown(int width, int height, int channels) {
    const size_t row = (size_t)width * channels;
    std::vector<unsigned char> pixels(row * height), swap(row);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, channels == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                 pixels.data());
    // Flipped in place: one copy of a 16384-pixel-square picture is enough.
    for (int y = 0; y < height / 2; y++) {
        unsigned char* top = &pixels[row * y];
        unsigned char* bottom = &pixels[row * (height - 1 - y)];
        std::memcpy(swap.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, swap.data(), row);
    }
    return pixels;
}
