// picture_options.cpp - see picture_options.h.
//
// Sections: the messages, the parsers, the table.
#include "picture/picture_options.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/viewer_state.h"
#include "picture/palette_names.h"
#include "picture/state_names.h"

namespace {

// --- messages ----------------------------------------------------------------
constexpr const char* BAD_SIZE = "--size needs WxH, two whole numbers of pixels up to 2147483647, not '";
// Like most of these messages it ends in an open quote: the parser appends the refused text and
// the closing quote.
constexpr const char* BAD_SUPERSAMPLE = "--supersample needs a whole number from 1 to 8, not '";
constexpr const char* BAD_SET = "--set needs NAME=VALUE, not '";
// A prefix without a quote, since the reason from setStateByName follows it.
constexpr const char* SET_REFUSED = "--set ";
constexpr const char* BAD_LINE_WIDTH_PX = "--line-width-px needs a number of pixels from 0.5 to 8, not '";
constexpr const char* BAD_FOLD_ANGLE = "--fold-angle needs degrees above 0 and up to 90, not '";

// --- parsers -------------------------------------------------------------------

// Digits only, no sign or blank, and no more than fit an int: sscanf's %d
// wraps 4294967936 round to 640.
bool parseDimension(const char* text, char stop, int* value, const char** end) {
    // The loop stops once v passes INT_MAX, so a long run of digits cannot overflow a 64-bit long.
    // 4294967936 is read whole and then refused for its size; with more digits the loop ends early
    // and the stop character does not match.
    long v = 0;
    const char* p = text;
    while (*p >= '0' && *p <= '9' && v <= INT_MAX) v = v * 10 + (*p++ - '0');
    // p == text means there was no digit at all. Zero is accepted.
    if (p == text || *p != stop || v > INT_MAX) return false;
    *value = (int)v;
    *end = p;
    return true;
}

// The first call must end at 'x' and the second at the end of the text, so "640x480" gives 640 and
// 480 while "640x480x" is refused. The || matters: p is set only when the width parsed, and p + 1
// then steps over the 'x'. The options change only after both numbers are good.
bool parseSize(const char* text, PictureOptions* o, std::string* error) {
    const char* p;
    int width, height;
    if (!parseDimension(text, 'x', &width, &p) || !parseDimension(p + 1, '\0', &height, &p)) {
        *error = std::string(BAD_SIZE) + text + "'";
        return false;
    }
    o->sized = true;
    o->width = width;
    o->height = height;
    return true;
}

bool parseSupersample(const char* text, PictureOptions* o, std::string* error) {
    char* end;
    // strtol saturates on overflow, so a huge number still fails the range check below; the test
    // on *end refuses a suffix, as in "4x".
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 1 || n > 8) {
        *error = std::string(BAD_SUPERSAMPLE) + text + "'";
        return false;
    }
    o->supersample = (int)n;
    return true;
}

// A flag's text is ignored, so this cannot fail; the signature is the one the table's parser
// column needs.
bool parseLineArt(const char*, PictureOptions* o, std::string*) {
    o->lineArt = true;
    return true;
}

bool parseTransparent(const char*, PictureOptions* o, std::string*) {
    o->transparent = true;
    return true;
}

// Checked on a palette of its own: the colours are applied when the picture
// is drawn, and `palette` may be another thread's picture's meanwhile.
bool parseColour(const char* text, PictureOptions* o, std::string* error) {
    Palette scratch;
    char why[512];
    if (!setPaletteColour(text, &scratch, why, sizeof why)) {
        *error = why;
        return false;
    }
    // Kept as text and in order: picturePalette applies the list again, so a later assignment to
    // the same kind wins.
    o->colours.push_back(text);
    return true;
}

bool parseSvg(const char* text, PictureOptions* o, std::string*) {
    o->svg = text;  // "" writes none
    return true;
}

