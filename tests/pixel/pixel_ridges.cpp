// Ridge bands (modes 7 and 9) on folds and a flat sheet, the near plane
// that mode 7 leaves to the modes after it, and the one GL error check.
//
// The folds stand on the z axis facing the eye (on the -x side; screen
// right = object -y), brought to 100 units from the eye with panZ so that
// the default lineWidth of 0.7 makes a band several pixels wide.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "render/fin_geometry.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/frame_harness.h"

namespace {

const Rgb RIDGE_GREY = {51, 51, 51};  // glColor3fv({0.2, 0.2, 0.2})
const float FOLD_WIDTH = 30.0f;
const float FOLD_HEIGHT = 60.0f;
const float CLOSE = 400.0f;  // panZ: the model's origin 100 units from the eye

bool isRidge(Rgb p) { return near(p, RIDGE_GREY, 1); }

// Keys through the real handler, with their console echoes kept off the
// test log.
void press(const std::string& keys) {
    testing::internal::CaptureStdout();
    for (char key : keys) keyboard((unsigned char)key, 0, 0);
    testing::internal::GetCapturedStdout();
}

class Ridges : public FrameTest {
protected:
    void showFold(float degrees, bool convex = true) {
        putInSlot(makeFold(degrees, convex, FOLD_WIDTH, FOLD_HEIGHT), 1);
        viewer.panZ = CLOSE;
        viewer.displayMode = 7;
    }

    // The rows of the fold line's middle 80 %, and its column.
    std::vector<int> foldRows() {
        const Vec3 top = project({0, 0, 0.4f * FOLD_HEIGHT}), bottom = project({0, 0, -0.4f * FOLD_HEIGHT});
        std::vector<int> rows;
        for (int y = (int)top.y; y <= (int)bottom.y; y++) rows.push_back(y);
        return rows;
    }

