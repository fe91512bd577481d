// Modes 1 to 3 (plain fill, wireframe, wire over fill) and the polygon
// mode that the wireframe leaves behind for the frames after it.
//
// Default view: the eye on the -x side of the model, +z up, screen right =
// object -y, 500 units away.
#include <string>
#include <vector>

#include "core/viewer_state.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/frame_harness.h"

namespace {

using BasicModes = FrameTest;

const Rgb LIGHT_BLUE = {204, 204, 255};  // glColor3f(0.8, 0.8, 1.0)
const Rgb NEAR_WHITE = {252, 252, 255};  // glColor3f(0.99, 0.99, 1.0)
const Rgb RIDGE_GREY = {51, 51, 51};

// Pixels that differ from the background by little enough to be mistaken
// for it need a tight tolerance: near-white is 3 steps from white.
bool isNearWhite(Rgb p) { return near(p, NEAR_WHITE, 1); }

// The mask shrunk by `border` pixels.
std::vector<bool> shrink(const std::vector<bool>& mask, int width, int height, int border) {
    std::vector<bool> out(mask.size());
    for (int y = border; y < height - border; y++)
        for (int x = border; x < width - border; x++) {
            bool all = true;
            for (int dy = -border; dy <= border && all; dy++)
                for (int dx = -border; dx <= border && all; dx++) all = mask[(y + dy) * width + x + dx];
            out[y * width + x] = all;
        }
    return out;
}

struct Tally {
    int inside = 0, black = 0, white = 0, nearWhite = 0, lightBlue = 0, other = 0;
};

Tally tally(const RgbImage& image, const std::vector<bool>& mask) {
    Tally t;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            if (!mask[y * image.width + x]) continue;
            const Rgb p = pixelAt(image, x, y);
            t.inside++;
            if (near(p, BLACK, 0)) t.black++;
            else if (near(p, WHITE, 0)) t.white++;
            else if (isNearWhite(p)) t.nearWhite++;
            else if (near(p, LIGHT_BLUE, 1)) t.lightBlue++;
            else t.other++;
        }
    return t;
}

class BasicModesFrame : public FrameTest {
protected:
    // The pixels that mode 1 covers (exactly the front surface), less a rim
    // of 2 pixels where the outline rasterises differently from mode to
    // mode. Draws a frame: call it before setting up the frame to test.
    std::vector<bool> interior() {
        const Coverage c = modeOneCoverage();
        const std::vector<bool> mask(c.covered.begin(), c.covered.end());
        return shrink(mask, c.width, c.height, 2);
    }
};

TEST_F(BasicModesFrame, EachModeFillsTheSurfaceWithItsOwnColour) {
    putInSlot(makeSphere(100.0f), 1);
    const std::vector<bool> disc = interior();

    viewer.displayMode = 1;
    RgbImage image = frame();
    saveForInspection(image, "mode1_sphere");
    Tally t = tally(image, disc);
    ASSERT_GT(t.inside, 30000);
    EXPECT_EQ(t.lightBlue, t.inside) << "mode 1 is one flat light blue";
    EXPECT_TRUE(near(pixelAt(image, 5, 5), WHITE));

    // Mode 2: black edges and nothing in between.
    viewer.displayMode = 2;
    image = frame();
    saveForInspection(image, "mode2_sphere");
    t = tally(image, disc);
    EXPECT_EQ(t.black + t.white, t.inside);
    EXPECT_GT(t.black, t.inside / 20);
    EXPECT_GT(t.white, t.inside / 2);

    // Mode 3: black edges over the near-white fill of the back faces.
    viewer.displayMode = 3;
    image = frame();
    saveForInspection(image, "mode3_sphere");
    t = tally(image, disc);
    EXPECT_EQ(t.black + t.nearWhite, t.inside);
    EXPECT_GT(t.black, t.inside / 20);
    EXPECT_GT(t.nearWhite, t.inside / 2);
}

// One triangle, facing the eye or turned away from it.
struct Single {
    const char* name;
    int mode;
    bool front;
    bool edges;  // black outline
    Rgb fill;    // colour of the middle (WHITE: nothing drawn there)
};

void PrintTo(const Single& s, std::ostream* os) { *os << s.name; }

class SingleTriangle : public FrameTest, public ::testing::WithParamInterface<Single> {};