// Checked by setting it on a state of its own, for the reason above.
bool parseSet(const char* text, PictureOptions* o, std::string* error) {
    // The first '=' separates, so a value may contain others: "a=b=c" gives the name a and the
    // value b=c.
    const char* eq = std::strchr(text, '=');
    if (!eq) {
        *error = std::string(BAD_SET) + text + "'";
        return false;
    }
    Assignment a{std::string(text, eq), eq + 1};
    // A fresh state for each call, so an assignment is checked on its own and not against the
    // settings accepted before it.
    ViewerState scratch;
    char why[512];
    if (!setStateByName(a.name.c_str(), a.value.c_str(), &scratch, why, sizeof why)) {
        *error = std::string(SET_REFUSED) + why;
        return false;
    }
    // Repeats are kept, in the order given.
    o->settings.push_back(a);
    return true;
}

// A number from `low` to `high` (strtod's form, no blanks or suffix);
// `lowOpen` leaves `low` itself out.
bool parseRange(const char* text, double low, double high, bool lowOpen, double* value) {
    char* end;
    const double v = std::strtod(text, &end);
    // The isfinite test is needed for NaN, which is neither above high nor below low and would
    // otherwise pass.
    if (end == text || *end != '\0' || !std::isfinite(v) || v > high || v < low || (lowOpen && v == low))
        return false;
    *value = v;
    return true;
}

// The same number written back: %.9g keeps every bit of a double that
// came from a short decimal.
std::string numberText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Both ends count: 0.5 and 8 are accepted. A refused text leaves lineWidthPx as it was, because
// parseRange stores its value only on success.
bool parseLineWidthPx(const char* text, PictureOptions* o, std::string* error) {
    if (!parseRange(text, 0.5, 8.0, false, &o->lineWidthPx)) {
        *error = std::string(BAD_LINE_WIDTH_PX) + text + "'";
        return false;
    }
    return true;
}

// Zero is left out because foldAngle 0 means "not given" to foldAngleText and applyPictureOptions.
bool parseFoldAngle(const char* text, PictureOptions* o, std::string* error) {
    if (!parseRange(text, 0.0, 90.0, true, &o->foldAngle)) {
        *error = std::string(BAD_FOLD_ANGLE) + text + "'";
        return false;
    }
    return true;
}

// An empty text stands for "off". No accepted width is lost by this, as the parser takes nothing
// below 0.5.
std::string lineWidthPxText(const PictureOptions& o) { return o.lineWidthPx > 0.0 ? numberText(o.lineWidthPx) : ""; }
std::string foldAngleText(const PictureOptions& o) { return o.foldAngle > 0.0 ? numberText(o.foldAngle) : ""; }
// --- the camera's parsers ---
constexpr const char* BAD_ANGLE = " needs a finite number of degrees, not '";

bool parseAngle(const char* name, const char* text, float* angle, std::string* error) {
    char* end;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e6) {
        *error = std::string(name) + BAD_ANGLE + text + "'";
        return false;
    }
    *angle = (float)v;
    return true;
}

// Either angle turns the camera on; the other stays 0.
bool parseCameraAngle(const char* name, const char* text, float* angle, PictureOptions* o, std::string* error) {
    // Returning before the camera flag is set keeps a refused angle from switching the camera on.
    if (!parseAngle(name, text, angle, error)) return false;
    o->camera = true;
    return true;
}

bool parseAzimuth(const char* text, PictureOptions* o, std::string* error) {
    return parseCameraAngle("--azimuth", text, &o->azimuth, o, error);
}

bool parseElevation(const char* text, PictureOptions* o, std::string* error) {
    return parseCameraAngle("--elevation", text, &o->elevation, o, error);
}

bool parseFit(const char*, PictureOptions* o, std::string*) {
    // Fit alone also turns the camera on, with whatever angles are stored.
    o->fit = o->camera = true;
    return true;
}

const char* colourHelp() {
    // Static, so that the returned pointer stays valid after the call; the text is built on the
    // first call and reused.
    static std::string text;
    if (text.empty()) text = std::string("KIND: ") + paletteKindNames() + "; COLOUR: " + colourNames();
    return text.c_str();
}

