// Mode 11: the model, a second copy moved and turned by a step that
// changes every frame, and the curve where the two cross painted blue.
// Default view: the eye on the -x side, +z up, screen right = object -y, so
// the second copy's turn about X is a turn in the screen plane and its
// offset along x moves it away from the eye.
#include <GL/gl.h>

#include <cmath>
#include <string>

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/frame_harness.h"

namespace {

const Rgb BLUE = {0, 0, 255};
const Rgb RED = {255, 0, 0};

// A narrow upright bar in the plane x = 0, from z = 0 to z = 80, facing the
// eye: its second copy shows where the copy is put and which way it turns.
const float BAR_LENGTH = 80.0f;
FixtureMesh makeBar() {
    FixtureMesh mesh;
    addGrid(&mesh, {0, 4, 0}, {0, -8, 0}, {0, 0, BAR_LENGTH}, 4);
    return mesh;
}

// A sheet in the plane x = z (leaning back by 45 degrees, still facing the
// eye), y in -60..60, z in -50..50. With the copy step at 0 the second copy,
// turned 50 degrees about X and moved to y + 20, passes through it along
// the line x = z, y = 20 - k z, with k = (1 - cos 50) / sin 50.
const float SHEET_HALF_Z = 50.0f;
FixtureMesh makeLeaningSheet() {
    FixtureMesh mesh;
    addGrid(&mesh, {-SHEET_HALF_Z, 60, -SHEET_HALF_Z}, {0, -120, 0},
            {2 * SHEET_HALF_Z, 0, 2 * SHEET_HALF_Z}, 12);
    return mesh;
}

Vec3 crossingPoint(float z) {
    const double k = (1.0 - std::cos(50.0 * M_PI / 180.0)) / std::sin(50.0 * M_PI / 180.0);
    return {z, (float)(20.0 - k * z), z};
}

// Where the second copy puts a model point for copy step d.
Vec3 secondCopyOf(Vec3 p, int d, double turnDegrees = 50.0) {
    const double a = turnDegrees * M_PI / 180.0;
    return {(float)(p.x + d), (float)(p.y * std::cos(a) - p.z * std::sin(a) + d / 5.0 + 20.0),
            (float)(p.y * std::sin(a) + p.z * std::cos(a))};
}

bool blueNear(const RgbImage& image, Vec3 windowPoint, int radius) {
    const int cx = (int)windowPoint.x, cy = (int)windowPoint.y;
    for (int y = cy - radius; y <= cy + radius; y++)
        for (int x = cx - radius; x <= cx + radius; x++)
            if (x >= 0 && y >= 0 && x < image.width && y < image.height &&
                near(pixelAt(image, x, y), BLUE))
                return true;
    return false;
}

double distanceToSegment(double x, double y, Vec3 a, Vec3 b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t = ((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

class IntersectTest : public FrameTest {
protected:
    RgbImage frameOfMode11() {
        viewer.displayMode = 11;
        return frame();
    }
    bool isYellowAt(Vec3 p) {
        const Vec3 w = project(p);
        return near(pixelAt(lastImage, (int)w.x, (int)w.y), YELLOW);
    }
    RgbImage lastImage;
};

// --- where the second copy goes, and how the step runs ---------------------

TEST_F(IntersectTest, FirstFrameAfterStartUpPutsTheCopyAt100_40_0TurnedBy50Degrees) {
    putInSlot(makeBar(), 1);
    ASSERT_EQ(viewer.intersectOffset, 100);
    lastImage = frameOfMode11();
    saveForInspection(lastImage, "intersect_bar_first_frame");
    EXPECT_EQ(viewer.intersectOffset, 99);

    for (float z : {15.0f, 35.0f, 55.0f, 75.0f}) {
        const Vec3 onBar = {0, 0, z};
        EXPECT_TRUE(isYellowAt(onBar)) << "first copy, z " << z;
        EXPECT_TRUE(isYellowAt(secondCopyOf(onBar, 100))) << "second copy, z " << z;
        // Not unturned, not turned the other way, not left in place.
        EXPECT_FALSE(isYellowAt(secondCopyOf(onBar, 100, 0.0))) << "z " << z;
        EXPECT_FALSE(isYellowAt(secondCopyOf(onBar, 100, -50.0))) << "z " << z;
        const Vec3 turnedInPlace = secondCopyOf(onBar, 100);
        EXPECT_FALSE(isYellowAt({0, turnedInPlace.y - 40, turnedInPlace.z})) << "z " << z;
    }
    // The bars overlap on screen but lie 100 units apart in depth.
    EXPECT_EQ(countColour(lastImage, BLUE), 0);
}

struct StepCase {
    int d;     // intersectOffset before the frame
    int next;  // after it
};

class IntersectStep : public IntersectTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(IntersectStep, FrameDrawsTheCopyAtTheCurrentStepThenAdvances) {
    const StepCase& c = GetParam();
    putInSlot(makeBar(), 1);
    viewer.intersectOffset = c.d;
    lastImage = frameOfMode11();
    EXPECT_EQ(viewer.intersectOffset, c.next);
    for (float z : {25.0f, 50.0f, 75.0f})
        EXPECT_TRUE(isYellowAt(secondCopyOf({0, 0, z}, c.d))) << "z " << z;
}

INSTANTIATE_TEST_SUITE_P(Mode11, IntersectStep,
                         ::testing::Values(StepCase{100, 99}, StepCase{1, 0}, StepCase{0, -1},
                                           StepCase{-98, -99}, StepCase{-99, 100}),
                         [](const ::testing::TestParamInfo<StepCase>& info) {
                             const int d = info.param.d;
                             return (d < 0 ? "minus" : "") + std::to_string(std::abs(d));
                         });

TEST_F(IntersectTest, CopyRisesByAFifthOfTheStepUnrounded) {
    // At step -99 the copy rises by 0.2, not by the 1.0 a rounded fifth
    // would give. Seen from close by (the copy stands 51 units from the
    // eye) the difference moves the bar's edges by several pixels.
    putInSlot(makeBar(), 1);
    viewer.panZ = 350.0f;
    viewer.intersectOffset = -99;
    lastImage = frameOfMode11();
    saveForInspection(lastImage, "intersect_bar_close_minus99");
    for (float z : {10.0f, 15.0f, 20.0f})
        for (float side : {-1.0f, 1.0f}) {
            EXPECT_TRUE(isYellowAt(secondCopyOf({0, side * 3.6f, z}, -99))) << z << " " << side;
            EXPECT_FALSE(isYellowAt(secondCopyOf({0, side * 4.4f, z}, -99))) << z << " " << side;
        }
}

TEST_F(IntersectTest, OtherModesLeaveTheStepAlone) {
    putInSlot(makeBar(), 1);
    frameOfMode11();
    for (int mode : {0, 1, 2, 3, 6, 7, 8, 9, 10, 12}) {
        viewer.displayMode = mode;
        frame();
    }
    EXPECT_EQ(viewer.intersectOffset, 99);
}

// --- the crossing curve -----------------------------------------------------

class IntersectCrossing : public IntersectTest {
protected:
    void SetUp() override {
        IntersectTest::SetUp();
        putInSlot(makeLeaningSheet(), 1);
        viewer.intersectOffset = 0;
        lineStart = project(crossingPoint(-SHEET_HALF_Z));
        lineEnd = project(crossingPoint(SHEET_HALF_Z));
    }
    // The share of samples along the inner part of the crossing that have
    // blue close by.
    double shareOfCrossingWithBlue(const RgbImage& image) {
        int hit = 0, samples = 0;
        for (float z = -40.0f; z <= 40.0f; z += 2.0f, samples++)
            hit += blueNear(image, project(crossingPoint(z)), 4);
        return (double)hit / samples;
    }
    int blueAwayFromTheCrossing(const RgbImage& image, double distance) {
        int n = 0;
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++)
                if (near(pixelAt(image, x, y), BLUE) &&
                    distanceToSegment(x + 0.5, y + 0.5, lineStart, lineEnd) > distance)
                    n++;
        return n;
    }
    Vec3 lineStart, lineEnd;
};

TEST_F(IntersectCrossing, BlueBandRunsAlongTheCrossingAndNowhereElse) {
    const RgbImage image = frameOfMode11();
    saveForInspection(image, "intersect_crossing");
    EXPECT_GE(shareOfCrossingWithBlue(image), 0.9);
    EXPECT_EQ(blueAwayFromTheCrossing(image, 8.0), 0);
    // The sheets overlap on screen far beyond the crossing: yellow there.
    EXPECT_GT(countColour(image, YELLOW), 20000);
    EXPECT_EQ(countColour(image, RED), 0);
}

TEST_F(IntersectCrossing, WithoutTheObjectTheCopiesStayRedAndTheBandStillShows) {
    viewer.showObject = 0;
    const RgbImage image = frameOfMode11();
    saveForInspection(image, "intersect_crossing_no_object");
    EXPECT_GE(shareOfCrossingWithBlue(image), 0.9);
    EXPECT_EQ(blueAwayFromTheCrossing(image, 8.0), 0);
    EXPECT_EQ(countColour(image, YELLOW), 0);
    EXPECT_GT(countColour(image, RED), 20000);
}

TEST_F(IntersectCrossing, NoShiftPaintsNoBlueAndLeavesTheNearerCopyRed) {
    viewer.offsetUnits = 0.0f;
    const RgbImage image = frameOfMode11();
    saveForInspection(image, "intersect_crossing_no_shift");
    EXPECT_EQ(countColour(image, BLUE), 0);
    // The second copy fails GL_LESS against its own pre-pass depth.
    EXPECT_GT(countColour(image, RED), 5000);
    EXPECT_GT(countColour(image, YELLOW), 5000);
}

TEST_F(IntersectCrossing, NegativeShiftPaintsNoBlueAndLeavesBothCopiesRed) {
    viewer.offsetUnits = -0.1f;
    const RgbImage image = frameOfMode11();
    EXPECT_EQ(countColour(image, BLUE), 0);
    EXPECT_EQ(countColour(image, YELLOW), 0);
    EXPECT_GT(countColour(image, RED), 20000);
}

// With widths in screen pixels the shift follows the width, so the band is
// as many pixels wide for a width at any picture size: twice the width,
// twice the band (with a fixed shift it stays as it is).
TEST_F(IntersectCrossing, WithWidthsInPixelsTheBandWidensWithTheWidth) {
    int blue[3];
    const float widths[3] = {1.5f, 3.0f, 6.0f};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(widths[i]);
        viewer.lineWidthPx = widths[i];
        viewer.intersectOffset = 0;
        const RgbImage image = frameOfMode11();
        saveForInspection(image, "intersect_crossing_px_" + std::to_string(i));
        blue[i] = countColour(image, BLUE);
        EXPECT_GE(shareOfCrossingWithBlue(image), 0.9);
        EXPECT_EQ(blueAwayFromTheCrossing(image, 8.0 + widths[i]), 0);
    }
    for (int i = 1; i < 3; i++) {
        EXPECT_GT(blue[i], 1.6 * blue[i - 1]);
        EXPECT_LT(blue[i], 2.4 * blue[i - 1]);
    }
}

// --- what carries over from other modes ------------------------------------

// Mode 0 leaves front faces culled, which would empty the pre-pass; the
// others leave other stencil clear values, depth and polygon state, and a
// near plane of 10 (mode 7).
struct CarryCase {
    int before;
    int showObject;
};

class IntersectCarryOver : public IntersectCrossing, public ::testing::WithParamInterface<CarryCase> {};

TEST_P(IntersectCarryOver, FirstFrameAfterAnotherModeEqualsALaterOneAtTheSameStep) {
    const CarryCase& c = GetParam();
    viewer.showObject = c.showObject;
    viewer.displayMode = c.before;
    frame();
    viewer.intersectOffset = 0;
    const RgbImage first = frameOfMode11();
    viewer.intersectOffset = 0;
    const RgbImage later = frameOfMode11();
    saveForInspection(first, "intersect_after_" + std::to_string(c.before) + "_object" +
                                 std::to_string(c.showObject));
    EXPECT_EQ(countDifferent(first, later), 0);
    EXPECT_GE(shareOfCrossingWithBlue(first), 0.9);
    EXPECT_EQ(blueAwayFromTheCrossing(first, 8.0), 0);
}

INSTANTIATE_TEST_SUITE_P(Mode11, IntersectCarryOver,
                         ::testing::Values(CarryCase{0, 1}, CarryCase{0, 0}, CarryCase{8, 0},
                                           CarryCase{12, 0}, CarryCase{2, 0}, CarryCase{7, 0}),
                         [](const ::testing::TestParamInfo<CarryCase>& info) {
                             return "after" + std::to_string(info.param.before) + "_object" +
                                    std::to_string(info.param.showObject);
                         });

}  // namespace
