// shot_command_line.cpp - see shot_command_line.h.
//
// Sections: the values, the recordings and the files named, the options
// table, the help, reading the command line.
#include "tools/shot/shot_command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/mode_table.h"
#include "app/model_folders.h"
#include "app/viewer.h"
#include "core/version.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "picture/safe_output.h"
#include "picture/state_names.h"
#include "tools/shot/shot_messages.h"

namespace {

// The options the code names: events whose values the picture-option table
// reads, and the one whose value is checked here.
constexpr const char* SHOT_OPTION_SIZE = "--size";
constexpr const char* SHOT_OPTION_SET = "--set";
constexpr const char* SHOT_OPTION_MENU = "--menu";

// --- the values -------------------------------------------------------------------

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


// --- the recordings and the files named ----------------------------------------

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
    char text[8 * PATH_MAX + 64];  // two names, each up to four bytes a byte once printable
    std::snprintf(text, sizeof text, SHOT_SHOWN_MESH, printableName(shown.given).c_str(),
                  printableName(shown.path).c_str());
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
            std::fprintf(stderr, SHOT_REPLAY_MESH_GONE, deciding->recording.c_str(), printableName(deciding->shown.path).c_str(),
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
                usageError(SHOT_SAME_FILE, outputs[i].option, other.option, outputs[i].path.c_str());
            }
    }
}


// --- the options table ------------------------------------------------------------
// (For the help: an option's line has its name and value form from column
// 2, its help from column 25, the next line when the name is longer,
// wrapped at column 79, the lines under it from column 27.)
constexpr size_t HELP_NAME_COLUMN = 2, HELP_TEXT_COLUMN = 25, HELP_MORE_COLUMN = 27, HELP_WIDTH = 79;

// One row an option: its name, the form of its value, its help and what
// takes it. The figure options are the picture-option table's rows; --size
// and --set are also here, as events, with their value read by that table.

struct ShotOption {
    const char* name;   // "--model"
    const char* alias;  // another name for it ("-h"), or nullptr
    // The value's form in the help ("MESH"); nullptr for a flag, and for a
    // row of the picture-option table, whose own form it takes.
    const char* value;
    const char* help;   // what it does, wrapped for --help
    // Takes the option with its value (nullptr for a flag). Returns -1 to
    // go on, else the status the program ends with.
    int (*take)(const char* value, Shot* shot);
    const char* (*more)();  // lines under the help, or nullptr
    bool afterFigures;      // listed after the figure options
};

int takeHelp(const char*, Shot*) {
    std::fputs(shotHelp().c_str(), stdout);
    return 0;
}

int takeVersion(const char*, Shot*) {
    printVersion(SHOT_PROGRAM);
    return 0;
}

int takeData(const char* value, Shot* shot) {
    shot->dataDir = value;
    return -1;
}

int takeOutput(const char* value, Shot* shot) {
    shot->output = value;
    return -1;
}

int takeVerbose(const char*, Shot* shot) {
    shot->verbose = true;
    return -1;
}

int takeModel(const char* value, Shot* shot) {
    shot->modelGiven = value;
    shot->model = absolutePath(shot->modelGiven);
    return -1;
}

// A figure option's value into the figure, through its row of the
// picture-option table.
void takeFigure(const PictureOption& option, const char* value, Shot* shot) {
    std::string error;
    if (!option.parse(value, &shot->figure, &error)) usageError("%s", error.c_str());
}

int addEvent(Event e, Shot* shot) {
    shot->events.push_back(std::move(e));
    return -1;
}

int takeSize(const char* value, Shot* shot) {
    takeFigure(*findPictureOption(SHOT_OPTION_SIZE), value, shot);
    Event e;
    e.kind = EVENT_SIZE;
    e.a = shot->figure.width;
    e.b = shot->figure.height;
    return addEvent(e, shot);
}

int takeSet(const char* value, Shot* shot) {
    takeFigure(*findPictureOption(SHOT_OPTION_SET), value, shot);
    Event e;
    e.kind = EVENT_SET;
    e.text = shot->figure.settings.back().name;
    e.value = shot->figure.settings.back().value;
    return addEvent(e, shot);
}

int takeMenu(const char* value, Shot* shot) {
    Event e;
    e.kind = EVENT_MENU;
    e.a = parseInt(value, SHOT_OPTION_MENU);
    return addEvent(e, shot);
}