// --- as text ------------------------------------------------------------------
std::string sizeText(const PictureOptions& o) { return std::to_string(o.width) + "x" + std::to_string(o.height); }
std::string supersampleText(const PictureOptions& o) { return std::to_string(o.supersample); }
std::string lineArtText(const PictureOptions& o) { return o.lineArt ? "1" : "0"; }
std::string transparentText(const PictureOptions& o) { return o.transparent ? "1" : "0"; }
std::string svgText(const PictureOptions& o) { return o.svg; }
// Joins the assignments with the separator between them and none at the ends; an empty list gives
// "". The text still being empty marks the first item, which works because an accepted assignment
// contains at least an '='.
std::string coloursText(const PictureOptions& o) {
    std::string text;
    for (const std::string& c : o.colours) text += (text.empty() ? "" : std::string(1, PICTURE_LIST_SEPARATOR)) + c;
    return text;
}
// Puts back the '=' that parseSet removed, so each item is again in the form parseSet accepts.
std::string settingsText(const PictureOptions& o) {
    std::string text;
    for (const Assignment& a : o.settings)
        text += (text.empty() ? "" : std::string(1, PICTURE_LIST_SEPARATOR)) + a.name + "=" + a.value;
    return text;
}

// The camera's angles as text only when a camera is asked for: "" keeps
// rotX and rotY's view.
std::string angleText(const PictureOptions& o, float angle) {
    // The test is on the camera flag, not on the angle, since 0 is a real angle: with only
    // --azimuth 30 given, the elevation reads "0", not "".
    if (!o.camera) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", (double)angle);
    return text;
}
std::string azimuthText(const PictureOptions& o) { return angleText(o, o.azimuth); }
std::string elevationText(const PictureOptions& o) { return angleText(o, o.elevation); }
std::string fitText(const PictureOptions& o) { return o.fit ? "1" : "0"; }

}  // namespace

// --- the table -----------------------------------------------------------------
// The help texts name the values as the command line writes them; the Python
// module says how its keywords spell them (a tuple for WxH, a dict for a list).
const PictureOption PICTURE_OPTIONS[] = {
    {"--size", "size", OPTION_VALUE, "WxH", "640x480",
     "the drawing area in pixels, up to the largest the OpenGL driver draws", parseSize, nullptr, sizeText},
    {"--supersample", "supersample", OPTION_VALUE, "N", "1",
     "draw at N times the size (1 to 8) and reduce with a box filter: smooth edges, the same bands",
     parseSupersample, nullptr, supersampleText},
    {"--line-art", "line_art", OPTION_FLAG, "", "off",
     "object and background white, every line black (before any --color)", parseLineArt, nullptr, lineArtText},
    {"--color", "colors", OPTION_LIST, "KIND=COLOUR", "the viewer's colours",
     "draw one kind of pixel in another colour (a name or #rrggbb)", parseColour, colourHelp, coloursText},
    {"--transparent", "transparent", OPTION_FLAG, "", "off",
     "RGBA, alpha 0 where nothing was drawn (the share of drawn pixels when supersampled)", parseTransparent,
     nullptr, transparentText},
    {"--svg", "svg", OPTION_VALUE, "FILE.svg", "none",
     "also write the picture as traced outlines, one group per kind", parseSvg, nullptr, svgText},
    {"--set", "settings", OPTION_LIST, "NAME=VALUE", "the viewer's start-up values",
     "set a viewer variable before the picture", parseSet, stateNames, settingsText},
    {"--line-width-px", "line_width_px", OPTION_VALUE, "W", "off",
     "every line W pixels of the final picture wide (0.5 to 8), however deep and finely tessellated; off: "
     "widths in model units",
     parseLineWidthPx, nullptr, lineWidthPxText},
    {"--fold-angle", "fold_angle", OPTION_VALUE, "DEG", "45",
     "mark ridges and valleys where the faces fold by more than DEG degrees: sharpThreshold = 90 - DEG",
     parseFoldAngle, nullptr, foldAngleText},
    {"--azimuth", "azimuth", OPTION_VALUE, "DEGREES", "0",
     "camera: turn the view by DEGREES about the mesh's up axis, up kept vertical (in place of rotX and rotY; "
     "90 looks from the default picture's right)",
     parseAzimuth, nullptr, azimuthText},
    {"--elevation", "elevation", OPTION_VALUE, "DEGREES", "0",
     "camera: look from DEGREES above the horizontal (90 straight down), up kept vertical on the screen",
     parseElevation, nullptr, elevationText},
    {"--fit", "fit", OPTION_FLAG, "", "off",
     "camera: stand back until any mesh file (its largest extent sized to the slot's) stays whole in every view, "
     "all at one scale",
     parseFit, nullptr, fitText},
};
// Taken from the array, so a new row needs no change here or in the two lookups below.
const int PICTURE_OPTION_COUNT = sizeof PICTURE_OPTIONS / sizeof PICTURE_OPTIONS[0];

