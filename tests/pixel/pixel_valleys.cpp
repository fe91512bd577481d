// Valleys (modes 8 and 10) and valleys with self-intersections (mode 12),
// drawn on small folds and sheets in the default view: the eye on the -x
// side, +z up, screen right = object -y.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/frame_harness.h"

namespace {

const Rgb DARK_BLUE = {0, 0, 51};  // glColor3f(0, 0, 0.2)
const Rgb RIDGE_GREY = {51, 51, 51};

const float FOLD_WIDTH = 100.0f;
const float FOLD_HEIGHT = 150.0f;

// Two sheets standing on the z axis, both facing the eye: one in the plane
// x = 0, the other turned by `degrees` about z, so that they pass through
// each other along the z axis (screen column 320).
FixtureMesh makeCrossingSheets(float degrees, float size = 120.0f, int n = 8) {
    FixtureMesh mesh = makeSheet(size, n);
    const double a = degrees * M_PI / 180.0;
    const float c = (float)std::cos(a), s = (float)std::sin(a);
    FixtureMesh turned = makeSheet(size, n);
    const int base = (int)mesh.vertices.size();
    for (Vec3 v : turned.vertices) mesh.vertices.push_back({c * v.x - s * v.y, s * v.x + c * v.y, v.z});
    for (int i : turned.indices) mesh.indices.push_back(base + i);
    return mesh;
}

// Where a vertical line of the model (x = 0, y = 0, z from -h/2 to h/2)
// lands on screen, trimmed at both ends so that the ends of the band,
// where fins and outlines meet, do not count.
struct ScreenLine {
    int column;
    int top, bottom;  // rows, top < bottom
};

struct BandMeasure {
    int rows = 0;        // rows looked at
    int rowsHit = 0;     // rows with the colour within the window
    double meanWidth = 0;  // pixels of the colour per row, on average
};

// Looks for `colour` within `halfWidth` pixels of the line, row by row.
BandMeasure measureBand(const RgbImage& image, const ScreenLine& line, Rgb colour, int halfWidth = 4) {
    BandMeasure m;
    int total = 0;
    for (int y = line.top; y <= line.bottom; y++) {
        int inRow = 0;
        for (int x = line.column - halfWidth; x <= line.column + halfWidth; x++)
            inRow += near(pixelAt(image, x, y), colour);
        m.rows++;
        m.rowsHit += inRow > 0;
        total += inRow;
    }
    m.meanWidth = m.rows ? (double)total / m.rows : 0;
    return m;
}

class ValleyTest : public FrameTest {
protected:
    ScreenLine zAxis(float height) {
        const Vec3 top = project({0, 0, height / 2});
        const Vec3 bottom = project({0, 0, -height / 2});
        return {(int)std::lround(top.x), (int)top.y + 10, (int)bottom.y - 10};
    }
    RgbImage frameInMode(int mode) {
        viewer.displayMode = mode;
        return frame();
    }
};

// --- mode 8 on folds: which bends count as valleys -------------------------

struct FoldCase {
    const char* name;
    float angle;  // between the two face normals, degrees
    bool convex;
    float offsetUnits;
    bool band;  // painted dark blue along the fold
};

class ValleyFold : public ValleyTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(ValleyFold, DarkBlueBandAlongTheFoldOnlyForSharpConcaveBends) {
    const FoldCase& c = GetParam();
    putInSlot(makeFold(c.angle, c.convex, FOLD_WIDTH, FOLD_HEIGHT), 1);
    viewer.offsetUnits = c.offsetUnits;
    const RgbImage image = frameInMode(8);
    saveForInspection(image, std::string("valleys_fold_") + c.name);

