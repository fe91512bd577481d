// palette_names.cpp - see palette_names.h.
#include "picture/palette_names.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/viewer_state.h"

// Turns text such as "ridge=red" into colours of a Palette. Each row points at a field of the
// global palette, but that address serves mainly as an offset, so the same table reaches the
// matching field of another Palette. setPaletteColour finds the row by name, parses the colour
// into bytes and stores them as floats, while applyLineArt walks the whole table. A row's position
// is also its tag, so rows cannot be reordered freely.
const PaletteKind PALETTE_KINDS[] = {
    {"background", palette.background, 1},
    {"object", palette.object, 1},
    {"silhouette", palette.silhouette, 0},
    {"charcoal", palette.charcoal, 0},
    {"ridge", palette.ridge, 0},
    {"valley", palette.valley, 0},
    {"crossing", palette.crossing, 0},
    {"intersection", palette.intersection, 0},
    {"prepass", palette.prepass, 1},
    {"mesh", palette.mesh, 1},
    {"wirefill", palette.wirefill, 1},
    {"wire", palette.wire, 0},
};
const int PALETTE_KINDS_COUNT = sizeof PALETTE_KINDS / sizeof PALETTE_KINDS[0];
// Catches a missing or surplus row, but not two rows swapped.
static_assert(sizeof PALETTE_KINDS / sizeof PALETTE_KINDS[0] == PALETTE_KIND_COUNT,
              "one name per palette field");

namespace {
struct NamedColour {
    const char* name;
    unsigned char rgb[3];
};

// Matching is exact and case-sensitive. colourNames() repeats these names by hand, so a new colour
// has to be added there too.
const NamedColour COLOURS[] = {
    {"black", {0, 0, 0}},       {"white", {255, 255, 255}}, {"grey", {128, 128, 128}},
    {"gray", {128, 128, 128}},  {"red", {255, 0, 0}},       {"green", {0, 128, 0}},
    {"blue", {0, 0, 255}},      {"navy", {0, 0, 128}},      {"yellow", {255, 255, 0}},
    {"orange", {255, 165, 0}},  {"cyan", {0, 255, 255}},    {"magenta", {255, 0, 255}},
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns 1 on success: "#ff8000" gives 255, 128, 0. On a bad digit rgb may already be partly
// filled, so callers must ignore it when the result is 0.
int parseColour(const char* text, unsigned char rgb[3]) {
    for (const NamedColour& c : COLOURS)
        if (std::strcmp(c.name, text) == 0) {
            std::memcpy(rgb, c.rgb, 3);
            return 1;
        }
    // The length check makes indices 1 to 6 below valid digits to read.
    if (text[0] != '#' || std::strlen(text) != 7) return 0;
    for (int i = 0; i < 3; i++) {
        const int high = hexDigit(text[1 + 2 * i]), low = hexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0) return 0;
        rgb[i] = (unsigned char)(high * 16 + low);
    }
    return 1;
}

// Writes three components and leaves colour[3] alone, because that one carries the kind's tag.
void setColour(float* colour, const unsigned char rgb[3]) {
    for (int i = 0; i < 3; i++) colour[i] = (float)rgb[i] / 255.0f;
}

// The table names the fields of `palette`; the same field of another
// Palette is at the same offset.
size_t colourOffset(const PaletteKind& kind) { return (size_t)((const char*)kind.colour - (const char*)&palette); }

}  // namespace

float* kindColour(const PaletteKind& kind, Palette* target) { return (float*)((char*)target + colourOffset(kind)); }

const float* kindColour(const PaletteKind& kind, const Palette& source) {
    return (const float*)((const char*)&source + colourOffset(kind));
}

const PaletteKind* kindOfTag(int tag) {
    return tag >= 0 && tag < PALETTE_KINDS_COUNT ? &PALETTE_KINDS[tag] : nullptr;
}

// Written out by hand in table order; keep it in step with PALETTE_KINDS.
const char* paletteKindNames() {
    return "background object silhouette charcoal ridge valley crossing intersection prepass mesh "
           "wirefill wire";
}

const char* colourNames() {
    return "black white grey gray red green blue navy yellow orange cyan magenta, or #rrggbb";
}

int setPaletteColour(const char* assignment, Palette* target, char* error, int errorSize) {
    const char* eq = std::strchr(assignment, '=');
    if (!eq) {
        std::snprintf(error, (size_t)errorSize, "--color needs KIND=COLOUR, not '%s'", assignment);
        return 0;
    }
    // Splits at the first '=', so whatever follows it, further '=' included, is taken as the
    // colour.
    const std::string kind(assignment, eq);
    for (const PaletteKind& k : PALETTE_KINDS) {
        if (kind != k.name) continue;
        // Parsing into a local array keeps target untouched when the colour is refused.
        unsigned char rgb[3];
        if (!parseColour(eq + 1, rgb)) {
            std::snprintf(error, (size_t)errorSize, "--color %s: unknown colour '%s' (known: %s)",
                          k.name, eq + 1, colourNames());
            return 0;
        }
        setColour(kindColour(k, target), rgb);
        return 1;
    }
    std::snprintf(error, (size_t)errorSize, "--color: unknown kind '%s' (known: %s)", kind.c_str(),
                  paletteKindNames());
    return 0;
}

void applyLineArt(Palette* target) {
    const unsigned char white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    // The surface flag decides: the background, object, prepass, mesh and wirefill rows turn
    // white, the others black.
    for (const PaletteKind& k : PALETTE_KINDS) setColour(kindColour(k, target), k.surface ? white : black);
}
