// palette_names.h - the palette's kinds by name, for the tools' --color and
// --line-art, and the SVG groups.
#pragma once

struct Palette;

struct PaletteKind {
    const char* name;  // as in --color NAME=COLOUR and the SVG group's id
    float* colour;     // the field of `palette`; its tag is the kind's index here
    int surface;       // 1: a surface under the lines, 0: a line
};

// In tag order: PALETTE_KINDS[n].colour[3] is kindTag(n).
extern const PaletteKind PALETTE_KINDS[];
extern const int PALETTE_KINDS_COUNT;

// The kind whose tag byte (alpha of a pixel drawn in an RGBA buffer) is
// `tag`, or nullptr.
const PaletteKind* kindOfTag(int tag);

// The kind's colour in `target`: the field `kind.colour` names in `palette`.
float* kindColour(const PaletteKind& kind, Palette* target);
const float* kindColour(const PaletteKind& kind, const Palette& source);

// Applies "KIND=COLOUR" (a colour name or #rrggbb) to `target`: `&palette`
// while a picture is drawn, a copy of its own to check an assignment, so
// that checking never touches the colours another thread may be drawing
// with. Returns 0 and fills `error` for an unknown kind or colour; `target`
// is then as it was.
int setPaletteColour(const char* assignment, Palette* target, char* error, int errorSize);

// Surfaces and background white, every line black, in `target`.
void applyLineArt(Palette* target);

// The names accepted, separated by blanks (for --help).
const char* paletteKindNames();
const char* colourNames();
