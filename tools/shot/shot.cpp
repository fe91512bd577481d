// shot.cpp - finlines-shot, the viewer without a window: start-up, a
// sequence of events through the viewer's own handlers, and the last frame
// written as a PNG.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/event_log.h"
#include "app/model_folders.h"
#include "app/viewer.h"
#include "core/projection.h"
#include "core/version.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "picture/figure_image.h"
#include "picture/offscreen.h"
#include "picture/palette_names.h"
#include "picture/picture_options.h"
#include "picture/png_image.h"
#include "picture/safe_output.h"
#include "picture/state_names.h"
#include "picture/svg_trace.h"
#include "tools/shot/shot_messages.h"

namespace {

// EVENT_REPLAY stands for a recording's events until the whole command line
// has been checked; then they take its place.
enum EventKind { EVENT_SIZE, EVENT_MENU, EVENT_KEYS, EVENT_DRAG, EVENT_SET, EVENT_FRAME, EVENT_LOGGED, EVENT_REPLAY };

struct Event {
    EventKind kind;
    int a = 0, b = 0, c = 0, d = 0, button = 0;
    std::string text, value;
    std::vector<LoggedEvent> logged;  // a recording's events between two of its reshapes
    std::string recording;            // the --replay file a size came from; "" for --size
};

// The options that shape the written picture rather than the events (from
// the picture-option table; its --size and --set are also events).
using Figure = PictureOptions;

// What a --replay FILE says its session showed.
struct Account {
    std::string recording;  // FILE as given
    RecordedModels shown;
};

// The whole command line.
struct Shot {
    std::vector<Event> events;
    std::string output, dataDir, model;
    std::string modelGiven;               // --model MESH as given
    std::string modelFrom;                // the --replay FILE whose mesh `model` is; "" for --model
    std::vector<std::string> recordings;  // every --replay FILE, absolute
    std::vector<Account> accounts;        // every --replay FILE, in order
    bool meshOptions = false;             // --up, --front or --keep-winding given
    Figure figure;
};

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

// A bad command line: one line on standard error, status 2.
template <class... Values>
[[noreturn]] void usageError(const char* format, Values... values) {
    std::fprintf(stderr, "%s", SHOT_PREFIX);
    std::fprintf(stderr, format, values...);
    std::fputc('\n', stderr);
    std::exit(2);
}

int parseInt(const char* text, const char* option) {
    char* end;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < INT_MIN || v > INT_MAX) usageError(SHOT_NEEDS_INTEGER, option);
    return (int)v;
}

void parseDrag(const char* text, Event* e) {
    char name[16];
    int used = 0;
    if (std::sscanf(text, "%15[a-z]:%d,%d:%d,%d%n", name, &e->a, &e->b, &e->c, &e->d, &used) != 5 ||
        text[used] != '\0')
        usageError(SHOT_BAD_DRAG, text);
    if (std::strcmp(name, "left") == 0)
        e->button = 0;
    else if (std::strcmp(name, "middle") == 0)
        e->button = 1;
    else
        usageError(SHOT_BAD_BUTTON, name);
}

constexpr unsigned char KEY_ESCAPE = 27;

void offscreenSwap() {}

// The recorded events up to the last frame drawn (or the Escape that ended
// the viewer); that frame is left for the final frame here. What came after
// it was never drawn. A recording cut short gives the events of its
// complete lines, with a warning.
void appendReplay(const char* path, std::vector<Event>* events, RecordedModels* shown) {
    std::vector<LoggedEvent> logged;
    std::string error, warning;
    if (!readEventLog(path, &logged, &error, &warning, MAX_RECORDING_LINES, shown))
        usageError(SHOT_REPLAY_REFUSED, error.c_str());
    if (!warning.empty()) std::fprintf(stderr, SHOT_REPLAY_WARNING, warning.c_str());
    prepareReplay(&logged);
    size_t last = logged.size();
    while (last > 0 && logged[last - 1].kind != LOGGED_DISPLAY) last--;
    if (last == 0) usageError(SHOT_REPLAY_NO_FRAME, path);
    for (size_t i = 0; i + 1 < last; i++) {
        // The events between two reshapes go as one batch: a recording may
        // hold millions.
        if (logged[i].kind != LOGGED_RESHAPE && !events->empty() && events->back().kind == EVENT_LOGGED) {
            events->back().logged.push_back(logged[i]);
            continue;
        }
        Event e;
        e.kind = EVENT_LOGGED;
        e.logged = {logged[i]};
        if (logged[i].kind == LOGGED_RESHAPE) {
            e.kind = EVENT_SIZE;
            e.a = logged[i].a;
            e.b = logged[i].b;
            e.recording = path;
            if (e.a < 0 || e.b < 0) usageError(SHOT_REPLAY_NEGATIVE_SIZE, path);
        }
        events->push_back(std::move(e));
    }
}

