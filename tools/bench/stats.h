// stats.h - summaries of timed samples and the straight-line fit of the
// scaling series. No allocation: the benchmark calls these between frames.
#pragma once

struct Summary {
    double median, p25, p75, min, max;
};

// Summary of `count` samples (count >= 1). The samples are not changed.
Summary summarise(const double* samples, int count);

// Least-squares line y = fixed + perItem * x through n points (n >= 2),
// and the largest distance of a point from it, as a percentage of that
// point's y.
struct LineFit {
    double fixed, perItem, maxStrayPercent;
};
LineFit fitLine(const double* x, const double* y, int n);

// Cost of each added item between two points: (y1 - y0) / (x1 - x0).
double addedCost(double x0, double y0, double x1, double y1);
