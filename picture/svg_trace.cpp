// svg_trace.cpp - see svg_trace.h.
#include "picture/svg_trace.h"

#include <potracelib.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "picture/palette_names.h"

namespace {

constexpr int WORD_BITS = 8 * sizeof(potrace_word);

// One bit per drawn pixel, row 0 first: potrace's y then runs down the
// picture as SVG's does.
struct Bitmap {
    potrace_bitmap_t bm;
    std::vector<potrace_word> words;
    Bitmap(int w, int h) {
        bm.w = w;
        bm.h = h;
        bm.dy = (w + WORD_BITS - 1) / WORD_BITS;
        words.assign((size_t)bm.dy * h, 0);
        bm.map = words.data();
    }
    void set(int x, int y) {
        words[(size_t)y * bm.dy + x / WORD_BITS] |= (potrace_word)1 << (WORD_BITS - 1 - x % WORD_BITS);
    }
};

unsigned rgbOf(const unsigned char* p) { return (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2]; }

void colourText(const unsigned char* rgb, char out[8]) {
    std::snprintf(out, 8, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
}

void paletteText(const float* colour, char out[8]) {
    unsigned char rgb[3];
    for (int i = 0; i < 3; i++) rgb[i] = (unsigned char)(colour[i] * 255.0f + 0.5f);
    colourText(rgb, out);
}

void point(FILE* file, const char* command, potrace_dpoint_t p, int scale) {
    std::fprintf(file, "%s%.2f %.2f", command, p.x / scale, p.y / scale);
}

// Every outline and hole as one even-odd path: potrace's outlines of one
// bitmap never cross, so even-odd filling gives back the traced region.
bool tracePath(FILE* file, const Bitmap& bitmap, const char* fill, int scale, std::string* error) {
    const int turdsize = scale * scale / 4 - 1 > 0 ? scale * scale / 4 - 1 : 0;
    potrace_param_t* param = potrace_param_default();
    if (!param) {
        *error = "potrace: out of memory";
        return false;
    }
    // Specks smaller than a quarter of an output pixel are dropped (at n = 1
    // every pixel is kept): the fins leak such single drawn pixels through
    // the edges between coplanar triangles, and they would make up most of
    // the file.
    param->turdsize = turdsize;
    potrace_state_t* state = potrace_trace(param, &bitmap.bm);
    potrace_param_free(param);
    if (!state || state->status != POTRACE_STATUS_OK) {
        if (state) potrace_state_free(state);
        *error = "potrace could not trace the picture";
        return false;
    }
    std::fprintf(file, "<path fill=\"%s\" fill-rule=\"evenodd\" d=\"", fill);
    for (potrace_path_t* path = state->plist; path; path = path->next) {
        const potrace_curve_t& curve = path->curve;
        if (curve.n == 0) continue;
        point(file, "M", curve.c[curve.n - 1][2], scale);
        for (int i = 0; i < curve.n; i++) {
            if (curve.tag[i] == POTRACE_CURVETO) {
                point(file, "C", curve.c[i][0], scale);
                point(file, " ", curve.c[i][1], scale);
                point(file, " ", curve.c[i][2], scale);
            } else {
                point(file, "L", curve.c[i][1], scale);
                point(file, "L", curve.c[i][2], scale);
            }
        }
        std::fputs("Z", file);
    }
    std::fputs("\"/>\n", file);
    potrace_state_free(state);
    return true;
}

}  // namespace

bool writeSvg(FILE* file, const RgbImage& drawn, const SvgOptions& options, std::string* error) {
    const int n = options.scale, w = drawn.width / n, h = drawn.height / n;
    std::fprintf(file,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                 "viewBox=\"0 0 %d %d\">\n",
                 w, h, w, h);
    char fill[8];
    if (options.withBackground) {
        paletteText(kindColour(PALETTE_KINDS[0], options.colours), fill);
        std::fprintf(file, "<g id=\"background\" fill=\"%s\">\n<rect width=\"%d\" height=\"%d\"/>\n</g>\n",
                     fill, w, h);
    }
    // Surfaces first, lines over them; within each, in tag order.
    for (int pass = 1; pass >= 0; pass--) {
        for (int tag = 1; tag < PALETTE_KINDS_COUNT; tag++) {
            const PaletteKind& kind = PALETTE_KINDS[tag];
            if (kind.surface != pass || (kind.surface && !options.withSurfaces)) continue;
            // The kind's colours (one, or the charcoal greys), then one
            // bitmap at a time: a 16384-pixel-square picture has 32 MB of them.
            std::set<unsigned> colours;
            const size_t count = (size_t)drawn.width * drawn.height;
            for (size_t i = 0; i < count; i++) {
                const unsigned char* p = &drawn.pixels[i * 4];
                if (p[3] == tag) colours.insert(rgbOf(p));
            }
            if (colours.empty()) continue;
            paletteText(kindColour(kind, options.colours), fill);
            std::fprintf(file, "<g id=\"%s\" fill=\"%s\">\n", kind.name, fill);
            for (unsigned colour : colours) {
                Bitmap bitmap(drawn.width, drawn.height);
                for (size_t i = 0; i < count; i++) {
                    const unsigned char* p = &drawn.pixels[i * 4];
                    if (p[3] == tag && rgbOf(p) == colour) bitmap.set((int)(i % drawn.width), (int)(i / drawn.width));
                }
                const unsigned char rgb[3] = {(unsigned char)(colour >> 16), (unsigned char)(colour >> 8),
                                              (unsigned char)colour};
                char pathFill[8];
                colourText(rgb, pathFill);
                if (!tracePath(file, bitmap, pathFill, n, error)) return false;
            }
            std::fputs("</g>\n", file);
        }
    }
    std::fputs("</svg>\n", file);
    if (std::ferror(file)) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}