int takeKeys(const char* value, Shot* shot) {
    Event e;
    e.kind = EVENT_KEYS;
    e.text = value;
    return addEvent(e, shot);
}

int takeDrag(const char* value, Shot* shot) {
    Event e;
    e.kind = EVENT_DRAG;
    parseDrag(value, &e);
    return addEvent(e, shot);
}

int takeFrame(const char*, Shot* shot) {
    Event e;
    e.kind = EVENT_FRAME;
    return addEvent(e, shot);
}

int takeReplay(const char* value, Shot* shot) {
    Event e;
    e.kind = EVENT_REPLAY;
    e.text = value;
    shot->recordings.push_back(absolutePath(e.text));
    return addEvent(e, shot);
}

// The display modes under --menu, one a line from the mode table (the
// first line's indent and the last line end are shotRowHelp's).
const char* modeHelp() {
    static const std::string lines = [] {
        std::string text = displayModeLines(HELP_MORE_COLUMN);
        text.pop_back();
        return text.substr(HELP_MORE_COLUMN);
    }();
    return lines.c_str();
}

const ShotOption SHOT_OPTIONS[] = {
    {"--data", nullptr, "DIR",
     "folder with face.dat, venus.dat, lrover.dat, sparks.dat (default: the current folder)", takeData, nullptr,
     false},
    {"--model", nullptr, "MESH",
     "open MESH as finlines MESH does: any mesh file, upright, in place of sparks.dat and shown first; --up "
     "AXIS, --front AXIS, --keep-winding and --allow-outside-references as for finlines; a MESH without "
     "--model is the same",
     takeModel, nullptr, false},
    {SHOT_OPTION_SIZE, nullptr, nullptr, "resize the drawing area (default 640x480)", takeSize, nullptr, false},
    {SHOT_OPTION_MENU, nullptr, "V", "choose menu value V: a display mode (below), 13 object, 14 charcoal, 15-18 models",
     takeMenu, modeHelp, false},
    {"--keys", nullptr, "STRING",
     "type each character of STRING; Escape ends the events there, as it ends the viewer (the picture is "
     "written)",
     takeKeys, nullptr, false},
    {"--drag", nullptr, "B:X0,Y0:X1,Y1", "B is left or middle: press at X0,Y0, one motion to X1,Y1, release there",
     takeDrag, nullptr, false},
    {SHOT_OPTION_SET, nullptr, nullptr, "set a viewer variable, one of:", takeSet, stateHelp, false},
    {"--frame", nullptr, nullptr, "draw a frame at this point", takeFrame, nullptr, false},
    {"--replay", nullptr, "FILE",
     "the events recorded by finlines --record FILE, up to its last frame, which is the final frame here (an "
     "Escape in it ends the events there); frames that would only be drawn over are skipped; a recording of "
     "finlines MESH opens MESH with its recorded axes (refused when it is gone) unless --model is given",
     takeReplay, nullptr, false},
    {"-o", nullptr, "FILE.png", "where to write the final frame (required)", takeOutput, nullptr, false},
    {"--verbose", nullptr, nullptr,
     "print the graphics driver's report and the viewer's mouse lines, as the viewer does at start-up",
     takeVerbose, nullptr, true},
    {"--help", "-h", nullptr, "this text, on standard output", takeHelp, nullptr, true},
    {"--version", nullptr, nullptr, "the version, on standard output", takeVersion, nullptr, true},
};

const ShotOption* findShotOption(const char* name) {
    for (const ShotOption& o : SHOT_OPTIONS)
        if (std::strcmp(o.name, name) == 0 || (o.alias && std::strcmp(o.alias, name) == 0)) return &o;
    return nullptr;
}

// The form of a row's value, nullptr for a flag.
const char* valueForm(const ShotOption& row) {
    const PictureOption* picture = findPictureOption(row.name);
    if (!picture) return row.value;
    return picture->form == OPTION_FLAG ? nullptr : picture->value;
}

// --- the help -----------------------------------------------------------------------

// `text` from column `at` on (the line has that much already), wrapped at
// HELP_WIDTH between words, each further line from column `indent`.
std::string wrapped(const std::string& text, size_t at, size_t indent) {
    std::string out;
    size_t column = at;
    bool lineEmpty = true;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const size_t length = end - start;
        if (!lineEmpty && column + 1 + length > HELP_WIDTH) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            column++;
        }
        out.append(text, start, length);
        column += length;
        lineEmpty = false;
        start = end + 1;
    }
    return out;
}

