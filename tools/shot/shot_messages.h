// shot_messages.h - every text finlines-shot prints itself (the viewer's
// own come from core/messages.h).
#pragma once

// This is a printf format, not plain text: its three %s take stateHelp(), paletteKindNames() and
// colourNames() in that order. A new conversion needs a matching argument in parseCommandLine, and
// a literal percent sign must be doubled.
constexpr const char* SHOT_USAGE =
    "usage: finlines-shot [options] -o FILE.png\n"
    "Draws what the finlines viewer shows after the given events and writes\n"
    "the last frame as a PNG. Events run in the order given, through the\n"
    "viewer's own handlers; frames carry state over as in the viewer.\n"
    "\n"
    "  --data DIR             folder with face.dat, venus.dat, lrover.dat, sparks.dat\n"
    "                         (default: the current folder)\n"
    "  --model MESH           open MESH as finlines MESH does: any mesh file, upright,\n"
    "                         in place of sparks.dat and shown first; --up AXIS,\n"
    "                         --front AXIS, --keep-winding and\n"
    "                         --allow-outside-references as for finlines\n"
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
    "                         its last frame, which is the final frame here (an\n"
    "                         Escape in it ends the events there); frames that\n"
    "                         would only be drawn over are skipped; a recording of\n"
    "                         finlines MESH opens MESH with its recorded axes\n"
    "                         (refused when it is gone) unless --model is given\n"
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
    "  --help                 this text, on standard output\n"
    "  --version              the version, on standard output\n"
    "\n"
    "--size and --supersample together may ask for up to the largest drawing\n"
    "area the OpenGL driver gives (told in the message when exceeded); the\n"
    "final drawing area needs at least one pixel each way.\n"
    "\n"
    "Outputs are written under a temporary name beside the target and renamed\n"
    "when complete: a failure or a signal (SIGINT, SIGTERM, SIGHUP, SIGXFSZ)\n"
    "leaves the previous file as it was. -o and --svg must be two files, and\n"
    "neither may be the --model mesh, a --replay recording or a model file.\n"
    "\n"
    "Exit status: 0 written (or --help, --version), 2 a bad command line (one\n"
    "line \"finlines-shot: ...\" on standard error), 1 an output cannot be\n"
    "written or no offscreen OpenGL, 255 a model file (or the --model mesh, or\n"
    "a recording's mesh) missing or refused.\n";

// Errors: one line "finlines-shot: <what>" on standard error.
constexpr const char* SHOT_PROGRAM = "finlines-shot";
// usageError writes this, then the message, then a newline, and exits with 2. Texts passed to it
// therefore carry neither prefix nor newline, while those given straight to fprintf carry both:
// "--menu x" prints "finlines-shot: --menu needs an integer".
constexpr const char* SHOT_PREFIX = "finlines-shot: ";
constexpr const char* SHOT_CANNOT_WRITE = "finlines-shot: cannot write %s\n";
// Given only when the command line ends after the option. In "--menu --frame" the second word is
// taken as the value and fails as an integer instead.
constexpr const char* SHOT_NEEDS_VALUE = "%s needs a value";
// The whole text must be a decimal number that fits an int, so an empty value and "7x" both end
// here.
constexpr const char* SHOT_NEEDS_INTEGER = "%s needs an integer";
constexpr const char* SHOT_BAD_DRAG = "--drag needs BUTTON:X0,Y0:X1,Y1, not '%s'";
// Reached only once the shape is right: "right:1,2:3,4" gets this, but "left:1,2:3,4x" gets the
// message above.
constexpr const char* SHOT_BAD_BUTTON = "--drag button must be left or middle, not '%s'";
// The %s takes readEventLog's error text, not the path.
constexpr const char* SHOT_REPLAY_REFUSED = "--replay %s";
constexpr const char* SHOT_REPLAY_NO_FRAME = "--replay %s: no frame was drawn in that recording";
// A warning only: the replay goes on with the events that were read.
constexpr const char* SHOT_REPLAY_WARNING = "finlines-shot: --replay %s\n";
// Zero passes here, since a window may be empty before the final frame; checkSizes judges the last
// size.
constexpr const char* SHOT_REPLAY_NEGATIVE_SIZE = "--replay %s: a negative window size";
// What a recording showed, against what its events are drawn on.
constexpr const char* SHOT_REPLAY_MESH_GONE =
    "finlines-shot: --replay %s: its mesh %s is gone (%s); --model MESH draws its events on another\n";
// The recording comes first, then two shownText results: what it showed and what is drawn. The run
// continues.
constexpr const char* SHOT_REPLAY_OTHER_MODELS = "finlines-shot: --replay %s showed %s; its events are drawn on %s\n";
constexpr const char* SHOT_SHOWN_BUNDLED = "the bundled models";
constexpr const char* SHOT_SHOWN_MESH = "the mesh %s (%s)";
// Takes the place of "--model" in SHOT_SAME_FILE when the mesh came from a recording, so the
// message names an option the user did give.
constexpr const char* SHOT_RECORDED_MESH = "--replay's mesh";
constexpr const char* SHOT_UNKNOWN_OPTION = "unknown option '%s' (see 'finlines-shot --help')";
// Chosen when the argument does not start with a dash, which includes an empty one.
constexpr const char* SHOT_NOT_AN_OPTION = "'%s' is not an option (see 'finlines-shot --help')";
// Checked before the recordings are read, so a mesh that --replay would bring does not satisfy it.
constexpr const char* SHOT_MESH_OPTIONS_ALONE = "--up, --front and --keep-winding need --model MESH";
// The first %s is a joined pair such as "-o and --svg", the second the output's path.
constexpr const char* SHOT_SAME_FILE = "%s name the same file, %s: one would be lost";
constexpr const char* SHOT_NO_OUTPUT = "-o FILE.png is required";
constexpr const char* SHOT_NO_DATA_FOLDER = "cannot enter the data folder %s: %s";
// The drawing area against the driver. What set the size comes first:
// "--size 20000x480", or "--replay FILE: a window of 20000x480" for a
// recording's reshape (the user gave no --size).
constexpr const char* SHOT_SIZE_BY_OPTION = "--size %dx%d";
// Used when no size event came: checkSizes starts from an EVENT_FRAME event holding the default
// size, and sizeSource tells it by that kind.
constexpr const char* SHOT_SIZE_BY_DEFAULT = "the drawing area of %dx%d";
constexpr const char* SHOT_SIZE_BY_RECORDING = "--replay %s: a window of %dx%d";
// Every size event is held to this limit, not just the last.
constexpr const char* SHOT_SIZE_TOO_LARGE = "finlines-shot: %s is larger than this OpenGL driver draws, %dx%d\n";
// Only the last size is multiplied: 640x480 at 8 needs 5120x3840. The products are long, hence
// %ld.
constexpr const char* SHOT_SUPERSAMPLED_TOO_LARGE =
    "finlines-shot: %s with --supersample %d needs %ldx%ld pixels, more than this OpenGL driver draws, %dx%d\n";
// One zero side is enough.
constexpr const char* SHOT_SIZE_EMPTY = "finlines-shot: %s leaves the final picture without pixels (at least 1x1)\n";
