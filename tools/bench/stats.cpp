// stats.cpp - see stats.h.
#include "tools/bench/stats.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int MAX_SAMPLES = 4096;
// Scratch copy shared by every summarise call, which leaves the caller's samples in their order;
// calls must therefore not overlap.
double sorted[MAX_SAMPLES];

// Linear interpolation between the two nearest ranks, as most tools do.
double quantile(const double* values, int count, double q) {
    // The values must be sorted. For 1, 2, 3, 4 and q = 0.5 the rank is 1.5, so the result lies
    // halfway between 2 and 3: 2.5.
    const double rank = q * (count - 1);
    const int low = (int)std::floor(rank);
    // At the last rank there is no higher neighbour; using low twice avoids reading past the end,
    // also for a single sample.
    const int high = low + 1 < count ? low + 1 : low;
    return values[low] + (rank - low) * (values[high] - values[low]);
}
}  // namespace

Summary summarise(const double* samples, int count) {
    if (count > MAX_SAMPLES) count = MAX_SAMPLES;
    std::copy(samples, samples + count, sorted);
    std::sort(sorted, sorted + count);
    return {quantile(sorted, count, 0.5), quantile(sorted, count, 0.25),
            quantile(sorted, count, 0.75), sorted[0], sorted[count - 1]};
}

LineFit fitLine(const double* x, const double* y, int n) {
    double meanX = 0, meanY = 0;
    for (int i = 0; i < n; i++) {
        meanX += x[i] / n;
        meanY += y[i] / n;
    }
    double covariance = 0, variance = 0;
    for (int i = 0; i < n; i++) {
        covariance += (x[i] - meanX) * (y[i] - meanY);
        variance += (x[i] - meanX) * (x[i] - meanX);
    }
    LineFit fit;
    // When all x are equal the slope is taken as 0, and the line becomes the mean of y.
    fit.perItem = variance > 0 ? covariance / variance : 0.0;
    fit.fixed = meanY - fit.perItem * meanX;
    fit.maxStrayPercent = 0;
    for (int i = 0; i < n; i++) {
        // Relative to the measured y, which must not be 0: y = 10 against a fitted 9 strays by 10
        // percent.
        const double stray = std::fabs(y[i] - (fit.fixed + fit.perItem * x[i])) / std::fabs(y[i]);
        if (100.0 * stray > fit.maxStrayPercent) fit.maxStrayPercent = 100.0 * stray;
    }
    return fit;
}

double addedCost(double x0, double y0, double x1, double y1) { return (y1 - y0) / (x1 - x0); }
