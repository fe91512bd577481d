// shot.cpp - finlines-shot, the viewer without a window: start-up, a
// sequence of events through the viewer's own handlers, and the last frame
// written as a PNG.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "app/viewer_state.h"
#include "tools/common/offscreen.h"
#include "tools/common/png_image.h"
#include "tools/common/state_names.h"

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
    "  --keys STRING          type each character of STRING\n"
    "  --drag B:X0,Y0:X1,Y1   B is left or middle: press at X0,Y0, one motion to\n"
    "                         X1,Y1, release there\n"
    "  --set NAME=VALUE       set a viewer variable, one of:\n"
    "                           %s\n"
    "  --frame                draw a frame at this point\n"
    "  -o FILE.png            where to write the final frame (required)\n"
    "  --help                 this text\n"
    "\n"
    "Exit status: 0 written, 2 bad command line or output, 255 a model file\n"
    "(or the --model mesh) missing or refused, 1 no offscreen OpenGL.\n";

enum EventKind { EVENT_SIZE, EVENT_MENU, EVENT_KEYS, EVENT_DRAG, EVENT_SET, EVENT_FRAME };

struct Event {
    EventKind kind;
    int a = 0, b = 0, c = 0, d = 0, button = 0;
    std::string text, value;
};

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

void parseSize(const char* text, Event* e) {
    int w, h, used = 0;
    if (std::sscanf(text, "%dx%d%n", &w, &h, &used) != 2 || text[used] != '\0' || w < 0 || h < 0 ||
        w > 16384 || h > 16384)
        usageError("--size needs WxH with 0 to 16384 pixels each, not '%s'", text);
    e->a = w;
    e->b = h;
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

void offscreenSwap() {}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<Event> events;
    std::string output, dataDir, model;
    int maxWidth = 0, maxHeight = 0;

    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        auto value = [&](const char* option) -> const char* {
            if (i + 1 >= argc) usageError("%s needs a value", option);
            return argv[++i];
        };
        Event e;
        if (arg == "--help" || arg == "-h") {
            std::printf(USAGE, stateHelp());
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
            maxWidth = e.a > maxWidth ? e.a : maxWidth;
            maxHeight = e.b > maxHeight ? e.b : maxHeight;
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
    if (!dataDir.empty() && chdir(dataDir.c_str()) != 0) usageError("cannot enter the data folder '%s'", dataDir.c_str());

    if (!model.empty()) openModelArgument(model.c_str());  // before the driver's threads exist

    if (maxWidth < 640) maxWidth = 640;
    if (maxHeight < 480) maxHeight = 480;
    if (!createOffscreenContext(maxWidth, maxHeight)) return 1;
    host.swapBuffers = offscreenSwap;

    reportDriver();
    initialiseScene();
    // The window system's first reshape, before any event.
    reshape(640, 480);

    for (const Event& e : events) {
        switch (e.kind) {
            case EVENT_SIZE: reshape(e.a, e.b); break;
            case EVENT_MENU: menu(e.a); break;
            case EVENT_KEYS:
                for (unsigned char key : e.text) keyboard(key, 0, 0);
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
        }
    }
    display();

    RgbImage image;
    image.width = viewer.windowWidth > 0 ? viewer.windowWidth : 1;
    image.height = viewer.windowHeight > 0 ? viewer.windowHeight : 1;
    image.pixels = readPixelsTopDown(image.width, image.height);
    std::string error;
    if (!writePng(output, image, &error)) {
        std::fprintf(stderr, "finlines-shot: cannot write %s\n", error.c_str());
        return 2;
    }
    destroyOffscreenContext();
    return 0;
}
