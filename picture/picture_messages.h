// picture_messages.h - the reasons the picture layer gives: the offscreen
// context's (printed on standard error as it fails) and those a program
// drawing pictures in memory hands on to its user.
#pragma once

// --- the offscreen context: "offscreen OpenGL: WHAT (EGL error 0x3001)" ---
constexpr const char* OFFSCREEN_FAILED = "offscreen OpenGL: %s (EGL error 0x%x)\n";
constexpr const char* OFFSCREEN_NO_PLATFORM_DISPLAY = "eglGetPlatformDisplayEXT is missing";
constexpr const char* OFFSCREEN_NO_DISPLAY = "no surfaceless display";
constexpr const char* OFFSCREEN_NO_INITIALISE = "eglInitialize failed";
constexpr const char* OFFSCREEN_NO_RGBA_CONFIG = "no RGBA 8 bits, depth 24, stencil 8 pbuffer configuration";
constexpr const char* OFFSCREEN_NO_RGB_CONFIG = "no RGB 8 bits, depth 24, stencil 8 pbuffer configuration";
constexpr const char* OFFSCREEN_NO_PBUFFER = "cannot create the pbuffer";
constexpr const char* OFFSCREEN_NO_DESKTOP_GL = "desktop OpenGL is not available";
constexpr const char* OFFSCREEN_NO_CONTEXT = "cannot create the context";
constexpr const char* OFFSCREEN_NOT_CURRENT = "eglMakeCurrent failed";
constexpr const char* OFFSCREEN_SMALL_PBUFFER = "the pbuffer is smaller than asked for";
constexpr const char* OFFSCREEN_NOTHING_TO_ATTACH = "no context to make current";

// --- a picture drawn in memory (finlines-batch's jobs, the Python module) ---
constexpr const char* PICTURE_NO_CONTEXT = "no offscreen OpenGL context (EGL on Mesa's surfaceless platform)";
constexpr const char* PICTURE_NO_CONTEXT_SHORT = "no offscreen OpenGL context";
constexpr const char* PICTURE_CONTEXT_NOT_CURRENT = "the offscreen OpenGL context cannot be made current";
// The area of a picture's final frame: "no offscreen buffer of 640x480".
constexpr const char* PICTURE_NO_BUFFER = "no offscreen buffer of %ldx%ld";
// A setting a picture of its own mesh cannot take (startupSettingsFault).
constexpr const char* PICTURE_SLOT_SETTING = "currentModel cannot be set: each picture draws its own mesh";