// Each --replay in its place among the events, read once the rest of the
// command line is known to be good.
void expandReplays(Shot* shot) {
    std::vector<Event> expanded;
    for (Event& e : shot->events) {
        if (e.kind == EVENT_REPLAY) {
            shot->accounts.push_back({e.text, RecordedModels()});
            appendReplay(e.text.c_str(), &expanded, &shot->accounts.back().shown);
        } else {
            expanded.push_back(std::move(e));
        }
    }
    shot->events.swap(expanded);
}

std::string shownText(const RecordedModels& shown) {
    if (shown.shown != RecordedModels::MESH) return SHOT_SHOWN_BUNDLED;
    char text[3 * PATH_MAX + 64];
    std::snprintf(text, sizeof text, SHOT_SHOWN_MESH, shown.given.c_str(), shown.path.c_str());
    return text;
}

// The models the events are drawn on: --model's mesh; else the mesh of the
// first recording that says what it showed, opened with the axes it was
// opened with there (the turns come as events), also when --model names
// that file without axes of its own; else the bundled ones. The
// recorded path is outside input like any --model name: it is opened by
// the same guarded importer, and nothing else is done with it. A recording
// that showed other models than those is said once, and drawn all the same.
void chooseModels(Shot* shot) {
    const Account* deciding = nullptr;
    for (const Account& a : shot->accounts)
        if (!deciding && a.shown.shown != RecordedModels::UNSAID) deciding = &a;
    if (shot->model.empty() && deciding && deciding->shown.shown == RecordedModels::MESH) {
        struct stat info;
        if (stat(deciding->shown.path.c_str(), &info) != 0) {
            std::fprintf(stderr, SHOT_REPLAY_MESH_GONE, deciding->recording.c_str(), deciding->shown.path.c_str(),
                         std::strerror(errno));
            std::exit(255);
        }
        shot->model = deciding->shown.path;
        shot->modelGiven = deciding->shown.given;
        shot->modelFrom = deciding->recording;
        useMeshOptions(deciding->shown.options);
    } else if (deciding && deciding->shown.shown == RecordedModels::MESH && !meshOptionsGiven() &&
               sameFile(deciding->shown.path, shot->model)) {
        // --model naming the recorded mesh itself: its events belong to the
        // axes it was recorded with, not to the ones chosen afresh.
        useMeshOptions(deciding->shown.options);
    }
    RecordedModels drawn;
    drawn.shown = RecordedModels::BUNDLED;
    if (!shot->model.empty()) {
        drawn.shown = RecordedModels::MESH;
        drawn.given = shot->modelGiven;
        drawn.path = shot->model;
    }
    for (const Account& a : shot->accounts) {
        if (a.shown.shown == RecordedModels::UNSAID) continue;
        const bool same = a.shown.shown == drawn.shown &&
                          (drawn.shown != RecordedModels::MESH || sameFile(a.shown.path, drawn.path));
        if (!same)
            std::fprintf(stderr, SHOT_REPLAY_OTHER_MODELS, a.recording.c_str(), shownText(a.shown).c_str(),
                         shownText(drawn).c_str());
    }
}

// Two of the files named are one: an output over the other output, over
// the mesh, a recording or a model file of the data folder (the working
// folder by now).
void checkDistinctFiles(const Shot& shot) {
    struct Named {
        const char* option;
        std::string path;
    };
    std::vector<Named> inputs;
    if (!shot.model.empty()) inputs.push_back({shot.modelFrom.empty() ? "--model" : SHOT_RECORDED_MESH, shot.model});
    for (const std::string& recording : shot.recordings) inputs.push_back({"--replay", recording});
    for (const ModelSlot& model : MODEL_SLOTS) inputs.push_back({model.file, absolutePath(model.file)});
    std::vector<Named> outputs = {{"-o", shot.output}};
    if (!shot.figure.svg.empty()) outputs.push_back({"--svg", shot.figure.svg});
    for (size_t i = 0; i < outputs.size(); i++) {
        std::vector<Named> others(outputs.begin() + i + 1, outputs.end());
        others.insert(others.end(), inputs.begin(), inputs.end());
        for (const Named& other : others)
            if (sameFile(outputs[i].path, other.path)) {
                const std::string both = std::string(outputs[i].option) + " and " + other.option;
                usageError(SHOT_SAME_FILE, both.c_str(), outputs[i].path.c_str());
            }
    }
}