// Matches the command-line spelling exactly, dashes included, and returns nullptr for an unknown
// name. The pointer is into the static table and must not be freed.
const PictureOption* findPictureOption(const char* name) {
    for (const PictureOption& o : PICTURE_OPTIONS)
        if (std::strcmp(o.name, name) == 0) return &o;
    return nullptr;
}

// Matches the other spelling, "line_art" rather than "--line-art". The null test lets a row go
// without a keyword, as strcmp must not be given a null pointer.
const PictureOption* findPictureKeyword(const char* keyword) {
    for (const PictureOption& o : PICTURE_OPTIONS)
        if (o.keyword && std::strcmp(o.keyword, keyword) == 0) return &o;
    return nullptr;
}

// Builds the colours from a default Palette without touching the global one. Line art goes first
// and the single colours over it, whatever order the options came in: line art with "ridge=red"
// gives red ridges, white surfaces and black for the other lines.
Palette picturePalette(const PictureOptions& options) {
    Palette colours;
    if (options.lineArt) applyLineArt(&colours);
    for (const std::string& assignment : options.colours) {
        // The result is not looked at because parseColour has already tried each assignment; one
        // that fails here would leave colours unchanged.
        char error[512];
        setPaletteColour(assignment.c_str(), &colours, error, sizeof error);
    }
    return colours;
}

// Writes the global palette and viewer, so call it where the picture is drawn, not while options
// are being checked. The settings list is not applied here.
void applyPictureOptions(const PictureOptions& options) {
    // Replaces the whole palette, so colours from an earlier picture do not linger.
    palette = picturePalette(options);
    // In drawn pixels: the supersampled picture draws N times as wide and
    // keeps the weight once reduced.
    viewer.lineWidthPx = (float)(options.lineWidthPx * options.supersample);
    // A fold angle of 30 gives 60 degrees, about 1.047 radians, and 90 gives 0. This overwrites a
    // sharpThreshold set before the call; without a fold angle the value stays.
    if (options.foldAngle > 0.0) viewer.sharpThreshold = (float)((90.0 - options.foldAngle) * M_PI / 180.0);
}

void applyPictureCamera(const PictureOptions& options) {
    // Without a camera option nothing is written, so a camera already set in viewer stays on.
    if (!options.camera) return;
    viewer.camera = 1;
    viewer.azimuth = options.azimuth;
    viewer.elevation = options.elevation;
    viewer.cameraFit = options.fit ? 1 : 0;
}

// Both uses read the kind tag from a pixel's alpha: transparency to tell drawn from undrawn, the
// SVG to group its outlines by kind.
bool pictureTagged(const PictureOptions& options) { return options.transparent || !options.svg.empty(); }

// Gathers what the tracing needs from the same options as the drawing. The scale is the
// supersample factor, because the drawn picture is that many times larger than the one asked for.
SvgOptions pictureSvgOptions(const PictureOptions& options) {
    SvgOptions svg;
    svg.scale = options.supersample;
    // Line art drops the surfaces but keeps the background; a transparent picture drops both.
    svg.withSurfaces = !options.lineArt && !options.transparent;
    svg.withBackground = !options.transparent;
    // Built by the same function as the drawing's palette, so outlines and pixels agree in colour.
    svg.colours = picturePalette(options);
    return svg;
}