    // Share of those rows with a ridge pixel within 12 columns of the fold.
    double bandedRows(const RgbImage& image) {
        const int column = (int)project({0, 0, 0}).x;
        const std::vector<int> rows = foldRows();
        int banded = 0;
        for (int y : rows) {
            bool any = false;
            for (int x = column - 12; x <= column + 12; x++) any = any || isRidge(pixelAt(image, x, y));
            banded += any;
        }
        return (double)banded / rows.size();
    }
};

TEST_F(Ridges, FoldFixturesFaceTheEyeAndBendTheWayTheySay) {
    for (bool convex : {true, false}) {
        const FixtureMesh mesh = makeFold(60.0f, convex, FOLD_WIDTH, FOLD_HEIGHT);
        putInSlot(mesh, 1);
        viewer.panZ = CLOSE;
        // Every face turns to the eye, 100 units out on -x.
        const Vec3 eye = {-100.0f, 0, 0};
        for (int t = 0; t < models[1].triangleCount; t++)
            ASSERT_TRUE(isFrontFacing(&models[1].triangles[t], &eye)) << t;
        // Window depth: a convex fold's line is nearer than its outer edges.
        const float across = FOLD_WIDTH * std::cos(M_PI / 6);
        const float fold = project({0, 0, 0}).z;
        for (float y : {across, -across}) {
            const float edge = project({convex ? 15.0f : -15.0f, y, 0}).z;
            EXPECT_EQ(fold < edge, convex) << y;
        }
    }
}

// Bands along the fold: a convex edge is marked when its faces bend by more
// than 90 degrees minus sharpThreshold (45 degrees at the start). Each key
// press of t or T moves the threshold by 0.01 radians (0.573 degrees).
struct Fold {
    const char* name;
    float degrees;
    bool convex;
    std::string keys;
    bool band;
};

void PrintTo(const Fold& f, std::ostream* os) { *os << f.name; }

class RidgeThreshold : public Ridges, public ::testing::WithParamInterface<Fold> {};

TEST_P(RidgeThreshold, MarksTheFoldOnlyWhenItBendsMoreThanTheThresholdAllows) {
    const Fold& c = GetParam();
    showFold(c.degrees, c.convex);
    press(c.keys);
    const RgbImage image = frame();
    saveForInspection(image, std::string("ridge_") + c.name);
    const double banded = bandedRows(image);
    if (c.band) {
        EXPECT_GT(banded, 0.95);
    } else {
        EXPECT_EQ(banded, 0.0);
    }
    // The object itself is yellow, and the band the one grey.
    EXPECT_GT(countColour(image, YELLOW, 0), 60000);
}

INSTANTIATE_TEST_SUITE_P(
    Folds, RidgeThreshold,
    ::testing::Values(Fold{"Convex60", 60, true, "", true},           // 60 > 45
                      Fold{"Convex30", 30, true, "", false},          // 30 < 45
                      Fold{"Concave60", 60, false, "", false},        // a valley, not a ridge
                      Fold{"Convex30Raised24", 30, true, std::string(24, 't'), false},  // 58.8 degrees
                      Fold{"Convex30Raised30", 30, true, std::string(30, 't'), true},   // 62.2 degrees
                      Fold{"Convex60Lowered20", 60, true, std::string(20, 'T'), true},  // 33.5 degrees
                      Fold{"Convex60Lowered30", 60, true, std::string(30, 'T'), false}),  // 27.8
    [](const ::testing::TestParamInfo<Fold>& info) { return std::string(info.param.name); });

// The band is the two fins on the fold, each lineWidth long in object
// units: the right strip's fin reaches over the left strip and the other
// way round. Its ends on screen are where the fins' outer edges project.
struct Width {
    const char* name;
    int presses;  // of key l (+0.1) from 0.7
    float panZ;
};

void PrintTo(const Width& w, std::ostream* os) { *os << w.name; }

class RidgeWidth : public Ridges, public ::testing::WithParamInterface<Width> {};

TEST_P(RidgeWidth, BandIsLineWidthWideInObjectUnits) {
    const Width& c = GetParam();
    showFold(60.0f);
    viewer.panZ = c.panZ;
    press(std::string(c.presses, 'l'));
    ASSERT_NEAR(viewer.lineWidth, 0.7 + 0.1 * c.presses, 1e-5);
    const RgbImage image = frame();
    saveForInspection(image, std::string("ridge_width_") + c.name);

    // F = -cos(theta) N + sin(theta) S, at theta + 30 degrees from +x.
    const double w = viewer.lineWidth, angle = viewer.sharpThreshold + M_PI / 6;
    const float fx = (float)(w * std::cos(angle)), fy = (float)(w * std::sin(angle));
    const std::vector<int> rows = foldRows();
    for (int y : {rows[rows.size() / 4], rows[rows.size() / 2], rows[3 * rows.size() / 4]}) {
        // Object z of this row does not change x: the fold stands upright.
        const float left = project({fx, fy, 0}).x, right = project({fx, -fy, 0}).x;
        int first = -1, last = -1;
        for (int x = (int)left - 6; x <= (int)right + 6; x++)
            if (isRidge(pixelAt(image, x, y))) {
                if (first < 0) first = x;
                last = x;
            }
        ASSERT_GE(first, 0) << "row " << y;
        EXPECT_NEAR(first + 0.5, left, 1.0) << "row " << y;
        EXPECT_NEAR(last + 0.5, right, 1.0) << "row " << y;
        for (int x = first; x <= last; x++) EXPECT_TRUE(isRidge(pixelAt(image, x, y))) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, RidgeWidth,
    ::testing::Values(Width{"Default", 0, CLOSE}, Width{"Double", 7, CLOSE},
                      Width{"Fourfold", 21, CLOSE},
                      // Twice as far: the same object width, half the pixels.
                      Width{"FourfoldFarther", 21, CLOSE - 100.0f}),
    [](const ::testing::TestParamInfo<Width>& info) { return std::string(info.param.name); });

// The flat sheet in mode 7 after `before` (0: none), which may leave back
// faces (mode 2) or front faces (mode 3) drawn as lines: then the ridge
// fins of one side are filled and those of the other outlined, and each
// kind needs its own polygon offset to lose the tie with the surface.
struct SheetCase {
    const char* name;
    int before;
};

class RidgeFlatSheet : public Ridges, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(RidgeFlatSheet, ShowsNoBandInsideItsOutline) {
    putInSlot(makeSheet(60.0f, 8), 1);
    viewer.panZ = CLOSE;
    // Centred, the quads' diagonals run exactly through pixel centres: each
    // fin's base edge ties there with the surface in depth.
    const Coverage filled = modeOneCoverage();
    if (GetParam().before != 0) {
        viewer.displayMode = GetParam().before;
        frame();
    }
    viewer.displayMode = 7;
    const RgbImage image = frame();
    saveForInspection(image, std::string("ridge_flat_sheet_") + GetParam().name);

    // Square outline from mode 1; classify by distance from it in x and y.
    int minX = image.width, maxX = -1, minY = image.height, maxY = -1;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            if (filled.at(x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GT(maxX - minX, 300);
    int inside = 0, insideRidge = 0, rim = 0, rimRidge = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            const int outX = std::max(minX - x, x - maxX), outY = std::max(minY - y, y - maxY);
            const int out = std::max(outX, outY);  // > 0 outside the square
            const bool ridge = isRidge(pixelAt(image, x, y));
            if (out <= -2) {
                inside++;
                insideRidge += ridge;
            } else if (out == 1 && std::min(outX, outY) < -4) {  // along a side, not at a corner
                rim++;
                rimRidge += ridge;
            }
        }
    EXPECT_EQ(insideRidge, 0) << "of " << inside;
    // The boundary edges' fins reach past the outline onto the background.
    EXPECT_GT(rimRidge, rim * 95 / 100);
}

INSTANTIATE_TEST_SUITE_P(After, RidgeFlatSheet,
                         ::testing::Values(SheetCase{"fresh", 0}, SheetCase{"afterWireframe", 2},
                                           SheetCase{"afterWirefilled", 3}),
                         [](const ::testing::TestParamInfo<SheetCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Ridges, WithoutTheObjectRidgeBandsDoNotShowInColour) {
    showFold(60.0f);
    viewer.showObject = 0;
    RgbImage image = frame();
    EXPECT_EQ(countNotColour(image, WHITE, 0), 0) << "mode 7 writes depth only";
    viewer.displayMode = 9;
    image = frame();
    saveForInspection(image, "ridge_no_object_mode9");
    EXPECT_EQ(countColour(image, RIDGE_GREY, 1), 0) << "mode 9 shows only the silhouettes";
}

// Mode 7 moves the near plane to 10 and the modes without a projection of
// their own keep it. Two sheets facing the eye: a small one 5 units from
// it, covering most of the window, and a larger one 50 units away behind it.
class NearPlane : public FrameTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FixtureMesh mesh = makeSheet(2.0f, 2);
        for (Vec3& v : mesh.vertices) v.x -= 45.0f;
        const FixtureMesh far = makeSheet(6.0f, 2);
        const int base = (int)mesh.vertices.size();
        for (Vec3 v : far.vertices) mesh.vertices.push_back(v);
        for (int i : far.indices) mesh.indices.push_back(base + i);
        putInSlot(mesh, 1);
        viewer.panZ = 450.0f;
    }
    int drawn(int mode) {
        viewer.displayMode = mode;
        const RgbImage image = frame();
        saveForInspection(image, "near_plane_mode" + std::to_string(mode));
        return countNotColour(image, WHITE, 0);
    }
};

TEST_P(NearPlane, AfterMode7ThePartWithinTenUnitsOfTheEyeIsGone) {
    const int mode = GetParam();
    const int before = drawn(mode);  // near plane 1 from start-up
    EXPECT_GT(before, 40000);
    const int ridges = drawn(7);
    EXPECT_LT(ridges, 8000);
    EXPECT_GT(ridges, 3000);
    const int after = drawn(mode);
    EXPECT_LT(after, 8000);
    EXPECT_GT(after, 3000);
}

INSTANTIATE_TEST_SUITE_P(Modes, NearPlane, ::testing::Values(1, 9),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Mode" + std::to_string(info.param);
                         });

// The only GL error check: drawRidges reports whatever error any call has
// recorded since the last check, once, and draws on.
TEST_F(Ridges, RecordedGlErrorIsReportedOnceByTheNextRidgePass) {
    showFold(60.0f);
    viewer.displayMode = 9;
    testing::internal::CaptureStdout();
    const RgbImage clean = frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    glEnable(0xFFFF);  // GL_INVALID_ENUM
    testing::internal::CaptureStdout();
    const RgbImage reported = frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "oops! Bad gl command after curobjSimple!\n");
    EXPECT_EQ(countDifferent(clean, reported), 0) << "drawing goes on";

    testing::internal::CaptureStdout();
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the check cleared the flag";
}

}  // namespace
