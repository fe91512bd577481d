// The figure's reduction and tracing on hand-made pictures: the box
// filter's rounding, the coverage alpha of --transparent, and one SVG
// group for every kind of pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/viewer_state.h"
#include "picture/figure_image.h"
#include "picture/palette_names.h"
#include "picture/svg_trace.h"

namespace {

// An n x n block of drawn pixels, one output pixel: every pixel grey
// `value`, drawn (tag 2) or not (tag 0) as `drawnHere` says.
RgbImage block(int n, const std::vector<int>& values, const std::vector<bool>& drawnHere, int channels) {
    RgbImage image;
    image.width = image.height = n;
    image.channels = channels;
    for (int i = 0; i < n * n; i++) {
        for (int c = 0; c < 3; c++) image.pixels.push_back((unsigned char)values[i]);
        if (channels == 4) image.pixels.push_back(drawnHere[i] ? 2 : 0);
    }
    return image;
}

std::vector<bool> all(int n, bool value) { return std::vector<bool>((size_t)(n * n), value); }

// The means are chosen with their fraction below, at and above one half:
// a mean truncated instead of rounded is one level too dark.
TEST(BoxFilter, EachPixelIsTheRoundedMeanOfItsBlock) {
    struct Case {
        int n;
        std::vector<int> values;
        int mean;
    } cases[] = {
        {1, {37}, 37},
        {2, {10, 11, 11, 11}, 11},        // 10.75
        {2, {10, 10, 11, 11}, 11},        // 10.5: halves round up
        {2, {10, 10, 10, 11}, 10},        // 10.25
        {2, {0, 0, 0, 1}, 0},             // 0.25
        {2, {254, 255, 255, 255}, 255},   // 254.75, and no overflow at white
        {3, {0, 0, 0, 0, 0, 1, 1, 1, 1}, 0},  // 4/9
        {3, {0, 0, 0, 0, 1, 1, 1, 1, 1}, 1},  // 5/9
        {4, std::vector<int>(16, 200), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << ", mean " << c.mean);
        // RGB, the plain supersampled picture; and RGBA with nothing drawn,
        // the background of a transparent one, which keeps the plain mean.
        for (int channels : {3, 4}) {
            const RgbImage out = reduceBox(block(c.n, c.values, all(c.n, false), channels), c.n, channels == 4);
            ASSERT_EQ(out.width, 1);
            ASSERT_EQ(out.pixels.size(), (size_t)channels);
            for (int ch = 0; ch < 3; ch++) {
                EXPECT_EQ(out.pixels[ch], c.mean) << "channels " << channels;
            }
            if (channels == 4) {
                EXPECT_EQ(out.pixels[3], 0);
            }
        }
    }
}

TEST(BoxFilter, APictureOfManyBlocksReducesEachToItsOwnPixel) {
    // 4 x 2 drawn pixels at n = 2: two output pixels, left 10.75, right 3.5.
    RgbImage image;
    image.width = 4;
    image.height = 2;
    const int rows[2][4] = {{10, 11, 3, 4}, {11, 11, 3, 4}};
    for (const auto& row : rows)
        for (int v : row) image.pixels.insert(image.pixels.end(), {(unsigned char)v, 0, 255});
    const RgbImage out = reduceBox(image, 2, false);
    ASSERT_EQ(out.width, 2);
    ASSERT_EQ(out.height, 1);
    EXPECT_EQ(out.pixels, (std::vector<unsigned char>{11, 0, 255, 4, 0, 255}));
}

// --transparent: alpha is the rounded share of drawn pixels, the colour the
// rounded mean of the drawn ones only (the background's white would pale
// the outline).
TEST(CoverageAlpha, AlphaIsTheRoundedShareAndTheColourTheMeanOfTheDrawn) {
    struct Case {
        int n;
        std::vector<bool> drawnHere;
        std::vector<int> values;
        int alpha, colour;
    } cases[] = {
        {2, {true, false, false, false}, {40, 255, 255, 255}, 64, 40},      // 63.75
        {2, {true, true, false, false}, {40, 41, 255, 255}, 128, 41},       // 127.5; 40.5
        {2, {true, true, true, false}, {40, 40, 41, 255}, 191, 40},         // 191.25; 40.33
        {2, {true, true, true, true}, {1, 2, 2, 2}, 255, 2},                // 1.75
        {3, {true, false, false, false, false, false, false, false, false},
         {9, 255, 255, 255, 255, 255, 255, 255, 255}, 28, 9},               // 28.33
        {3, {true, true, true, true, true, false, false, false, false},
         {0, 0, 1, 1, 1, 255, 255, 255, 255}, 142, 1},                      // 141.67; 0.6
        {8, std::vector<bool>(64, false), std::vector<int>(64, 255), 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << ", alpha " << c.alpha);
        const RgbImage out = reduceBox(block(c.n, c.values, c.drawnHere, 4), c.n, true);
        ASSERT_EQ(out.channels, 4);
        ASSERT_EQ(out.pixels.size(), 4u);
        EXPECT_EQ(out.pixels[3], c.alpha);
        for (int ch = 0; ch < 3; ch++) {
            EXPECT_EQ(out.pixels[ch], c.colour);
        }
    }
}

// The SVG of a picture, as text.
std::string svgOf(const RgbImage& drawn, const SvgOptions& options) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    std::string error;
    const bool ok = writeSvg(file, drawn, options, &error);
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    EXPECT_TRUE(ok) << error;
    return text;
}

