// shot.cpp - finlines-shot, the viewer without a window: start-up, a
// sequence of events through the viewer's own handlers, and the last frame
// written as a PNG.
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/event_log.h"
#include "app/viewer.h"
#include "core/viewer_state.h"
#include "tools/common/figure_image.h"
#include "tools/common/offscreen.h"
#include "tools/common/palette_names.h"
#include "tools/common/png_image.h"
#include "tools/common/safe_output.h"
#include "tools/common/state_names.h"
#include "tools/common/svg_trace.h"

namespace {

const char* USAGE =
    "usage: finlines-shot [options] -o FILE.png\n"
    "Draws what the finlines viewer shows after the given events and writes\n"
    "the last frame as a PNG. Events run in the order given, through the\n"
    "viewer's own handlers; frames carry state over as in the viewer.\n"
    "\n"
    "  --data DIR             folder with face.dat, venus.dat, lrover.dat, sparks.dat\n"
    "                         (default: the current folder)\n"
    "  --model MESH           open MESH as finlines MESH does: any mesh file, upright,\n"
    "                         in place of sparks.dat and shown first; --up AXIS,\n"
    "                         --front AXIS and --keep-winding as for finlines\n"
    "  --size WxH             resize the drawing area (default 640x480)\n"
    "  --menu V               choose menu value V (0-3, 6-12 modes, 13 object,\n"
    "                         14 charcoal, 15-18 models)\n"
    "  --keys STRING          type each character of STRING; Escape ends the events\n"
    "                         there, as it ends the viewer (the picture is written)\n"
    "  --drag B:X0,Y0:X1,Y1   B is left or middle: press at X0,Y0, one motion to\n"
    "                         X1,Y1, release there\n"
    "  --set NAME=VALUE       set a viewer variable, one of:\n"
    "                           %s\n"
    "  --frame                draw a frame at this point\n"
    "  --replay FILE          the events recorded by finlines --record FILE, up to\n"
    "                         its last frame, which is the final frame here\n"
    "  -o FILE.png            where to write the final frame (required)\n"
    "\n"
    "Figures (the final frame only):\n"
    "  --supersample N        draw at N times the size (1 to 8) and reduce with a\n"
    "                         box filter: smooth edges, the same bands (default 1)\n"
    "  --color KIND=COLOUR    draw KIND in COLOUR; KIND one of\n"
    "                         %s;\n"
    "                         COLOUR one of %s\n"
    "  --line-art             object and background white, every line black\n"
    "                         (before any --color)\n"
    "  --transparent          RGBA, the background transparent\n"
    "  --svg FILE.svg         also write the picture as traced outlines, one group\n"
    "                         per kind (the surfaces left out with --line-art or\n"
    "                         --transparent)\n"
    "  --help                 this text\n"
    "\n"
    "--size and --supersample together may ask for up to the largest drawing\n"
    "area the OpenGL driver gives (told in the message when exceeded).\n"
    "\n"
    "Exit status: 0 written, 2 bad command line, 1 an output cannot be written\n"
    "or no offscreen OpenGL, 255 a model file (or the --model mesh) missing or\n"
    "refused.\n";

enum EventKind { EVENT_SIZE, EVENT_MENU, EVENT_KEYS, EVENT_DRAG, EVENT_SET, EVENT_FRAME, EVENT_LOGGED };

struct Event {
    EventKind kind;
    int a = 0, b = 0, c = 0, d = 0, button = 0;
    std::string text, value;
    LoggedEvent logged;
};

// The options that shape the written picture rather than the events.
struct Figure {
    int supersample = 1;
    bool lineArt = false, transparent = false;
    std::vector<std::string> colours;  // KIND=COLOUR, applied in order
    std::string svg;
};

[[noreturn]] void outputError(const std::string& error) {
    std::fprintf(stderr, "finlines-shot: cannot write %s\n", error.c_str());
    std::exit(1);
}

[[noreturn]] void usageError(const char* format, const char* what) {
    std::fprintf(stderr, "finlines-shot: ");
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\n(finlines-shot --help tells the options)\n");
    std::exit(2);
}

int parseInt(const char* text, const char* option) {
    char* end;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < INT_MIN || v > INT_MAX) usageError("%s needs an integer", option);
    return (int)v;
}

// Digits only, no sign or blank, and no more than fit an int: sscanf's %d
// wraps 4294967936 round to 640.
bool parseDimension(const char* text, char stop, int* value, const char** end) {
    long v = 0;
    const char* p = text;
    while (*p >= '0' && *p <= '9' && v <= INT_MAX) v = v * 10 + (*p++ - '0');
    if (p == text || *p != stop || v > INT_MAX) return false;
    *value = (int)v;
    *end = p;
    return true;
}

void parseSize(const char* text, Event* e) {
    const char* p;
    if (!parseDimension(text, 'x', &e->a, &p) || !parseDimension(p + 1, '\0', &e->b, &p))
        usageError("--size needs WxH, two whole numbers of pixels up to 2147483647, not '%s'", text);
}

