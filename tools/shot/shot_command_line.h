// shot_command_line.h - finlines-shot's command line: the events it asks
// for, the figure options, the files, read through one table of options
// (shot_command_line.cpp) beside the picture-option table, and the --help
// made from both.
#pragma once

#include <string>
#include <vector>

#include "app/event_log.h"
#include "picture/picture_options.h"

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
    bool verbose = false;                 // --verbose: the driver's report and the mouse lines
    Figure figure;
};

// Returns -1 when the command line is good, else the exit status (0 after
// --help or --version). A bad one ends the process with status 2. Each
// --replay is read in its place among the events, the models to draw on
// are chosen and the folder changed to --data's.
int parseCommandLine(int argc, char** argv, Shot* shot);

// What --help prints: the usage, the rows of the options table with the
// figure rows of the picture-option table among them, the notes.
std::string shotHelp();