// A 16 x 16 background with a 6 x 6 square of one kind, in its colour.
RgbImage squareOfKind(int tag) {
    RgbImage image;
    image.width = image.height = 16;
    image.channels = 4;
    image.pixels.assign(16 * 16 * 4, 255);
    for (int i = 0; i < 16 * 16; i++) image.pixels[i * 4 + 3] = 0;
    const float* colour = PALETTE_KINDS[tag].colour;
    for (int y = 5; y < 11; y++)
        for (int x = 5; x < 11; x++) {
            unsigned char* p = &image.pixels[(y * 16 + x) * 4];
            for (int c = 0; c < 3; c++) p[c] = (unsigned char)(colour[c] * 255.0f + 0.5f);
            p[3] = (unsigned char)tag;
        }
    return image;
}

// Every kind, the last of the table too, gets its group when it is drawn.
TEST(SvgTrace, EveryKindDrawnIsTracedIntoItsOwnGroup) {
    palette = Palette{};
    ASSERT_EQ(PALETTE_KINDS_COUNT, PALETTE_KIND_COUNT);
    for (int tag = 1; tag < PALETTE_KINDS_COUNT; tag++) {
        const PaletteKind& kind = PALETTE_KINDS[tag];
        SCOPED_TRACE(kind.name);
        const std::string svg = svgOf(squareOfKind(tag), SvgOptions());
        const std::string group = std::string("<g id=\"") + kind.name + "\"";
        const size_t at = svg.find(group);
        ASSERT_NE(at, std::string::npos) << svg;
        const size_t path = svg.find("<path", at);
        ASSERT_NE(path, std::string::npos) << "an empty group: " << svg;
        EXPECT_LT(path, svg.find("</g>", at));
        EXPECT_NE(svg.find("<g id=\"background\""), std::string::npos);
        // Only that kind and the background.
        size_t groups = 0;
        for (size_t p = svg.find("<g "); p != std::string::npos; p = svg.find("<g ", p + 1)) groups++;
        EXPECT_EQ(groups, 2u);
    }
}

TEST(SvgTrace, SurfacesAndBackgroundAreLeftOutWhenAsked) {
    palette = Palette{};
    SvgOptions lines;
    lines.withSurfaces = false;
    lines.withBackground = false;
    for (int tag = 1; tag < PALETTE_KINDS_COUNT; tag++) {
        const PaletteKind& kind = PALETTE_KINDS[tag];
        SCOPED_TRACE(kind.name);
        const std::string svg = svgOf(squareOfKind(tag), lines);
        EXPECT_EQ(svg.find("<g id=\"background\""), std::string::npos);
        EXPECT_EQ(svg.find(std::string("<g id=\"") + kind.name + "\"") != std::string::npos, !kind.surface);
    }
}

}  // namespace
