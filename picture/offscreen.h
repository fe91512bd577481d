// offscreen.h - a headless OpenGL context: an EGL pbuffer on Mesa's
// surfaceless platform, RGB (or RGBA) 8 bits, depth 24, stencil 8. No X
// server needed.
#pragma once

#include <vector>

// Creates the context and makes it current. Returns 0 and prints why on
// standard error when EGL cannot give one. One context at a time. With
// `alpha` the colour buffer has an 8-bit alpha channel (the tools'
// transparent and traced pictures read it); without, it is the window's RGB.
int createOffscreenContext(int width, int height, int alpha = 0);

// Gives the context a new pbuffer of that size, as a window's drawable
// follows the window: llvmpipe rounds vertices against the buffer's height,
// so a picture is the window's own only when the buffer is exactly the
// drawing area. The context keeps all its state; the buffer's contents are
// new. Returns 0 and prints why when EGL refuses.
int resizeOffscreenSurface(int width, int height);
// The same, keeping the buffer it has when that is of the size already
// (a frame clears what it draws on, so only the size matters).
int fitOffscreenSurface(int width, int height);

// The largest drawing area the driver draws, from a throwaway context.
// Returns 0 (and prints why) when there is no offscreen OpenGL.
int queryOffscreenLimit(int* maxWidth, int* maxHeight);
void destroyOffscreenContext();
// Ends the context and its surface but keeps the display, so that the next
// createOffscreenContext starts a fresh context without reloading the driver.
void releaseOffscreenContext();

// For a context used from several threads, one at a time: detach makes it
// current in no thread, attach makes it current in the calling one (0 and
// the reason printed when EGL refuses).
void detachOffscreenContext();
int attachOffscreenContext();

// The lower-left width x height pixels as RGB (or RGBA with `channels` 4),
// rows top to bottom (as a person sees the window).
std::vector<unsigned char> readPixelsTopDown(int width, int height, int channels = 3);