TEST_P(SingleTriangle, ShowsWhatItsModeDrawsOfThatSide) {
    const Single& c = GetParam();
    // In the plane x = 0; counter-clockwise seen from -x is (0,60,-50),
    // (0,-60,-50), (0,0,70): screen left, screen right, top.
    FixtureMesh mesh;
    const Vec3 a = {0, 60, -50}, b = {0, -60, -50}, top = {0, 0, 70};
    if (c.front) mesh.add(a, b, top);
    else mesh.add(b, a, top);
    putInSlot(mesh, 1);
    viewer.displayMode = c.mode;
    const RgbImage image = frame();
    saveForInspection(image, std::string("single_") + c.name);

    const Vec3 middle = project({0, 0, 0});
    EXPECT_TRUE(near(pixelAt(image, (int)middle.x, (int)middle.y), c.fill, 1));
    // Along the bottom edge, one row either side of it.
    const Vec3 bottom = project({0, 0, -50});
    int black = 0;
    for (int dy = -1; dy <= 1; dy++) black += near(pixelAt(image, (int)bottom.x, (int)bottom.y + dy), BLACK, 0);
    EXPECT_EQ(black > 0, c.edges);
    if (!c.edges) {
        EXPECT_EQ(countColour(image, BLACK, 0), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sides, SingleTriangle,
    ::testing::Values(Single{"Mode1Front", 1, true, false, LIGHT_BLUE},
                      Single{"Mode1Back", 1, false, false, WHITE},
                      Single{"Mode2Front", 2, true, true, WHITE},
                      Single{"Mode2Back", 2, false, false, WHITE},
                      Single{"Mode3Front", 3, true, true, WHITE},
                      Single{"Mode3Back", 3, false, false, NEAR_WHITE}),
    [](const ::testing::TestParamInfo<Single>& info) { return std::string(info.param.name); });

// A small sphere near the eye in front of a big one far behind it.
FixtureMesh nearAndFar(bool withFar) {
    FixtureMesh mesh = makeSphere(60.0f, 24, 12);
    for (Vec3& v : mesh.vertices) v.x -= 150.0f;
    if (!withFar) return mesh;
    FixtureMesh far = makeSphere(140.0f, 40, 20);
    const int base = (int)mesh.vertices.size();
    for (Vec3 v : far.vertices) mesh.vertices.push_back({v.x + 150.0f, v.y, v.z});
    for (int i : far.indices) mesh.indices.push_back(base + i);
    return mesh;
}

TEST_F(BasicModesFrame, WireframeShowsHiddenEdgesAndWireOverFillHidesThem) {
    // Where the near sphere covers the far one, count black edge pixels
    // with and without the far sphere in the mesh.
    putInSlot(nearAndFar(false), 1);
    const std::vector<bool> nearDisc = interior();
    int black[2][2];  // [mode 2 or 3][far sphere]
    RgbImage images[2][2];
    for (int withFar = 0; withFar < 2; withFar++) {
        putInSlot(nearAndFar(withFar), 1);
        for (int m = 0; m < 2; m++) {
            viewer.displayMode = 2 + m;
            images[m][withFar] = frame();
            black[m][withFar] = tally(images[m][withFar], nearDisc).black;
        }
    }
    saveForInspection(images[0][1], "mode2_near_and_far");
    saveForInspection(images[1][1], "mode3_near_and_far");
    // The far sphere's front faces are drawn through the near sphere.
    EXPECT_GT(black[0][1], black[0][0] + black[0][0] / 2);
    // Behind the near sphere's filled back faces they are not.
    EXPECT_EQ(black[1][1], black[1][0]);
    int changed = 0;
    for (int y = 0; y < images[1][0].height; y++)
        for (int x = 0; x < images[1][0].width; x++)
            if (nearDisc[y * images[1][0].width + x])
                changed += !near(pixelAt(images[1][0], x, y), pixelAt(images[1][1], x, y), 0);
    EXPECT_EQ(changed, 0);
}

// Mode 2 leaves back faces in line mode. Ridge fins are drawn with culling
// off, and those that turn their back to the eye (the ones on the far edges
// of steep faces) then come out as outlines, whose base edges lie on the
// surface and pass the depth test: grey lines all over the sphere. A mode
// that sets back faces to fill before it draws them puts that right.
struct CarryOver {
    const char* name;
    std::vector<int> before;  // modes drawn before the mode 7 frame
    bool outlines;
};

void PrintTo(const CarryOver& c, std::ostream* os) { *os << c.name; }

class BackFaceMode : public FrameTest, public ::testing::WithParamInterface<CarryOver> {};

TEST_P(BackFaceMode, Mode2LeavesBackFacesAsLinesUntilAModeFillsThem) {
    const CarryOver& c = GetParam();
    putInSlot(makeSphere(100.0f, 64, 32), 1);
    for (int mode : c.before) {
        viewer.displayMode = mode;
        frame();
    }
    viewer.displayMode = 7;
    const RgbImage image = frame();
    saveForInspection(image, std::string("mode7_after_") + c.name);
    const int grey = countColour(image, RIDGE_GREY, 1);
    if (c.outlines) {
        EXPECT_GT(grey, 1500);
    } else {
        EXPECT_LT(grey, 150);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, BackFaceMode,
    ::testing::Values(CarryOver{"Nothing", {}, false}, CarryOver{"Mode2", {2}, true},
                      CarryOver{"Mode2ThenMode1", {2, 1}, true},
                      CarryOver{"Mode2ThenMode3", {2, 3}, false},
                      CarryOver{"Mode2ThenMode6", {2, 6}, false},
                      // drawRidges itself fills back faces once its fins are drawn.
                      CarryOver{"Mode2ThenMode7", {2, 7}, false}),
    [](const ::testing::TestParamInfo<CarryOver>& info) { return std::string(info.param.name); });

TEST_F(BasicModes, Mode0FillsItsFinsEvenAfterMode2) {
    putInSlot(makeSphere(100.0f), 1);
    viewer.displayMode = 0;
    const RgbImage first = frame();
    viewer.displayMode = 2;
    frame();
    viewer.displayMode = 0;
    const RgbImage after = frame();
    saveForInspection(after, "mode0_after_mode2");
    EXPECT_GT(countNotColour(first, WHITE, 0), 30000);
    EXPECT_EQ(countDifferent(first, after), 0);
}

}  // namespace
