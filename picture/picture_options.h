// picture_options.h - the one table of the options that change how a final
// picture is drawn or written (finlines-shot's --size, --supersample,
// --line-art, --color, --transparent, --svg, --set), and the one parser
// from their text to a PictureOptions. finlines-shot reads its command line
// through it and the Python module takes its keywords from it, so an option
// added here reaches both.
#pragma once

#include <string>
#include <vector>

#include "core/viewer_state.h"
#include "picture/svg_trace.h"

struct Assignment {
    std::string name, value;  // NAME=VALUE split at the first '='
};

// Defaults beside the fields; each is what the picture is without its option.
struct PictureOptions {
    bool sized = false;             // --size given
    int width = 640, height = 480;  // --size WxH (the viewer's first window)
    int supersample = 1;            // --supersample N, 1 to 8
    bool lineArt = false;           // --line-art
    bool transparent = false;       // --transparent: RGBA, alpha 0 where nothing was drawn
    std::vector<std::string> colours;  // --color KIND=COLOUR, applied in order after line art
    std::string svg;                // --svg FILE.svg ("" none)
    std::vector<Assignment> settings;  // --set NAME=VALUE, in order
    double lineWidthPx = 0.0;       // --line-width-px W, 0.5 to 8 pixels of the final picture (0 off)
    double foldAngle = 0.0;         // --fold-angle DEG, above 0 to 90 degrees (0 none)
    // The camera (ViewerState's camera fields), applied after the settings:
    // on when any of --azimuth, --elevation and --fit is given.
    bool camera = false;
    float azimuth = 0.0f;    // --azimuth DEGREES
    float elevation = 0.0f;  // --elevation DEGREES
    bool fit = false;        // --fit
};

// The options' camera into the viewer's state (nothing without one).
void applyPictureCamera(const PictureOptions& options);

// How an option's value is written.
enum OptionForm {
    OPTION_FLAG,   // no value: present or not
    OPTION_VALUE,  // one value, the last given counts
    OPTION_LIST,   // NAME=VALUE, repeatable, kept in order
};

struct PictureOption {
    const char* name;      // on the command line: "--size"
    const char* keyword;   // in Python: "size" (nullptr: not a keyword there)
    OptionForm form;
    const char* value;     // the value's form in the help: "WxH" ("" for a flag)
    const char* fallback;  // the default, as text for the help
    const char* help;      // one line of what it does
    // Reads `text` (nullptr for a flag) into `options`. Returns false with
    // the one-line reason in `error`.
    bool (*parse)(const char* text, PictureOptions* options, std::string* error);
    const char* (*names)();  // the names a list takes, for the help (nullptr: none)
    // The option's value in `options` as text the parser takes back: a
    // flag "1" or "0", a list its entries joined by ';' (for the batch's
    // results, one column per row).
    std::string (*text)(const PictureOptions& options);
};

extern const PictureOption PICTURE_OPTIONS[];
extern const int PICTURE_OPTION_COUNT;

// Lists written as one text (a CSV cell) separate their entries so.
constexpr char PICTURE_LIST_SEPARATOR = ';';

// The row named `name` ("--size"), or nullptr.
const PictureOption* findPictureOption(const char* name);
// The palette the options ask for: the viewer's colours, line art over
// them, then each colour in order.
Palette picturePalette(const PictureOptions& options);
// Makes it the palette the passes draw with, and sets the settings of the
// viewer's state that the options make (the line width in drawn pixels, the
// fold angle's sharpThreshold): call it after resetViewerState and before the
// picture's own --set assignments, which then win.
void applyPictureOptions(const PictureOptions& options);

// Whether the picture is drawn with each pixel's kind tag in an alpha
// channel: a transparent PNG and the SVG tracer read them.
bool pictureTagged(const PictureOptions& options);
// How the SVG of such a picture is traced: at the supersampled scale, the
// surfaces unless it is line art or transparent, the background unless
// transparent, the fills from the options' palette.
SvgOptions pictureSvgOptions(const PictureOptions& options);

// The row whose Python keyword is `keyword` ("size"), or nullptr.
const PictureOption* findPictureKeyword(const char* keyword);
