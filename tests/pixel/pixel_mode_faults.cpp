// Slips in the order of a mode body or in what a composition leaves
// behind, which the per-mode tests do not see: the start-up mode against
// mode 7 and against mode 6 with ridges, the plain and silhouette modes
// after each stencil composition, and mode 12 on two surfaces that tie in
// depth.
//
// Default view: the eye on the -x side, +z up, screen right = object -y.
#include <string>

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/frame_harness.h"

namespace {

const Rgb RIDGE_GREY = {51, 51, 51};  // glColor3fv({0.2, 0.2, 0.2})

class ModeFaults : public FrameTest {
protected:
    RgbImage frameInMode(int mode) {
        viewer.displayMode = mode;
        return frame();
    }
};

// --- mode 9 draws the ridge band that mode 7 draws ---------------------------

// A convex 60 degree fold (a ridge at the default threshold) 100 units from
// the eye, where the default lineWidth of 0.7 makes a band several pixels
// wide along the fold line (the z axis).
const float FOLD_WIDTH = 30.0f;
const float FOLD_HEIGHT = 60.0f;
const float CLOSE = 400.0f;  // panZ

struct FoldBand {
    int rows = 0;        // rows along the middle 80 % of the fold
    int rowsBanded = 0;  // of those, with ridge grey within 12 columns
    int pixels = 0;      // ridge grey pixels within 12 columns, all rows
};

class RidgeBandOfMode9 : public ModeFaults {
protected:
    FoldBand measure(const RgbImage& image) {
        const int column = (int)project({0, 0, 0}).x;
        const int top = (int)project({0, 0, 0.4f * FOLD_HEIGHT}).y;
        const int bottom = (int)project({0, 0, -0.4f * FOLD_HEIGHT}).y;
        FoldBand band;
        for (int y = top; y <= bottom; y++) {
            int inRow = 0;
            for (int x = column - 12; x <= column + 12; x++) inRow += near(pixelAt(image, x, y), RIDGE_GREY, 1);
            band.rows++;
            band.rowsBanded += inRow > 0;
            band.pixels += inRow;
        }
        return band;
    }
};

TEST_F(RidgeBandOfMode9, StartUpModeShowsTheBandThatMode7ShowsOnTheSameFold) {
    putInSlot(makeFold(60.0f, true, FOLD_WIDTH, FOLD_HEIGHT), 1);
    viewer.panZ = CLOSE;
    // Mode 7 first: it moves the near plane to 10, and mode 9 keeps it.
    const RgbImage ridges = frameInMode(7);
    const RgbImage both = frameInMode(9);
    saveForInspection(ridges, "mode_faults_fold_mode7");
    saveForInspection(both, "mode_faults_fold_mode9");
    const FoldBand inMode7 = measure(ridges), inMode9 = measure(both);
    ASSERT_GT(inMode7.rows, 100);
    ASSERT_GE(inMode7.rowsBanded, inMode7.rows * 95 / 100) << "the fixture must show a ridge in mode 7";
    EXPECT_GE(inMode9.rowsBanded, inMode9.rows * 95 / 100);
    EXPECT_GE(inMode9.pixels, inMode7.pixels * 9 / 10);
    // The fold has no back face, so no silhouette: mode 9 adds nothing to
    // the ridge pass and covers nothing of it either.
    EXPECT_EQ(countDifferent(ridges, both), 0);
}

// Mode 9 runs what mode 6 runs with key m's ridges on. Its passes test
// and write depth throughout, so drawn in another order they would differ
// only where a fin ties in depth with what lies under it: those pixels too
// must come out as in mode 6. A cube turned to show three faces, with
// ridge bands on its edges and silhouettes round it, and a sphere.
class Mode9AgainstMode6 : public ModeFaults, public ::testing::WithParamInterface<bool> {};

TEST_P(Mode9AgainstMode6, StartUpModeEqualsSilhouettesWithRidgesSwitchedOn) {
    const bool cube = GetParam();
    putInSlot(cube ? makeCube(60.0f) : makeSphere(100.0f), 1);
    viewer.rotY += 35.0f;
    viewer.rotX += 30.0f;
    viewer.scaleT = 0.2f;
    const RgbImage both = frameInMode(9);
    saveForInspection(both, cube ? "mode_faults_cube_mode9" : "mode_faults_sphere_mode9");
    keyboard('m', 0, 0);
    const RgbImage silhouettesAndRidges = frameInMode(6);
    ASSERT_GT(countColour(both, BLACK), 1000);
    if (cube) {
        ASSERT_GT(countColour(both, RIDGE_GREY, 1), 300);
    }
    EXPECT_EQ(countDifferent(both, silhouettesAndRidges), 0);
}

INSTANTIATE_TEST_SUITE_P(CubeAndSphere, Mode9AgainstMode6, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Cube" : "Sphere");
                         });

