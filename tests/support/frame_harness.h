// frame_harness.h - draw real frames in an offscreen context and look at
// their pixels.
//
// FrameTest gives every test a fresh context in the viewer's start-up state
// (default ViewerState, initial GL state, projection and base view, window
// 640 x 480), with empty model slots: put a fixture mesh in a slot, set the
// state, call frame(), inspect the image.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/vecmath.h"
#include "picture/png_image.h"

struct Rgb {
    int r, g, b;
};

// Colour of pixel (x, y), y counted from the top row.
Rgb pixelAt(const RgbImage& image, int x, int y);
bool near(Rgb a, Rgb b, int tolerance = 2);
// Pixels whose colour is within `tolerance` of `colour`.
int countColour(const RgbImage& image, Rgb colour, int tolerance = 2);
int countNotColour(const RgbImage& image, Rgb colour, int tolerance = 2);
// Pixels equal in both images (same size assumed).
int countDifferent(const RgbImage& a, const RgbImage& b);
// Saves the image under the build's test output folder; returns the path.
std::string saveForInspection(const RgbImage& image, const std::string& name);

// Which pixels of a frame the object covers, row by row from the top.
struct Coverage {
    int width = 0, height = 0;
    std::vector<char> covered;  // 1 where the object is
    bool at(int x, int y) const { return covered[y * width + x] != 0; }
};

constexpr Rgb WHITE = {255, 255, 255};
constexpr Rgb BLACK = {0, 0, 0};
constexpr Rgb YELLOW = {255, 255, 0};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new context in the start-up graphics state and view, its drawing
    // area width x height (the projection built with that aspect). The
    // model store and ViewerState's settings are left as they are.
    void restartContext(int width = 640, int height = 480);
    // display() as the viewer runs it, then the drawing area's pixels.
    RgbImage frame();
    // The window position (x right, y down, top row 0) and the window depth
    // of an object-space point under the current view transform.
    Vec3 project(Vec3 point);
    // The outline of a mode 1 frame: mode 1 fills the object and draws no
    // line, so every pixel not exactly white is the object's. displayMode
    // is left as it was.
    Coverage modeOneCoverage();
};