// Returns -1 when the command line is good, else the exit status (0 after
// --help or --version). A bad one ends the process with status 2.
int parseCommandLine(int argc, char** argv, Shot* shot) {
    Figure& figure = shot->figure;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        auto value = [&](const char* option) -> const char* {
            if (i + 1 >= argc) usageError(SHOT_NEEDS_VALUE, option);
            return argv[++i];
        };
        Event e;
        std::string fault;
        if (arg == "--help" || arg == "-h") {
            std::printf(SHOT_USAGE, stateHelp(), paletteKindNames(), colourNames());
            return 0;
        } else if (arg == "--version") {
            printVersion(SHOT_PROGRAM);
            return 0;
        } else if (arg == "--data") {
            shot->dataDir = value("--data");
            continue;
        } else if (arg == "-o") {
            shot->output = value("-o");
            continue;
        } else if (arg == "--model") {
            shot->modelGiven = value("--model");
            shot->model = absolutePath(shot->modelGiven);
            continue;
        } else if (modelOption(argc, argv, &i, &fault)) {
            if (!fault.empty()) usageError("%s", fault.c_str());
            shot->meshOptions = true;
            continue;
        } else if (const PictureOption* option = findPictureOption(arg.c_str())) {
            std::string error;
            if (!option->parse(option->form == OPTION_FLAG ? nullptr : value(option->name), &figure, &error))
                usageError("%s", error.c_str());
            // These two are events: they act where they stand among the others.
            if (arg == "--size") {
                e.kind = EVENT_SIZE;
                e.a = figure.width;
                e.b = figure.height;
            } else if (arg == "--set") {
                e.kind = EVENT_SET;
                e.text = figure.settings.back().name;
                e.value = figure.settings.back().value;
            } else {
                continue;
            }
        } else if (arg == "--replay") {
            e.kind = EVENT_REPLAY;
            e.text = value("--replay");
            shot->recordings.push_back(absolutePath(e.text));
        } else if (arg == "--menu") {
            e.kind = EVENT_MENU;
            e.a = parseInt(value("--menu"), "--menu");
        } else if (arg == "--keys") {
            e.kind = EVENT_KEYS;
            e.text = value("--keys");
        } else if (arg == "--drag") {
            e.kind = EVENT_DRAG;
            parseDrag(value("--drag"), &e);
        } else if (arg == "--frame") {
            e.kind = EVENT_FRAME;
        } else {
            usageError(arg[0] == '-' ? SHOT_UNKNOWN_OPTION : SHOT_NOT_AN_OPTION, arg.c_str());
        }
        shot->events.push_back(e);
    }
    resetViewerState();  // --set was only checked above
    if (shot->output.empty()) usageError("%s", SHOT_NO_OUTPUT);
    if (shot->meshOptions && shot->model.empty()) usageError("%s", SHOT_MESH_OPTIONS_ALONE);
    const std::string axes = modelOptionsFault();
    if (!axes.empty()) usageError("%s", axes.c_str());
    shot->output = absolutePath(shot->output);
    if (!figure.svg.empty()) figure.svg = absolutePath(figure.svg);
    expandReplays(shot);
    chooseModels(shot);
    if (!shot->dataDir.empty() && chdir(shot->dataDir.c_str()) != 0)
        usageError(SHOT_NO_DATA_FOLDER, shot->dataDir.c_str(), std::strerror(errno));
    checkDistinctFiles(*shot);
    return -1;
}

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

// The viewer's start-up, then the events through its handlers. Returns
// false when the offscreen surface cannot take a size.
bool runEvents(const std::vector<Event>& events, bool tagged) {
    // The kind tags need an alpha channel; the plain picture keeps the
    // window's RGB buffer. Like the window's, the buffer is always the size
    // of the drawing area.
    if (!createOffscreenContext(DEFAULT_WIDTH, DEFAULT_HEIGHT, tagged)) return false;
    host.swapBuffers = offscreenSwap;

    reportDriver();
    initialiseScene();
    // The window system's first reshape, before any event.
    reshape(DEFAULT_WIDTH, DEFAULT_HEIGHT);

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

// The final frame at n times the drawing area: every width of the method
// is in object units and the aspect ratio is the same, so it shows the
// same picture with n times the pixels. Returns false when the offscreen
// surface cannot take that size.
bool drawFinalFrame(int n, bool tagged, RgbImage* drawn) {
    const int width = drawingWidth();
    const int height = drawingHeight();
    if (n > 1) {
        if (!resizeOffscreenSurface(width * n, height * n)) return false;
        reshape(width * n, height * n);
    }
    display();
    drawn->width = width * n;
    drawn->height = height * n;
    drawn->channels = tagged ? 4 : 3;
    drawn->pixels = readPixelsTopDown(drawn->width, drawn->height, drawn->channels);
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
    applyPicturePalette(shot.figure);
    if (!shot.model.empty()) openModelArgument(shot.model.c_str());  // before the driver's threads exist
    checkSizes(shot.events, shot.figure.supersample);

    Outputs out;
    beginOutputs(shot, &out);
    const bool withSvg = !shot.figure.svg.empty();
    const bool tagged = pictureTagged(shot.figure);
    if (!runEvents(shot.events, tagged)) return 1;
    RgbImage drawn;
    if (!drawFinalFrame(shot.figure.supersample, tagged, &drawn)) return 1;
    if (withSvg) writeSvgOutput(shot.figure, drawn, &out);
    writePngOutput(shot, drawn, &out);
    finishOutputs(withSvg, &out);
    destroyOffscreenContext();
    return 0;
}