// --- leaving the stencil compositions ----------------------------------------

// Modes 8, 10, 11 and 12 count in the stencil buffer; the modes after them
// do not touch the stencil state and must find the test switched off. The
// first frame after such a mode equals the frame the mode draws from a
// fresh start (the frame after it would equal the first one, fault or not).
struct LeaveCase {
    int from;
    int to;
};

class LeavingComposition : public ModeFaults, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingComposition, FirstFrameOfTheNextModeEqualsItsFrameFromAFreshStart) {
    const LeaveCase& c = GetParam();
    putInSlot(makeSphere(100.0f), 1);
    viewer.scaleT = 0.2f;  // a solid silhouette band on the sphere
    const RgbImage fresh = frameInMode(c.to);
    ASSERT_GT(countNotColour(fresh, WHITE, 0), 5000);
    frameInMode(c.from);
    const RgbImage after = frameInMode(c.to);
    saveForInspection(after, "mode_faults_mode" + std::to_string(c.to) + "_after" + std::to_string(c.from));
    EXPECT_EQ(countDifferent(fresh, after), 0);
}

INSTANTIATE_TEST_SUITE_P(PlainAndSilhouetteModes, LeavingComposition,
                         ::testing::Values(LeaveCase{8, 1}, LeaveCase{10, 1}, LeaveCase{11, 1},
                                           LeaveCase{12, 1}, LeaveCase{8, 6}, LeaveCase{10, 6},
                                           LeaveCase{11, 6}, LeaveCase{12, 6}, LeaveCase{11, 2},
                                           LeaveCase{8, 3}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) {
                             return "mode" + std::to_string(info.param.to) + "_after" +
                                    std::to_string(info.param.from);
                         });

// --- mode 12 on surfaces that tie in depth -----------------------------------

// Two sheets in the same plane x = 0, both facing the eye. Without a depth
// shift a second front face can never lie strictly nearer than the pushed-
// back surface, so mode 12 must paint nothing: whatever ties, ties in both
// counts.
struct TieCase {
    const char* name;
    int firstGrid, secondGrid;  // quads per side of each sheet
};

class TiedSurfaces : public ModeFaults, public ::testing::WithParamInterface<TieCase> {};

TEST_P(TiedSurfaces, Mode12WithoutShiftPaintsNothing) {
    const TieCase& c = GetParam();
    FixtureMesh mesh = makeSheet(120.0f, c.firstGrid);
    const FixtureMesh second = makeSheet(120.0f, c.secondGrid);
    const int base = (int)mesh.vertices.size();
    for (Vec3 v : second.vertices) mesh.vertices.push_back(v);
    for (int i : second.indices) mesh.indices.push_back(base + i);
    putInSlot(mesh, 1);
    viewer.offsetUnits = 0.0f;
    const RgbImage image = frameInMode(12);
    saveForInspection(image, std::string("mode_faults_tied_") + c.name);
    EXPECT_EQ(countColour(image, BLACK), 0);
    EXPECT_GT(countColour(image, YELLOW), 15000);
}

INSTANTIATE_TEST_SUITE_P(Mode12, TiedSurfaces,
                         ::testing::Values(TieCase{"SameTriangles", 8, 8},
                                           TieCase{"OtherTriangulation", 8, 5}),
                         [](const ::testing::TestParamInfo<TieCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
