// offscreen.h - a headless OpenGL context: an EGL pbuffer on Mesa's
// surfaceless platform, RGB 8 bits, depth 24, stencil 8. No X server needed.
#pragma once

#include <vector>

// Creates the context and makes it current. Returns 0 and prints why on
// standard error when EGL cannot give one. One context at a time.
int createOffscreenContext(int width, int height);
void destroyOffscreenContext();
// Ends the context and its surface but keeps the display, so that the next
// createOffscreenContext starts a fresh context without reloading the driver.
void releaseOffscreenContext();

// The lower-left width x height pixels as RGB, rows top to bottom (as a
// person sees the window).
std::vector<unsigned char> readPixelsTopDown(int width, int height);
