// figure_image.cpp - see figure_image.h.
#include "picture/figure_image.h"

// Shrinks a picture by averaging blocks of n x n pixels, keeping two sums per block: one over the
// whole block and one over the pixels whose fourth byte is not 0. The opaque result uses the first
// sum; the transparent one uses the second, so that background does not bleed into the edge of a
// line. n must be at least 1, since it divides the size, and columns or rows left over from that
// division are dropped.
RgbImage reduceBox(const RgbImage& drawn, int n, bool transparent) {
    RgbImage out;
    out.width = drawn.width / n;
    out.height = drawn.height / n;
    out.channels = transparent ? 4 : 3;
    out.pixels.assign((size_t)out.width * out.height * out.channels, 0);
    const int in = drawn.channels;
    const unsigned area = (unsigned)(n * n);
    for (int y = 0; y < out.height; y++) {
        for (int x = 0; x < out.width; x++) {
            unsigned sum[3] = {0, 0, 0}, coveredSum[3] = {0, 0, 0}, covered = 0;
            for (int dy = 0; dy < n; dy++) {
                const unsigned char* p = &drawn.pixels[(((size_t)y * n + dy) * drawn.width + (size_t)x * n) * in];
                for (int dx = 0; dx < n; dx++, p += in) {
                    // The channel test must come first: RGB input has no fourth byte, so p[3]
                    // would belong to the next pixel.
                    const bool drawnHere = in == 4 && p[3] != 0;
                    for (int c = 0; c < 3; c++) {
                        sum[c] += p[c];
                        if (drawnHere) coveredSum[c] += p[c];
                    }
                    covered += drawnHere;
                }
            }
            unsigned char* o = &out.pixels[((size_t)y * out.width + x) * out.channels];
            if (!transparent) {
                // Adding half the divisor rounds to nearest: for n = 2 a sum of 7 gives (7 + 2) /
                // 4 = 2.
                for (int c = 0; c < 3; c++) o[c] = (unsigned char)((sum[c] + area / 2) / area);
            } else if (covered == 0) {
                // Dividing by covered would divide by zero here, so the colour is the mean of the
                // whole block.
                for (int c = 0; c < 3; c++) o[c] = (unsigned char)((sum[c] + area / 2) / area);
                o[3] = 0;
            } else {
                for (int c = 0; c < 3; c++)
                    o[c] = (unsigned char)((coveredSum[c] + covered / 2) / covered);
                // With n = 2 and three covered pixels this is (765 + 2) / 4 = 191.
                o[3] = (unsigned char)((255 * covered + area / 2) / area);
            }
        }
    }
    return out;
}