std::string optionLine(const char* name, const char* value, const std::string& help) {
    std::string line = std::string(HELP_NAME_COLUMN, ' ') + name + (value ? std::string(" ") + value : "");
    if (line.size() + 1 > HELP_TEXT_COLUMN) line += "\n" + std::string(HELP_TEXT_COLUMN, ' ');
    else line += std::string(HELP_TEXT_COLUMN - line.size(), ' ');
    return line + wrapped(help, HELP_TEXT_COLUMN, HELP_TEXT_COLUMN) + "\n";
}

std::string shotRowHelp(const ShotOption& row) {
    std::string text = optionLine(row.name, valueForm(row), row.help);
    if (row.more) text += std::string(HELP_MORE_COLUMN, ' ') + row.more() + "\n";
    return text;
}

// The picture-option table's rows that are no events here, as figures.
std::string figureHelp() {
    std::string text;
    for (int k = 0; k < PICTURE_OPTION_COUNT; k++) {
        const PictureOption& option = PICTURE_OPTIONS[k];
        if (findShotOption(option.name)) continue;
        char fallback[256];
        std::snprintf(fallback, sizeof fallback, SHOT_HELP_DEFAULT, option.fallback);
        text += optionLine(option.name, option.form == OPTION_FLAG ? nullptr : option.value,
                           std::string(option.help) + fallback);
        if (option.names)
            text += std::string(HELP_MORE_COLUMN, ' ') + wrapped(option.names(), HELP_MORE_COLUMN, HELP_MORE_COLUMN) +
                    "\n";
    }
    return text;
}

}  // namespace

std::string shotHelp() {
    std::string text = SHOT_HELP_HEAD;
    for (const ShotOption& row : SHOT_OPTIONS)
        if (!row.afterFigures) text += shotRowHelp(row);
    text += SHOT_HELP_FIGURES + figureHelp();
    for (const ShotOption& row : SHOT_OPTIONS)
        if (row.afterFigures) text += shotRowHelp(row);
    return text + SHOT_HELP_TAIL;
}

// --- reading the command line -----------------------------------------------------

namespace {

// An unknown long option first of all, before --help or any other option
// does anything (docs/conventions.md, "Command lines"): the values of the
// known ones are stepped over, so that "--keys --x" types "--x". The mesh
// options are taken here and again in their place; taking one twice sets
// the same.
void refuseUnknownOptions(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        std::string fault;
        if (const ShotOption* row = findShotOption(argv[i])) {
            i += valueForm(*row) ? 1 : 0;
        } else if (modelOption(argc, argv, &i, &fault)) {
        } else if (const PictureOption* option = findPictureOption(argv[i])) {
            i += option->form != OPTION_FLAG ? 1 : 0;
        } else if (std::strncmp(argv[i], "--", 2) == 0) {
            usageError(SHOT_UNKNOWN_OPTION, argv[i]);
        }
    }
}

}  // namespace

int parseCommandLine(int argc, char** argv, Shot* shot) {
    Figure& figure = shot->figure;
    refuseUnknownOptions(argc, argv);
    const char* mesh = nullptr;  // MESH without --model
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        std::string fault;
        if (const ShotOption* row = findShotOption(arg)) {
            const char* value = nullptr;
            if (valueForm(*row)) {
                if (i + 1 >= argc) usageError(SHOT_NEEDS_VALUE, row->name);
                value = argv[++i];
            }
            const int status = row->take(value, shot);
            if (status >= 0) return status;
        } else if (modelOption(argc, argv, &i, &fault)) {
            if (!fault.empty()) usageError("%s", fault.c_str());
            shot->meshOptions = true;
        } else if (const PictureOption* option = findPictureOption(arg)) {
            const char* value = nullptr;
            if (option->form != OPTION_FLAG) {
                if (i + 1 >= argc) usageError(SHOT_NEEDS_VALUE, option->name);
                value = argv[++i];
            }
            takeFigure(*option, value, shot);
        } else if (arg[0] == '-') {
            usageError(SHOT_UNKNOWN_OPTION, arg);
        } else if (mesh) {
            usageError(SHOT_TWO_MESHES, mesh, arg);
        } else {
            mesh = arg;
        }
    }
    if (mesh && !shot->modelGiven.empty()) usageError(SHOT_TWO_MESHES, shot->modelGiven.c_str(), mesh);
    if (mesh) takeModel(mesh, shot);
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
