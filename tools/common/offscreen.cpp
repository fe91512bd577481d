// offscreen.cpp - see offscreen.h.
#include "tools/common/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <cstdio>
#include <cstring>

namespace {
// Holds one EGL display, pbuffer and context in variables that the functions below share.
// createOffscreenContext fills them and makes the context current, and readPixelsTopDown then
// reads from whatever context is current. releaseOffscreenContext drops the context and pbuffer
// but leaves the display, while destroyOffscreenContext goes on to end the display too. Release or
// destroy before creating again, because creation overwrites the stored handles.
EGLDisplay display = EGL_NO_DISPLAY;
EGLSurface surface = EGL_NO_SURFACE;
EGLContext context = EGL_NO_CONTEXT;

// Returns 0 so that a caller can report and leave in one statement. eglGetError tells of the
// latest EGL call only, so no other EGL call may come between the failure and this one.
int fail(const char* what) {
    std::fprintf(stderr, "offscreen OpenGL: %s (EGL error 0x%x)\n", what, eglGetError());
    return 0;
}
}  // namespace

int createOffscreenContext(int width, int height) {
    // A display kept by releaseOffscreenContext is used again: initialising
    // one loads the driver anew.
    if (display == EGL_NO_DISPLAY) {
        // An extension function has to be looked up at run time, and the lookup gives null where
        // it is not offered.
        auto getPlatformDisplay =
            (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
        if (!getPlatformDisplay) return fail("eglGetPlatformDisplayEXT is missing");
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) return fail("no surfaceless display");
        if (!eglInitialize(display, nullptr, nullptr)) {
            // A display left set here would make the next call skip this whole block and use it
            // uninitialised.
            display = EGL_NO_DISPLAY;
            return fail("eglInitialize failed");
        }
    }

    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                       EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    // The sizes above are minimums and EGL sorts deeper colour first, so the
    // first match can be 10 bits per channel, which rounds colours such as
    // 0.99 differently from the window's 8 bits: take an 8-bit one.
    EGLConfig configs[64], config = nullptr;
    EGLint count = 0;
    // A failed query counts as zero matches, so it ends in the same message as finding no 8-bit
    // configuration.
    if (!eglChooseConfig(display, configAttributes, configs, 64, &count)) count = 0;
    for (EGLint i = 0; i < count && !config; i++) {
        EGLint r = 0, g = 0, b = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &r);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &g);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &b);
        if (r == 8 && g == 8 && b == 8) config = configs[i];
    }
    if (!config) return fail("no RGB 8 bits, depth 24, stencil 8 pbuffer configuration");
    // A width or height of zero or less becomes 1, so the pbuffer always has at least one pixel.
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width > 0 ? width : 1, EGL_HEIGHT,
                                        height > 0 ? height : 1, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) return fail("cannot create the pbuffer");
    // Must come before eglCreateContext, which makes a context for the bound API, and EGL starts
    // out bound to OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("desktop OpenGL is not available");
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) return fail("cannot create the context");
    if (!eglMakeCurrent(display, surface, surface, context)) return fail("eglMakeCurrent failed");
    return 1;
}

void releaseOffscreenContext() {
    if (display == EGL_NO_DISPLAY) return;
    // EGL puts off destroying a context or surface while it is current, so both are detached
    // first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    // With the handles cleared, a second release finds nothing left to destroy.
    surface = EGL_NO_SURFACE;
    context = EGL_NO_CONTEXT;
}

void destroyOffscreenContext() {
    if (display == EGL_NO_DISPLAY) return;
    // Needs the display still initialised, so it runs before eglTerminate.
    releaseOffscreenContext();
    eglTerminate(display);
    display = EGL_NO_DISPLAY;
}

std::vector<unsigned char> readPixelsTopDown(int width, int height) {
    const size_t row = (size_t)width * 3;
    std::vector<unsigned char> bottomUp(row * height), topDown(row * height);
    // The default alignment of 4 would pad rows: at width 5 a row is 15 bytes but would take 16,
    // running past the tightly sized buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    // OpenGL delivers the bottom row first. With height 3, output row 0 comes from row 2, row 1
    // from row 1 and row 2 from row 0.
    for (int y = 0; y < height; y++)
        std::memcpy(&topDown[row * y], &bottomUp[row * (height - 1 - y)], row);
    return topDown;
}
