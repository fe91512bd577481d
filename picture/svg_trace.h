// svg_trace.h - a drawn picture as vector art: the pixels of each kind
// traced into filled outlines (potrace).
#pragma once

#include <cstdio>
#include <string>

#include "core/viewer_state.h"
#include "picture/png_image.h"

struct SvgOptions {
    int scale = 1;            // drawn pixels per output pixel
    bool withSurfaces = true;  // the object's surfaces as fill groups
    bool withBackground = true;
    // The groups' fills: the palette the picture was drawn with, a copy of
    // its own, since by the time it is traced another thread's picture may
    // be drawing with `palette`.
    Palette colours;
};

// `drawn` is RGBA with each pixel's kind tag in its alpha (palette_names.h).
// Writes one <g> per kind present, id the kind's name, fill its colour in
// options.colours, holding one path per distinct colour of that kind (charcoal has
// many greys); the viewBox is in output pixels. Returns false with a reason
// in `error`.
bool writeSvg(FILE* file, const RgbImage& drawn, const SvgOptions& options, std::string* error);
