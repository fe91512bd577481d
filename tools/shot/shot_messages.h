// shot_messages.h - every text finlines-shot prints itself (the viewer's
// own come from core/messages.h).
#pragma once

// The help, around the option rows (tools/shot/command_line.cpp's table,
// then the picture-option table's figure rows).
constexpr const char* SHOT_HELP_HEAD =
    "usage: finlines-shot [options] [MESH] -o FILE.png\n"
    "Draws what the finlines viewer shows after the given events and writes\n"
    "the last frame as a PNG. Events run in the order given, through the\n"
    "viewer's own handlers; frames carry state over as in the viewer.\n"
    "\n";
constexpr const char* SHOT_HELP_FIGURES = "\nFigures (the final frame only):\n";
constexpr const char* SHOT_HELP_TAIL =
    "\n"
    "--size and --supersample together may ask for up to the largest drawing\n"
    "area the OpenGL driver gives (told in the message when exceeded); the\n"
    "final drawing area needs at least one pixel each way. The SVG leaves the\n"
    "surfaces out with --line-art or --transparent.\n"
    "\n"
    "Outputs are written under a temporary name beside the target and renamed\n"
    "when complete: a failure or a signal (SIGINT, SIGTERM, SIGHUP, SIGXFSZ)\n"
    "leaves the previous file as it was. -o and --svg must be two files, and\n"
    "neither may be the --model mesh, a --replay recording or a model file.\n"
    "\n"
    "Exit status: 0 written (or --help, --version), 2 a bad command line (one\n"
    "line \"finlines-shot: ...\" on standard error), 1 an output cannot be\n"
    "written or no offscreen OpenGL, 255 a model file (or the --model mesh, or\n"
    "a recording's mesh) missing or refused.\n"
    "\n"
    "Only what the events print reaches standard output (the models read or\n"
    "refused, the keys' echoes); --verbose adds the driver's report and the\n"
    "viewer's mouse lines.\n";
// A figure row's default, after its help.
constexpr const char* SHOT_HELP_DEFAULT = " (default %s)";

// Errors: one line "finlines-shot: <what>" on standard error.
constexpr const char* SHOT_PROGRAM = "finlines-shot";
constexpr const char* SHOT_PREFIX = "finlines-shot: ";
constexpr const char* SHOT_CANNOT_WRITE = "finlines-shot: cannot write %s\n";
constexpr const char* SHOT_NEEDS_VALUE = "%s needs a value";
constexpr const char* SHOT_NEEDS_INTEGER = "%s needs an integer";
constexpr const char* SHOT_BAD_DRAG = "--drag needs BUTTON:X0,Y0:X1,Y1, not '%s'";
constexpr const char* SHOT_BAD_BUTTON = "--drag button must be left or middle, not '%s'";
constexpr const char* SHOT_REPLAY_REFUSED = "--replay %s";
constexpr const char* SHOT_REPLAY_NO_FRAME = "--replay %s: no frame was drawn in that recording";
constexpr const char* SHOT_REPLAY_WARNING = "finlines-shot: --replay %s\n";
constexpr const char* SHOT_REPLAY_NEGATIVE_SIZE = "--replay %s: a negative window size";
// What a recording showed, against what its events are drawn on.
constexpr const char* SHOT_REPLAY_MESH_GONE =
    "finlines-shot: --replay %s: its mesh %s is gone (%s); --model MESH draws its events on another\n";
constexpr const char* SHOT_REPLAY_OTHER_MODELS = "finlines-shot: --replay %s showed %s; its events are drawn on %s\n";
constexpr const char* SHOT_SHOWN_BUNDLED = "the bundled models";
constexpr const char* SHOT_SHOWN_MESH = "the mesh %s (%s)";
constexpr const char* SHOT_RECORDED_MESH = "--replay's mesh";
constexpr const char* SHOT_UNKNOWN_OPTION = "unknown option '%s' (see 'finlines-shot --help')";
constexpr const char* SHOT_TWO_MESHES = "one mesh only, MESH or --model MESH: '%s' and '%s'";
constexpr const char* SHOT_MESH_OPTIONS_ALONE = "--up, --front and --keep-winding need --model MESH";
constexpr const char* SHOT_SAME_FILE = "%s and %s name the same file, %s: one would be lost";
constexpr const char* SHOT_NO_OUTPUT = "-o FILE.png is required";
constexpr const char* SHOT_NO_DATA_FOLDER = "cannot enter the data folder %s: %s";
// The drawing area against the driver. What set the size comes first:
// "--size 20000x480", or "--replay FILE: a window of 20000x480" for a
// recording's reshape (the user gave no --size).
constexpr const char* SHOT_SIZE_BY_OPTION = "--size %dx%d";
constexpr const char* SHOT_SIZE_BY_DEFAULT = "the drawing area of %dx%d";
constexpr const char* SHOT_SIZE_BY_RECORDING = "--replay %s: a window of %dx%d";
constexpr const char* SHOT_SIZE_TOO_LARGE = "finlines-shot: %s is larger than this OpenGL driver draws, %dx%d\n";
constexpr const char* SHOT_SUPERSAMPLED_TOO_LARGE =
    "finlines-shot: %s with --supersample %d needs %ldx%ld pixels, more than this OpenGL driver draws, %dx%d\n";
constexpr const char* SHOT_SIZE_EMPTY = "finlines-shot: %s leaves the final picture without pixels (at least 1x1)\n";
