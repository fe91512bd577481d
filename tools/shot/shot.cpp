// shot.cpp - finlines-shot, the viewer without a window: start-up, a
// sequence of events through the viewer's own handlers, and the last frame
// written as a PNG (through drawFinalFrame, picture/startup_picture.h). Its
// command line is read in shot_command_line.cpp.
#include <GL/gl.h>
#include <signal.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/event_log.h"
#include "app/model_folders.h"
#include "app/viewer.h"
#include "core/viewer_state.h"
#include "picture/figure_image.h"
#include "picture/offscreen.h"
#include "picture/picture_options.h"
#include "picture/png_image.h"
#include "picture/safe_output.h"
#include "picture/startup_picture.h"
#include "picture/state_names.h"
#include "picture/svg_trace.h"
#include "tools/shot/shot_command_line.h"
#include "tools/shot/shot_messages.h"

namespace {

// The two output files, open from before the drawing to the end.
struct Outputs {
    SafeOutput png, svg;
};

// The drawing area the viewer starts with, before any --size.
const int DEFAULT_WIDTH = ViewerState{}.windowWidth;
const int DEFAULT_HEIGHT = ViewerState{}.windowHeight;

[[noreturn]] void outputError(const std::string& error) {
    std::fprintf(stderr, SHOT_CANNOT_WRITE, error.c_str());
    std::exit(1);
}

constexpr unsigned char KEY_ESCAPE = 27;

void offscreenSwap() {}

// What set a drawing area, for the messages: the option or the recording.
std::string sizeSource(const Event& e) {
    char text[PATH_MAX + 64];
    if (e.kind != EVENT_SIZE)
        std::snprintf(text, sizeof text, SHOT_SIZE_BY_DEFAULT, e.a, e.b);
    else if (e.recording.empty())
        std::snprintf(text, sizeof text, SHOT_SIZE_BY_OPTION, e.a, e.b);
    else
        std::snprintf(text, sizeof text, SHOT_SIZE_BY_RECORDING, e.recording.c_str(), e.a, e.b);
    return text;
}

// The drawing area stays within what the driver draws (one viewport), and
// the final one has pixels: an empty area would be written as 1x1, a
// picture of a size nobody asked for. An empty area before the final frame
// is an event like any other (a window shrunk to nothing).
void checkSizes(const std::vector<Event>& events, int supersample) {
    int limitWidth, limitHeight;
    if (!queryOffscreenLimit(&limitWidth, &limitHeight)) std::exit(1);
    Event last;  // the window's size until an event changes it
    last.kind = EVENT_FRAME;
    last.a = DEFAULT_WIDTH;
    last.b = DEFAULT_HEIGHT;
    for (const Event& e : events) {
        if (e.kind != EVENT_SIZE) continue;
        if (e.a > limitWidth || e.b > limitHeight) {
            std::fprintf(stderr, SHOT_SIZE_TOO_LARGE, sizeSource(e).c_str(), limitWidth, limitHeight);
            std::exit(2);
        }
        last = e;
    }
    if (last.a == 0 || last.b == 0) {
        std::fprintf(stderr, SHOT_SIZE_EMPTY, sizeSource(last).c_str());
        std::exit(2);
    }
    const long width = (long)last.a * supersample, height = (long)last.b * supersample;
    if (width > limitWidth || height > limitHeight) {
        std::fprintf(stderr, SHOT_SUPERSAMPLED_TOO_LARGE, sizeSource(last).c_str(), supersample, width, height,
                     limitWidth, limitHeight);
        std::exit(2);
    }
}

// Outputs before the drawing: an unwritable one fails at once, and a
// finished one appears whole or not at all.
void beginOutputs(const Shot& shot, Outputs* out) {
    std::string error;
    if (!beginOutput(shot.output, &out->png, &error)) outputError(error);
    if (!shot.figure.svg.empty() && !beginOutput(shot.figure.svg, &out->svg, &error)) outputError(error);
}

// The drawing area from the first frame: the last --size before anything
// is drawn, dragged (the drag's scale is the area's) or replayed, else the
// viewer's first window. Nothing before it sees the size, so the picture is
// the same as if the window had opened at it, except that the start-up's
// projection, which the modes without one of their own keep, then has the
// picture's aspect ratio. A size after those, an empty one, and a
// recording's own reshapes stay events of the window.
void startSize(const std::vector<Event>& events, int* width, int* height) {
    int w = DEFAULT_WIDTH, h = DEFAULT_HEIGHT;
    for (const Event& e : events) {
        const bool seen = e.kind == EVENT_FRAME || e.kind == EVENT_LOGGED || e.kind == EVENT_REPLAY ||
                          e.kind == EVENT_DRAG || (e.kind == EVENT_SIZE && !e.recording.empty());
        if (seen) break;
        if (e.kind != EVENT_SIZE) continue;
        w = e.a;
        h = e.b;
    }
    const bool empty = w == 0 || h == 0;
    *width = empty ? DEFAULT_WIDTH : w;
    *height = empty ? DEFAULT_HEIGHT : h;
}

// The viewer's start-up, then the events through its handlers. Returns
// false when the offscreen surface cannot take a size.
bool runEvents(const std::vector<Event>& events, bool tagged, bool verbose) {
    int width, height;
    startSize(events, &width, &height);
    // The kind tags need an alpha channel; the plain picture keeps the
    // window's RGB buffer. Like the window's, the buffer is always the size
    // of the drawing area.
    if (!createOffscreenContext(width, height, tagged)) return false;
    host.swapBuffers = offscreenSwap;

    // Quiet unless asked: the driver's report and the mouse lines are the
    // window's start-up, news to nobody in a script. Too few stencil bits
    // are still said, since the pictures are wrong then.
    if (verbose) {
        reportDriver();
    } else {
        GLint stencilBits = 0;
        glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
        reportStencilBits(stencilBits);
    }
    // The start-up's projection is built for the drawing area it finds.
    reshape(width, height);
    initialiseScene(verbose);
    // The window system's first reshape, before any event.
    reshape(width, height);

    bool escaped = false;  // the viewer would have ended: no more events
    for (const Event& e : events) {
        if (escaped) break;
        switch (e.kind) {
            case EVENT_SIZE:
                if (!resizeOffscreenSurface(e.a, e.b)) return false;
                reshape(e.a, e.b);
                break;
            case EVENT_MENU: menu(e.a); break;
            case EVENT_KEYS:
                for (unsigned char key : e.text) {
                    escaped = key == KEY_ESCAPE;
                    if (escaped) break;
                    keyboard(key, 0, 0);
                }
                break;
            case EVENT_DRAG:
                mouse(e.button, 0, e.a, e.b);
                motion(e.c, e.d);
                mouse(e.button, 1, e.c, e.d);
                break;
            case EVENT_SET: {
                char error[512];
                setStateByName(e.text.c_str(), e.value.c_str(), &viewer, error, sizeof error);
                break;
            }
            case EVENT_FRAME: display(); break;
            case EVENT_LOGGED:
                for (const LoggedEvent& logged : e.logged) replayEvent(logged);
                break;
            case EVENT_REPLAY: break;  // expanded before the events run
        }
    }
    return true;
}

void writeSvgOutput(const Figure& figure, const RgbImage& drawn, Outputs* out) {
    std::string why;
    if (!writeSvg(out->svg.file, drawn, pictureSvgOptions(figure), &why)) {
        abandonOutput(&out->svg);
        abandonOutput(&out->png);
        outputError(figure.svg + ": " + why);
    }
}

void writePngOutput(const Shot& shot, const RgbImage& drawn, Outputs* out) {
    const int n = shot.figure.supersample;
    // The plain picture goes out as read, without a copy (it may be 16384
    // pixels square).
    RgbImage reduced;
    const RgbImage* image = &drawn;
    if (n > 1 || drawn.channels != 3) {
        reduced = reduceBox(drawn, n, shot.figure.transparent);
        image = &reduced;
    }
    std::string why;
    if (!writePngStream(out->png.file, *image, &why)) {
        abandonOutput(&out->svg);
        abandonOutput(&out->png);
        outputError(shot.output + ": " + why);
    }
}

// Both on disk before either replaces its target.
void finishOutputs(bool withSvg, Outputs* out) {
    std::string error;
    if (withSvg && !completeOutput(&out->svg, &error)) {
        abandonOutput(&out->png);
        outputError(error);
    }
    if (!completeOutput(&out->png, &error)) {
        abandonOutput(&out->svg);
        outputError(error);
    }
    if ((withSvg && !commitOutput(&out->svg, &error)) || !commitOutput(&out->png, &error)) {
        abandonOutput(&out->png);
        outputError(error);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The console may be a pipe closed early (| head -1): the picture is
    // still made, and the writes to it just fail.
    signal(SIGPIPE, SIG_IGN);
    Shot shot;
    const int status = parseCommandLine(argc, argv, &shot);
    if (status >= 0) return status;
    viewer.fastSender = 1;  // the window's pixels in fewer driver calls
    applyPictureOptions(shot.figure);
    applyPictureCamera(shot.figure);
    MeshRefusal refusal;  // opened before the driver's threads exist
    if (!shot.model.empty() && !openModelArgument(shot.model.c_str(), &refusal))
        return reportMeshRefusal(shot.model.c_str(), refusal);
    checkSizes(shot.events, shot.figure.supersample);

    Outputs out;
    beginOutputs(shot, &out);
    const bool withSvg = !shot.figure.svg.empty();
    const bool tagged = pictureTagged(shot.figure);
    if (!runEvents(shot.events, tagged, shot.verbose)) return 1;
    RgbImage drawn;
    double frameSeconds;
    if (!drawFinalFrame(shot.figure.supersample, tagged, &drawn, &frameSeconds)) return 1;
    if (withSvg) writeSvgOutput(shot.figure, drawn, &out);
    writePngOutput(shot, drawn, &out);
    finishOutputs(withSvg, &out);
    destroyOffscreenContext();
    return 0;
}