    const BandMeasure band = measureBand(image, zAxis(FOLD_HEIGHT), DARK_BLUE);
    ASSERT_GT(band.rows, 100);
    if (c.band) {
        EXPECT_GE(band.rowsHit, band.rows * 95 / 100) << "rows along the fold without dark blue";
    } else {
        EXPECT_EQ(band.rowsHit, 0) << "a dark blue band along a fold that is no valley";
    }
    // The rest of the surface stays yellow.
    EXPECT_GT(countColour(image, YELLOW), 10000);
    if (c.band)
        EXPECT_LT(countColour(image, DARK_BLUE), 1000);
    else
        EXPECT_EQ(countColour(image, DARK_BLUE), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Mode8, ValleyFold,
    ::testing::Values(FoldCase{"concave60", 60, false, 0.1f, true},
                      FoldCase{"concave30", 30, false, 0.1f, false},
                      FoldCase{"flatSeam", 0, false, 0.1f, false},
                      FoldCase{"convex60", 60, true, 0.1f, false},
                      FoldCase{"convex120", 120, true, 0.1f, false}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

TEST_F(ValleyTest, NoShiftOrANegativeShiftPaintsNothingAtAll) {
    // Without a positive shift no fin can count down more than up, so not
    // even a stray pixel may turn dark blue.
    putInSlot(makeFold(60, false, FOLD_WIDTH, FOLD_HEIGHT), 1);
    for (float units : {0.0f, -0.1f, -1.0f}) {
        viewer.offsetUnits = units;
        const RgbImage image = frameInMode(8);
        EXPECT_EQ(countColour(image, DARK_BLUE), 0) << "offsetUnits " << units;
        EXPECT_GT(countColour(image, YELLOW), 30000) << "offsetUnits " << units;
    }
}

TEST_F(ValleyTest, FlatSheetIsNotPainted) {
    putInSlot(makeSheet(150.0f, 12), 1);
    const RgbImage image = frameInMode(8);
    saveForInspection(image, "valleys_flat_sheet");
    const int yellow = countColour(image, YELLOW);
    EXPECT_GT(yellow, 25000);
    EXPECT_EQ(countColour(image, DARK_BLUE), 0);
}

TEST_F(ValleyTest, LargerShiftWidensTheBand) {
    // Long fins dip deeper behind the neighbouring face than the default
    // shift reaches, so a larger shift takes in more of each fin.
    putInSlot(makeFold(60, false, FOLD_WIDTH, FOLD_HEIGHT), 1);
    viewer.lineWidth = 10.0f;
    const ScreenLine fold = zAxis(FOLD_HEIGHT);
    std::vector<double> widths;
    for (float units : {0.03f, 0.1f, 0.3f}) {
        viewer.offsetUnits = units;
        const RgbImage image = frameInMode(8);
        saveForInspection(image, "valleys_shift_" + std::to_string((int)std::lround(units * 100)));
        const BandMeasure band = measureBand(image, fold, DARK_BLUE, 30);
        EXPECT_GE(band.rowsHit, band.rows * 95 / 100) << "offsetUnits " << units;
        widths.push_back(band.meanWidth);
    }
    EXPECT_GT(widths[1], widths[0] + 3.0);
    EXPECT_GT(widths[2], widths[1] + 3.0);
}

TEST_F(ValleyTest, RaisingTheThresholdTurnsAGentlerFoldIntoAValley) {
    // 30 degrees apart counts once the threshold exceeds 90 - 30 degrees.
    putInSlot(makeFold(30, false, FOLD_WIDTH, FOLD_HEIGHT), 1);
    viewer.sharpThreshold = (float)(70.0 * M_PI / 180.0);
    const RgbImage image = frameInMode(8);
    const BandMeasure band = measureBand(image, zAxis(FOLD_HEIGHT), DARK_BLUE);
    EXPECT_GE(band.rowsHit, band.rows * 95 / 100);
}

// --- mode 12: valleys and self-intersections, in black ---------------------

TEST_F(ValleyTest, Mode12PaintsTheLineWhereTwoSheetsCross) {
    putInSlot(makeCrossingSheets(30.0f), 1);
    const RgbImage image = frameInMode(12);
    saveForInspection(image, "valleys_mode12_crossing");
    const BandMeasure band = measureBand(image, zAxis(120.0f), BLACK);
    EXPECT_GE(band.rowsHit, band.rows * 95 / 100);
    // Away from the crossing the sheets lie far apart in depth.
    int blackAway = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            if (std::abs(x - 320) > 12) blackAway += near(pixelAt(image, x, y), BLACK);
    EXPECT_EQ(blackAway, 0);
    EXPECT_GT(countColour(image, YELLOW), 15000);
}

TEST_F(ValleyTest, Mode12LeavesASingleSheetUnpainted) {
    putInSlot(makeSheet(120.0f, 8), 1);
    const RgbImage image = frameInMode(12);
    const BandMeasure band = measureBand(image, zAxis(120.0f), BLACK);
    EXPECT_EQ(band.rowsHit, 0);
    EXPECT_GT(countColour(image, YELLOW), 15000);
    EXPECT_EQ(countColour(image, BLACK), 0);
}

TEST_F(ValleyTest, Mode12PaintsTheValleyOfAConcaveFoldBlack) {
    putInSlot(makeFold(60, false, FOLD_WIDTH, FOLD_HEIGHT), 1);
    const RgbImage image = frameInMode(12);
    const BandMeasure band = measureBand(image, zAxis(FOLD_HEIGHT), BLACK);
    EXPECT_GE(band.rowsHit, band.rows * 95 / 100);
    EXPECT_EQ(countColour(image, DARK_BLUE), 0);
}

TEST_F(ValleyTest, Mode12WithoutShiftPaintsNothing) {
    // The visible surface fails GL_LESS against its own depth.
    putInSlot(makeCrossingSheets(30.0f), 1);
    viewer.offsetUnits = 0.0f;
    const RgbImage image = frameInMode(12);
    EXPECT_EQ(countColour(image, BLACK), 0);
    EXPECT_GT(countColour(image, YELLOW), 15000);
}

// --- what carries over from one frame to the next --------------------------

// Mode 0 leaves front faces culled, mode 11 a stencil clear value of 0,
// mode 12 one of 2, mode 2 back faces as lines, mode 7 a near plane of 10:
// none of it may change the first valley frame.
struct CarryCase {
    int before;
    int mode;
};

class ValleyCarryOver : public ValleyTest, public ::testing::WithParamInterface<CarryCase> {};

TEST_P(ValleyCarryOver, FirstFrameAfterAnotherModeEqualsTheNext) {
    const CarryCase& c = GetParam();
    putInSlot(makeFold(60, false, FOLD_WIDTH, FOLD_HEIGHT), 1);
    frameInMode(c.before);
    const RgbImage first = frameInMode(c.mode);
    const RgbImage second = frame();
    const std::string name =
        "valleys_after_" + std::to_string(c.before) + "_mode" + std::to_string(c.mode);
    saveForInspection(first, name + "_first");
    EXPECT_EQ(countDifferent(first, second), 0);
    // And the picture is the valley picture, not an empty one.
    const Rgb paint = c.mode == 12 ? BLACK : DARK_BLUE;
    const BandMeasure band = measureBand(first, zAxis(FOLD_HEIGHT), paint);
    EXPECT_GE(band.rowsHit, band.rows * 95 / 100);
}

INSTANTIATE_TEST_SUITE_P(Modes8And12, ValleyCarryOver,
                         ::testing::Values(CarryCase{8, 8}, CarryCase{0, 8}, CarryCase{11, 8},
                                           CarryCase{12, 8}, CarryCase{2, 8}, CarryCase{7, 8},
                                           CarryCase{12, 12}, CarryCase{0, 12}, CarryCase{11, 12},
                                           CarryCase{8, 12}),
                         [](const ::testing::TestParamInfo<CarryCase>& info) {
                             return "after" + std::to_string(info.param.before) + "_mode" +
                                    std::to_string(info.param.mode);
                         });

TEST_F(ValleyTest, FirstFrameAfterStartUpEqualsTheNext) {
    putInSlot(makeFold(60, false, FOLD_WIDTH, FOLD_HEIGHT), 1);
    const RgbImage first = frameInMode(8);
    EXPECT_EQ(countDifferent(first, frame()), 0);
}

TEST_F(ValleyTest, StencilIsRefilledWithTheStartCountAfterEachFrame) {
    putInSlot(makeFold(60, false, FOLD_WIDTH, FOLD_HEIGHT), 1);
    for (int mode : {8, 12, 8}) {
        frameInMode(mode);
        std::vector<unsigned char> stencil(640 * 480);
        glReadPixels(0, 0, 640, 480, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
        const unsigned char expected = mode == 12 ? 2 : 1;
        EXPECT_EQ(std::count(stencil.begin(), stencil.end(), expected), (long)stencil.size())
            << "mode " << mode;
    }
}

TEST_F(ValleyTest, Mode10ShowsValleysRidgesAndSilhouettes) {
    // The same valley as mode 8, over the object drawn with its
    // silhouettes and ridges; the mode leaves key m's flag off.
    putInSlot(makeFold(60, false, FOLD_WIDTH, FOLD_HEIGHT), 1);
    const RgbImage image = frameInMode(10);
    saveForInspection(image, "valleys_mode10_fold");
    const BandMeasure band = measureBand(image, zAxis(FOLD_HEIGHT), DARK_BLUE);
    EXPECT_GE(band.rowsHit, band.rows * 95 / 100);
    EXPECT_EQ(viewer.withRidges, 0);
}

// Black pixels in the ring just outside a sphere's outline, where its
// silhouette band lies.
int blackAroundOutline(const RgbImage& image, double outlineRadius) {
    int n = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            const double r = std::hypot(x + 0.5 - 320.0, y + 0.5 - 240.0);
            if (r > outlineRadius - 3 && r < outlineRadius + 6) n += near(pixelAt(image, x, y), BLACK);
        }
    return n;
}

TEST_F(ValleyTest, WithKeyMValleysDrawSilhouettesButValleysAndIntersectionsDoNot) {
    putInSlot(makeSphere(100.0f), 1);
    const double outline = 240.0 * std::tan(std::asin(100.0 / 500.0)) / std::tan(M_PI / 8);
    keyboard('m', 0, 0);
    const RgbImage valleys = frameInMode(8);
    const RgbImage both = frameInMode(12);
    saveForInspection(valleys, "valleys_sphere_mode8_key_m");
    saveForInspection(both, "valleys_sphere_mode12_key_m");
    EXPECT_GT(blackAroundOutline(valleys, outline), 300);
    EXPECT_EQ(blackAroundOutline(both, outline), 0);
    EXPECT_GT(countColour(both, YELLOW), 30000);
}

TEST_F(ValleyTest, AfterMode10Mode6DrawsNoRidgesEvenIfKeyMHadSetThem) {
    putInSlot(makeFold(60, true, FOLD_WIDTH, FOLD_HEIGHT), 1);  // a ridge
    keyboard('m', 0, 0);
    ASSERT_EQ(viewer.withRidges, 1);
    menu(6);
    const RgbImage withRidges = frame();
    saveForInspection(withRidges, "valleys_mode6_with_ridges");
    const ScreenLine fold = zAxis(FOLD_HEIGHT);
    ASSERT_GE(measureBand(withRidges, fold, RIDGE_GREY).rowsHit, fold.bottom - fold.top)
        << "the fixture must show a ridge in mode 6 with key m";

    menu(10);
    frame();
    menu(6);
    const RgbImage after = frame();
    saveForInspection(after, "valleys_mode6_after_mode10");
    EXPECT_EQ(viewer.withRidges, 0);
    EXPECT_EQ(measureBand(after, fold, RIDGE_GREY).rowsHit, 0);
    EXPECT_EQ(countColour(after, RIDGE_GREY), 0);
}

// --- whole bands at the default settings -----------------------------------

// The default fin is under a pixel long on screen, so a valley band is one
// pixel thin and every fragment next to the fold counts: a tie margin that
// takes away the fragments just behind the surface leaves a row of dashes.
// The band must be one 8-connected piece along the fold.
struct WholeBandCase {
    const char* name;
    float angle;  // between the two face normals, degrees
    int mode;
    float rotX, rotY;
};

// 8-connected pieces of `colour` within `halfWidth` pixels of the screen
// segment from `a` to `b`, and the share of the segment's length that the
// pixels of the largest piece span.
struct Pieces {
    int count = 0;
    double spanOfLargest = 0;
};

Pieces piecesAlong(const RgbImage& image, Vec3 a, Vec3 b, Rgb colour, float halfWidth = 3.0f) {
    const int w = image.width, h = image.height;
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    std::vector<int> label(w * h, 0);
    std::vector<float> along(w * h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float px = x + 0.5f - a.x, py = y + 0.5f - a.y;
            const float t = (px * dx + py * dy) / len2;
            const float ex = px - t * dx, ey = py - t * dy;
            if (t < 0 || t > 1 || ex * ex + ey * ey > halfWidth * halfWidth) continue;
            if (near(pixelAt(image, x, y), colour)) label[y * w + x] = -1;
            along[y * w + x] = t;
        }
    Pieces result;
    std::vector<int> stack;
    for (int start = 0; start < w * h; start++) {
        if (label[start] != -1) continue;
        result.count++;
        float lo = 1, hi = 0;
        stack.push_back(start);
        label[start] = result.count;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            lo = std::min(lo, along[i]);
            hi = std::max(hi, along[i]);
            const int x = i % w, y = i / w;
            for (int v = y - 1; v <= y + 1; v++)
                for (int u = x - 1; u <= x + 1; u++)
                    if (u >= 0 && v >= 0 && u < w && v < h && label[v * w + u] == -1) {
                        label[v * w + u] = result.count;
                        stack.push_back(v * w + u);
                    }
        }
        result.spanOfLargest = std::max(result.spanOfLargest, (double)(hi - lo));
    }
    return result;
}

class WholeValleyBand : public ValleyTest, public ::testing::WithParamInterface<WholeBandCase> {};

TEST_P(WholeValleyBand, IsOnePieceAlongTheFoldAtTheDefaultSettings) {
    const WholeBandCase& c = GetParam();
    putInSlot(makeFold(c.angle, false, FOLD_WIDTH, FOLD_HEIGHT), 1);
    viewer.rotX = c.rotX;
    viewer.rotY = c.rotY;
    ASSERT_FLOAT_EQ(viewer.lineWidth, 0.7f);  // the default, where the band is thinnest
    const RgbImage image = frameInMode(c.mode);
    saveForInspection(image, std::string("valleys_whole_") + c.name);
    // The fold line, less its ends, where fins and outlines meet.
    const float end = FOLD_HEIGHT / 2 - 10;
    const Pieces p = piecesAlong(image, project({0, 0, end}), project({0, 0, -end}),
                                 c.mode == 12 ? BLACK : DARK_BLUE);
    EXPECT_EQ(p.count, 1) << "the band along the fold is broken into pieces";
    EXPECT_GT(p.spanOfLargest, 0.95) << "the band does not run the length of the fold";
}

INSTANTIATE_TEST_SUITE_P(
    Views, WholeValleyBand,
    ::testing::Values(WholeBandCase{"fold60_default_view", 60, 8, -90, 90},
                      WholeBandCase{"fold60_from_above_left", 60, 8, -60, 60},
                      WholeBandCase{"fold60_from_below_right", 60, 8, -120, 120},
                      WholeBandCase{"fold50_default_view", 50, 8, -90, 90},
                      WholeBandCase{"fold50_from_above_right", 50, 8, -60, 120},
                      WholeBandCase{"fold120_from_above", 120, 8, -75, 90},
                      WholeBandCase{"fold120_from_below", 120, 8, -105, 90},
                      WholeBandCase{"fold60_mode10", 60, 10, -60, 120},
                      WholeBandCase{"fold60_mode12", 60, 12, -120, 60},
                      WholeBandCase{"fold120_mode12", 120, 12, -105, 90}),
    [](const ::testing::TestParamInfo<WholeBandCase>& info) { return std::string(info.param.name); });

}  // namespace
