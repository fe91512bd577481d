// compositions.h - recipes that combine the passes with depth shifts and
// stencil counting, and the display modes built on them.
//
// Each recipe is a fixed sequence of GL state calls and passes; the order is
// the algorithm, so keep it when editing. Pitfall: graphics state carries
// over between frames, and every recipe sets what it relies on.
#pragma once

void drawRidges();
// drawRidges right after drawObjectWithSilhouettes under the same transform:
// the same pixels, without the object pass where that is proven to change
// nothing (render/edge_fins.cpp).
void drawRidgesOverObject();
void drawValleys();
void drawValleysAndIntersections();
void drawIntersections();

// Mode 11's second copy at step d (viewer.intersectOffset): moved by
// (d, d / 5 + 20, 0), then turned 50 degrees about X. Multiplies the
// current matrix, on top of the view transform.
void applySecondCopyTransform(int d);

void displayMode6();   // "Silhouettes"
void displayMode7();   // "Ridges"
void displayMode8();   // "Valleys"
void displayMode9();   // "Sil and Ridges"
void displayMode10();  // "Sil, Ridges and Valley"
void displayMode11();  // "Intersect"
void displayMode12();  // "Valley and Intersect"
