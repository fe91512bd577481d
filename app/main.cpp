// main.cpp - finlines, the interactive viewer in a GLUT window.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "app/command_line.h"
#include "app/event_log.h"
#include "app/model_folders.h"
#include "core/messages.h"
#include "app/viewer.h"
#include "app/mode_table.h"
#include "core/viewer_state.h"

static void postRedisplay() { glutPostRedisplay(); }
static void swapWindowBuffers() { glutSwapBuffers(); }

// --- The drawing area's limit ---------------------------------------------
//
// A window larger than the driver's largest viewport or renderbuffer makes
// it allocate buffers it cannot address, and it dies drawing the next
// frame. Such a window is asked back within the limit and not drawn until
// it is there.
static int maxDrawingWidth = 0, maxDrawingHeight = 0;  // 0: not known, no limit
// What reaches the viewer's handlers: with --record, the recording ones.
static void (*displayHandler)() = display;
static void (*reshapeHandler)(int, int) = reshape;
static int oversized = 0;                              // the window is beyond the limit now
static int oversizeReported = 0;

static int renderbuffersKnown() {
    const char* version = (const char*)glGetString(GL_VERSION);
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    return (version && std::atoi(version) >= 3) || (extensions && std::strstr(extensions, "_framebuffer_object"));
}

static void queryDrawingLimits() {
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    maxDrawingWidth = viewport[0];
    maxDrawingHeight = viewport[1];
    // Asked only where it exists: an unknown name would leave an error
    // that the frame's error check reports.
    if (renderbuffersKnown()) {
        GLint renderbuffer = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
        if (renderbuffer > 0 && renderbuffer < maxDrawingWidth) maxDrawingWidth = renderbuffer;
        if (renderbuffer > 0 && renderbuffer < maxDrawingHeight) maxDrawingHeight = renderbuffer;
    }
}

static void windowReshape(int width, int height) {
    const int keptWidth = maxDrawingWidth > 0 && width > maxDrawingWidth ? maxDrawingWidth : width;
    const int keptHeight = maxDrawingHeight > 0 && height > maxDrawingHeight ? maxDrawingHeight : height;
    oversized = keptWidth != width || keptHeight != height;
    if (!oversized) {
        reshapeHandler(width, height);
        return;
    }
    if (!oversizeReported) std::printf(MSG_WINDOW_TOO_LARGE, width, height, keptWidth, keptHeight);
    oversizeReported = 1;
    glutReshapeWindow(keptWidth, keptHeight);
}

static void windowDisplay() {
    if (!oversized) displayHandler();
}

// --- The window's end --------------------------------------------------------
//
// The close button ends the process as Escape does (GLUT's close action).
// A window destroyed by another client sends no close request and GLUT does
// not notice: requests on it fail from then on. The viewer asks for its
// window a few times a second and ends, status 0, once it is gone. Xlib
// holds its lock while an error handler runs, so the handler only keeps an
// error about the window; the check then tells whether the window is gone
// or the error was a real one, which goes to Xlib's own handler as before.
constexpr int WINDOW_CHECK_MS = 200;
static Display* windowConnection = nullptr;
static Window windowId = 0;
static XErrorHandler otherXErrors = nullptr;  // Xlib's own: prints the error, status 1
static XErrorEvent windowError;
static volatile int windowErrorKept = 0;

static int windowErrorHandler(Display* display, XErrorEvent* error) {
    if (error->resourceid == windowId) {
        if (!windowErrorKept) windowError = *error;
        windowErrorKept = 1;
        return 0;
    }
    return otherXErrors ? otherXErrors(display, error) : 0;
}

static void checkWindow(int) {
    XWindowAttributes attributes;
    const int kept = windowErrorKept;  // before this request's own error
    if (!XGetWindowAttributes(windowConnection, windowId, &attributes)) {
        std::fflush(stdout);
        std::exit(0);
    }
    if (kept && otherXErrors) otherXErrors(windowConnection, &windowError);
    windowErrorKept = 0;
    glutTimerFunc(WINDOW_CHECK_MS, checkWindow, 0);
}

static void watchWindow() {
    windowConnection = glXGetCurrentDisplay();
    windowId = (Window)glXGetCurrentDrawable();
    if (!windowConnection || !windowId) return;
    otherXErrors = XSetErrorHandler(windowErrorHandler);
    glutTimerFunc(WINDOW_CHECK_MS, checkWindow, 0);
}

int main(int argc, char** argv) {
    // Console output must appear in order with what GLUT and GL print,
    // also when it goes to a pipe. A console closed early (a pipe whose
    // reader has gone) must not end the viewer: writes to it just fail.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    signal(SIGPIPE, SIG_IGN);
    // The whole command line, then the files it names, before the banner:
    // a mistake costs no keystroke, and no file is touched before all is
    // known to be good.
    ViewerCommandLine line;
    const int status = parseViewerCommandLine(&argc, argv, &line);
    if (status >= 0) return status;
    std::string why;
    if (line.record && !mayRecordTo(line.record, &why)) {
        std::fprintf(stderr, MSG_MESH_USAGE, why.c_str());
        return 2;
    }
    if (line.dataDir) useDataFolder(line.dataDir);
    // Before any graphics driver thread exists.
    MeshRefusal refusal;
    if (line.mesh && !openModelArgument(line.mesh, &refusal)) return reportMeshRefusal(line.mesh, refusal);
    const char* recording = line.record;
    if (line.fast) viewer.fastSender = 1;
    if (recording && !startRecording(recording)) return 1;
    if (recording) {
        displayHandler = recordedDisplay;
        reshapeHandler = recordedReshape;
    }
    printBanner();
    waitForEnter();

    glutInit(&argc, argv);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_EXIT);
    glutInitWindowSize(viewer.windowWidth, viewer.windowHeight);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    glutCreateWindow(MSG_WINDOW_TITLE);
    host.requestRedisplay = postRedisplay;
    host.swapBuffers = swapWindowBuffers;
    glutDisplayFunc(windowDisplay);
    glutKeyboardFunc(recording ? recordedKeyboard : keyboard);
    glutReshapeFunc(windowReshape);
    glutMouseFunc(recording ? recordedMouse : mouse);
    glutMotionFunc(recording ? recordedMotion : motion);
    // Only with a MESH: without one the function keys reach no handler,
    // as they never did.
    if (meshTurnable()) glutSpecialFunc(recording ? recordedSpecial : specialKey);

    reportDriver();
    queryDrawingLimits();
    watchWindow();

    glutCreateMenu(recording ? recordedMenu : menu);
    for (const MenuEntry& entry : menuEntries) glutAddMenuEntry(entry.label, entry.value);
    glutAttachMenu(GLUT_RIGHT_BUTTON);

    initialiseScene();
    glutMainLoop();
    return 0;
}