void parseDrag(const char* text, Event* e) {
    char name[16];
    int used = 0;
    if (std::sscanf(text, "%15[a-z]:%d,%d:%d,%d%n", name, &e->a, &e->b, &e->c, &e->d, &used) != 5 ||
        text[used] != '\0')
        usageError("--drag needs BUTTON:X0,Y0:X1,Y1, not '%s'", text);
    if (std::strcmp(name, "left") == 0)
        e->button = 0;
    else if (std::strcmp(name, "middle") == 0)
        e->button = 1;
    else
        usageError("--drag button must be left or middle, not '%s'", name);
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

constexpr unsigned char KEY_ESCAPE = 27;

void offscreenSwap() {}

// The recorded events up to the last frame drawn; that frame is left for
// the final frame here. What came after it (typically the Escape) was
// never drawn.
void appendReplay(const char* path, std::vector<Event>* events) {
    std::vector<LoggedEvent> logged;
    std::string error;
    if (!readEventLog(path, &logged, &error)) usageError("--replay %s", error.c_str());
    size_t last = logged.size();
    while (last > 0 && logged[last - 1].kind != LOGGED_DISPLAY) last--;
    if (last == 0) usageError("--replay %s: no frame was drawn in that recording", path);
    for (size_t i = 0; i + 1 < last; i++) {
        Event e;
        e.kind = EVENT_LOGGED;
        e.logged = logged[i];
        if (logged[i].kind == LOGGED_RESHAPE) {
            e.kind = EVENT_SIZE;
            e.a = logged[i].a;
            e.b = logged[i].b;
            if (e.a < 0 || e.b < 0) usageError("--replay %s: a negative window size", path);
        }
        events->push_back(e);
    }
}

// The drawing area stays within what the driver draws: one viewport.
void checkSizes(const std::vector<Event>& events, int supersample) {
    int limitWidth, limitHeight;
    if (!queryOffscreenLimit(&limitWidth, &limitHeight)) std::exit(1);
    int finalWidth = 640, finalHeight = 480;
    for (const Event& e : events) {
        if (e.kind != EVENT_SIZE) continue;
        if (e.a > limitWidth || e.b > limitHeight) {
            std::fprintf(stderr,
                         "finlines-shot: --size %dx%d is larger than this OpenGL driver draws, "
                         "%dx%d\n",
                         e.a, e.b, limitWidth, limitHeight);
            std::exit(2);
        }
        finalWidth = e.a;
        finalHeight = e.b;
    }
    if ((long)finalWidth * supersample > limitWidth || (long)finalHeight * supersample > limitHeight) {
        std::fprintf(stderr,
                     "finlines-shot: --size %dx%d with --supersample %d needs %ldx%ld pixels, more "
                     "than this OpenGL driver draws, %dx%d\n",
                     finalWidth, finalHeight, supersample, (long)finalWidth * supersample,
                     (long)finalHeight * supersample, limitWidth, limitHeight);
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The console may be a pipe closed early (| head -1): the picture is
    // still made, and the writes to it just fail.
    signal(SIGPIPE, SIG_IGN);
    std::vector<Event> events;
    std::string output, dataDir, model;
    Figure figure;

    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        auto value = [&](const char* option) -> const char* {
            if (i + 1 >= argc) usageError("%s needs a value", option);
            return argv[++i];
        };
        Event e;
        if (arg == "--help" || arg == "-h") {
            std::printf(USAGE, stateHelp(), paletteKindNames(), colourNames());
            return 0;
        } else if (arg == "--data") {
            dataDir = value("--data");
            continue;
        } else if (arg == "-o") {
            output = value("-o");
            continue;
        } else if (arg == "--model") {
            model = absolute(value("--model"));
            continue;
        } else if (modelOption(argc, argv, &i)) {
            continue;
        } else if (arg == "--size") {
            e.kind = EVENT_SIZE;
            parseSize(value("--size"), &e);
        } else if (arg == "--supersample") {
            const char* n = value("--supersample");
            char* end;
            const long v = std::strtol(n, &end, 10);
            if (end == n || *end != '\0' || v < 1 || v > 8)
                usageError("--supersample needs a whole number from 1 to 8, not '%s'", n);
            figure.supersample = (int)v;
            continue;
        } else if (arg == "--color") {
            figure.colours.push_back(value("--color"));
            char error[512];
            if (!setPaletteColour(figure.colours.back().c_str(), error, sizeof error))
                usageError("%s", error);
            continue;
        } else if (arg == "--line-art") {
            figure.lineArt = true;
            continue;
        } else if (arg == "--transparent") {
            figure.transparent = true;
            continue;
        } else if (arg == "--svg") {
            figure.svg = value("--svg");
            continue;
        } else if (arg == "--replay") {
            appendReplay(value("--replay"), &events);
            continue;
        } else if (arg == "--menu") {
            e.kind = EVENT_MENU;
            e.a = parseInt(value("--menu"), "--menu");
        } else if (arg == "--keys") {
            e.kind = EVENT_KEYS;
            e.text = value("--keys");
        } else if (arg == "--drag") {
            e.kind = EVENT_DRAG;
            parseDrag(value("--drag"), &e);
        } else if (arg == "--set") {
            e.kind = EVENT_SET;
            const std::string assignment = value("--set");
            const size_t eq = assignment.find('=');
            if (eq == std::string::npos) usageError("--set needs NAME=VALUE, not '%s'", assignment.c_str());
            e.text = assignment.substr(0, eq);
            e.value = assignment.substr(eq + 1);
            char error[512];
            if (!setStateByName(e.text.c_str(), e.value.c_str(), error, sizeof error))
                usageError("--set %s", error);
        } else if (arg == "--frame") {
            e.kind = EVENT_FRAME;
        } else {
            usageError("unknown option '%s'", arg.c_str());
        }
        events.push_back(e);
    }
    resetViewerState();  // --set was only checked above
    if (output.empty()) usageError("%s", "-o FILE.png is required");
    output = absolute(output);
    if (!figure.svg.empty()) figure.svg = absolute(figure.svg);
    if (!dataDir.empty() && chdir(dataDir.c_str()) != 0) usageError("cannot enter the data folder '%s'", dataDir.c_str());

    // The palette: line art first, then each --color over it.
    palette = Palette{};
    if (figure.lineArt) applyLineArt();
    for (const std::string& assignment : figure.colours) {
        char error[512];
        setPaletteColour(assignment.c_str(), error, sizeof error);
    }

    if (!model.empty()) openModelArgument(model.c_str());  // before the driver's threads exist

    checkSizes(events, figure.supersample);
    const int n = figure.supersample;

    // Outputs before the drawing: an unwritable one fails at once, and a
    // finished one appears whole or not at all.
    SafeOutput png, svg;
    std::string error;
    if (!beginOutput(output, &png, &error)) outputError(error);
    if (!figure.svg.empty() && !beginOutput(figure.svg, &svg, &error)) outputError(error);

    // The kind tags need an alpha channel; the plain picture keeps the
    // window's RGB buffer. Like the window's, the buffer is always the size
    // of the drawing area.
    const bool tagged = figure.transparent || !figure.svg.empty();
    if (!createOffscreenContext(640, 480, tagged)) return 1;
    host.swapBuffers = offscreenSwap;

    reportDriver();
    initialiseScene();
    // The window system's first reshape, before any event.
    reshape(640, 480);

    bool escaped = false;  // the viewer would have ended: no more events
    for (const Event& e : events) {
        if (escaped) break;
        switch (e.kind) {
            case EVENT_SIZE:
                if (!resizeOffscreenSurface(e.a, e.b)) return 1;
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
                setStateByName(e.text.c_str(), e.value.c_str(), error, sizeof error);
                break;
            }
            case EVENT_FRAME: display(); break;
            case EVENT_LOGGED: replayEvent(e.logged); break;
        }
    }
    // The final frame at n times the drawing area: every width of the
    // method is in object units and the aspect ratio is the same, so it
    // shows the same picture with n times the pixels.
    const int width = viewer.windowWidth > 0 ? viewer.windowWidth : 1;
    const int height = viewer.windowHeight > 0 ? viewer.windowHeight : 1;
    if (n > 1) {
        if (!resizeOffscreenSurface(width * n, height * n)) return 1;
        reshape(width * n, height * n);
    }
    display();

    RgbImage drawn;
    drawn.width = width * n;
    drawn.height = height * n;
    drawn.channels = tagged ? 4 : 3;
    drawn.pixels = readPixelsTopDown(drawn.width, drawn.height, drawn.channels);
    if (!figure.svg.empty()) {
        SvgOptions options;
        options.scale = n;
        options.withSurfaces = !figure.lineArt && !figure.transparent;
        options.withBackground = !figure.transparent;
        std::string why;
        if (!writeSvg(svg.file, drawn, options, &why)) {
            abandonOutput(&svg);
            abandonOutput(&png);
            outputError(figure.svg + ": " + why);
        }
    }
    // The plain picture goes out as read, without a copy (it may be 16384
    // pixels square).
    RgbImage reduced;
    const RgbImage* image = &drawn;
    if (n > 1 || drawn.channels != 3) {
        reduced = reduceBox(drawn, n, figure.transparent);
        image = &reduced;
    }
    std::string why;
    if (!writePngStream(png.file, *image, &why)) {
        abandonOutput(&svg);
        abandonOutput(&png);
        outputError(output + ": " + why);
    }
    // Both on disk before either replaces its target.
    const bool withSvg = !figure.svg.empty();
    if (withSvg && !completeOutput(&svg, &error)) {
        abandonOutput(&png);
        outputError(error);
    }
    if (!completeOutput(&png, &error)) {
        abandonOutput(&svg);
        outputError(error);
    }
    if ((withSvg && !commitOutput(&svg, &error)) || !commitOutput(&png, &error)) {
        abandonOutput(&png);
        outputError(error);
    }
    destroyOffscreenContext();
    return 0;
}
