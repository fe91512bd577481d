// figure_image.h - a drawn picture reduced to the size asked for.
#pragma once

#include "picture/png_image.h"

// Reduces `drawn` (width and height `n` times the result's) with a box
// filter: each output pixel is the rounded mean of its n x n drawn pixels,
// so n = 1 returns the pixels unchanged.
//
// `drawn` is RGB, or RGBA whose alpha holds each pixel's kind tag (0 where
// nothing was drawn). With `transparent` the result is RGBA: alpha is the
// share of drawn pixels, the colour their mean. Otherwise the result is RGB.
RgbImage reduceBox(const RgbImage& drawn, int n, bool transparent);
