// Silhouette bands (modes 6 and 9), the charcoal style and the second
// layer (mode 0), on a sphere and a cube in the default view (the eye on
// the -x side, +z up, screen right = object -y, 500 units away).
//
// The outline is taken from a frame of mode 1, which fills exactly the
// front surface; each pixel is then classed by its distance from that
// outline (chessboard metric): 1 is the first ring outside it, 0 and less
// inside it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/viewer_state.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/frame_harness.h"

namespace {

const Rgb RIDGE_GREY = {51, 51, 51};

// A mesh turned about z, then about y (degrees), so that the cube shows
// three faces and its outline is made of edges between front and back
// faces that both lean away from the line of sight.
FixtureMesh turned(FixtureMesh mesh, double aboutZ, double aboutY) {
    const double a = aboutZ * M_PI / 180.0, b = aboutY * M_PI / 180.0;
    for (Vec3& v : mesh.vertices) {
        const double x = std::cos(a) * v.x - std::sin(a) * v.y, y = std::sin(a) * v.x + std::cos(a) * v.y;
        v = {(float)(std::cos(b) * x + std::sin(b) * v.z), (float)y,
             (float)(-std::sin(b) * x + std::cos(b) * v.z)};
    }
    return mesh;
}

FixtureMesh fixture(bool cube) {
    return cube ? turned(makeCube(60.0f), 35.0, 30.0) : makeSphere(100.0f, 64, 32);
}

// Signed distance of every pixel from the outline of `covered`:
// positive outside (1 = touching it), 0 or less inside.
std::vector<int> outlineDistance(const std::vector<char>& covered, int w, int h) {
    std::vector<int> result(w * h);
    for (int side = 0; side < 2; side++) {
        // Breadth-first from the pixels on the other side.
        std::vector<int> d(w * h, 1 << 20), queue;
        for (int i = 0; i < w * h; i++)
            if ((covered[i] != 0) == (side == 0)) {
                d[i] = 0;
                queue.push_back(i);
            }
        for (size_t q = 0; q < queue.size(); q++) {
            const int x = queue[q] % w, y = queue[q] / w;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    if (d[ny * w + nx] > d[queue[q]] + 1) {
                        d[ny * w + nx] = d[queue[q]] + 1;
                        queue.push_back(ny * w + nx);
                    }
                }
        }
        for (int i = 0; i < w * h; i++)
            if ((covered[i] != 0) != (side == 0)) result[i] = side == 0 ? d[i] : 1 - d[i];
    }
    return result;
}

bool isGrey(Rgb p) { return p.r == p.g && p.g == p.b; }

class Silhouettes : public FrameTest {
protected:
    // Distances from the outline of the mesh now in slot 1. Draws a frame
    // of mode 1; leaves displayMode as it was.
    void takeOutline() {
        const Coverage c = modeOneCoverage();
        width = c.width;
        distance = outlineDistance(c.covered, c.width, c.height);
    }
    int at(int x, int y) const { return distance[y * width + x]; }

    struct Rings {
        int inside = 0, insideBlack = 0;     // distance <= -1
        int ring = 0, ringBlack = 0;         // distance 1
        int farBlack = 0;                    // distance >= 8
        int black = 0;
    };
    Rings rings(const RgbImage& image) const {
        Rings r;
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++) {
                const bool black = near(pixelAt(image, x, y), BLACK, 0);
                const int d = at(x, y);
                r.black += black;
                if (d <= -1) {
                    r.inside++;
                    r.insideBlack += black;
                } else if (d == 1) {
                    r.ring++;
                    r.ringBlack += black;
                } else if (d >= 8) {
                    r.farBlack += black;
                }
            }
        return r;
    }

    int width = 0;
    std::vector<int> distance;
};

struct Band {
    const char* name;
    bool cube;
    int mode;
    float scaleT;
};

void PrintTo(const Band& b, std::ostream* os) { *os << b.name; }

class SilhouetteBand : public Silhouettes, public ::testing::WithParamInterface<Band> {};

TEST_P(SilhouetteBand, LiesJustOutsideTheOutlineAndNotInside) {
    const Band& c = GetParam();
    putInSlot(fixture(c.cube), 1);
    takeOutline();
    viewer.displayMode = c.mode;
    viewer.scaleT = c.scaleT;
    const RgbImage image = frame();
    saveForInspection(image, std::string("silhouette_") + c.name);
    const Rings r = rings(image);
    ASSERT_GT(r.ring, 600);
    EXPECT_GE(r.ringBlack, r.ring * 95 / 100) << "the ring just outside the outline is black";
    EXPECT_EQ(r.insideBlack, 0);
    EXPECT_EQ(r.farBlack, 0) << "the band is a few pixels wide";
    // Inside, the yellow object (and in mode 9 the ridge bands of the cube).
    int other = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            const Rgb p = pixelAt(image, x, y);
            if (at(x, y) <= -1 && !near(p, YELLOW, 0) && !(c.mode == 9 && near(p, RIDGE_GREY, 1))) other++;
        }
    EXPECT_EQ(other, 0);
}

// At the default scaleT the sphere's band is under a pixel wide: its faces
// at the outline are nearly edge-on, and a fin widens a face within its own
// plane. A larger scaleT makes it a solid band.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, SilhouetteBand,
    ::testing::Values(Band{"CubeMode6", true, 6, 0.05f}, Band{"CubeMode9", true, 9, 0.05f},
                      Band{"SphereMode6", false, 6, 0.2f}, Band{"SphereMode9", false, 9, 0.2f}),
    [](const ::testing::TestParamInfo<Band>& info) { return std::string(info.param.name); });

TEST_F(Silhouettes, BandGrowsWithScaleTAndVanishesAtZero) {
    for (bool cube : {true, false}) {
        putInSlot(fixture(cube), 1);
        takeOutline();
        viewer.displayMode = 6;
        int previous = -1;
        for (float scaleT : {0.0f, 0.1f, 0.2f, 0.4f}) {
            viewer.scaleT = scaleT;
            const RgbImage image = frame();
            const Rings r = rings(image);
            if (scaleT == 0.0f) {
                saveForInspection(image, std::string("silhouette_scale0_") + (cube ? "cube" : "sphere"));
                // Each fin is its own back face: nothing outside the outline
                // and nothing inside. On the outline itself, where a back face
                // meets a front face at the same depth, a pixel or two may go
                // either way.
                const char* which = cube ? "cube" : "sphere";
                EXPECT_EQ(r.ringBlack, 0) << which;
                EXPECT_EQ(r.insideBlack, 0) << which;
                EXPECT_LE(r.black, 5) << which;
            } else {
                EXPECT_GT(r.black, previous + previous / 2) << scaleT;
                EXPECT_EQ(r.insideBlack, 0);
            }
            previous = r.black;
        }
    }
}

TEST_F(Silhouettes, WithoutTheObjectOnlyTheBandsShowOnWhite) {
    putInSlot(fixture(true), 1);
    takeOutline();
    viewer.showObject = 0;
    for (int mode : {6, 9}) {
        viewer.displayMode = mode;
        const RgbImage image = frame();
        saveForInspection(image, "silhouette_no_object_" + std::to_string(mode));
        const Rings r = rings(image);
        EXPECT_EQ(countColour(image, WHITE, 0) + r.black, image.width * image.height) << mode;
        EXPECT_GE(r.ringBlack, r.ring * 95 / 100) << mode;
        // The invisible surface still hides the back faces' fins.
        EXPECT_EQ(r.insideBlack, 0) << mode;
    }
}

// Mean grey of the non-white, non-yellow pixels within `span` degrees of
// the screen direction `degrees` (counter-clockwise from screen right),
// and within the distances [from, to] of the outline.
struct Shade {
    double mean;
    int count;
};

class Charcoal : public Silhouettes {
protected:
    Shade shadeToward(const RgbImage& image, double degrees, int from, int to) {
        double sum = 0;
        int n = 0;
        const Vec3 c = project({0, 0, 0});
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++) {
                const int d = at(x, y);
                if (d < from || d > to) continue;
                const Rgb p = pixelAt(image, x, y);
                if (near(p, WHITE, 0) || near(p, YELLOW, 0)) continue;
                double angle = std::atan2(c.y - (y + 0.5), x + 0.5 - c.x) * 180.0 / M_PI - degrees;
                angle = std::remainder(angle, 360.0);
                if (std::fabs(angle) > 20.0) continue;
                sum += p.r;
                n++;
            }
        return {n ? sum / n : -1, n};
    }
};

TEST_F(Charcoal, BandsAreGreyAndLighterTowardsTheUpperRight) {
    putInSlot(fixture(false), 1);
    takeOutline();
    viewer.displayMode = 6;
    viewer.scaleT = 0.2f;
    viewer.charcoalMode = 1;
    const RgbImage image = frame();
    saveForInspection(image, "charcoal_sphere");
    int band = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            const Rgb p = pixelAt(image, x, y);
            if (near(p, WHITE, 0) || near(p, YELLOW, 0)) continue;
            band++;
            ASSERT_TRUE(isGrey(p)) << x << "," << y;
            ASSERT_LE(p.r, 171) << x << "," << y << ": shades stay below 0.67";
            ASSERT_GE(at(x, y), -12) << x << "," << y << ": grey only near the outline";
        }
    EXPECT_GT(band, 1500);
    EXPECT_EQ(countColour(image, BLACK, 0), 0) << "no plain black fins in charcoal style";

    // The light comes from the upper right (45 degrees) in eye space.
    const Shade upperRight = shadeToward(image, 45, 1, 4), lowerLeft = shadeToward(image, 225, 1, 4);
    const Shade upperLeft = shadeToward(image, 135, 1, 4), lowerRight = shadeToward(image, 315, 1, 4);
    ASSERT_GT(upperRight.count, 50);
    ASSERT_GT(lowerLeft.count, 50);
    EXPECT_GT(upperRight.mean, 140);
    EXPECT_LT(lowerLeft.mean, 30);
    EXPECT_NEAR(upperLeft.mean, 85, 25);
    EXPECT_NEAR(lowerRight.mean, 85, 25);
}

TEST_F(Charcoal, SecondLayerShowsShadedBackFacesAndSwitchesCharcoalOff) {
    putInSlot(fixture(false), 1);
    takeOutline();
    RgbImage images[2];
    for (int before : {0, 1}) {
        viewer.charcoalMode = before;
        viewer.displayMode = 0;
        images[before] = frame();
        EXPECT_EQ(viewer.charcoalMode, 0) << "charcoal before: " << before;
    }
    saveForInspection(images[0], "mode0_sphere");
    EXPECT_EQ(countDifferent(images[0], images[1]), 0) << "shaded whatever the style was";

    const RgbImage& image = images[0];
    int covered = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            if (at(x, y) > 0) continue;
            const Rgb p = pixelAt(image, x, y);
            covered++;
            ASSERT_TRUE(isGrey(p) && p.r <= 171) << x << "," << y;
        }
    EXPECT_GT(covered, 40000);
    // Seen straight on, the back face at the middle turns its normal away
    // from the eye, across the light: (0 + 1) / 3.
    const Vec3 c = project({0, 0, 0});
    EXPECT_NEAR(pixelAt(image, (int)c.x, (int)c.y).r, 85, 3);
    const Shade upperRight = shadeToward(image, 45, -60, -30), lowerLeft = shadeToward(image, 225, -60, -30);
    ASSERT_GT(upperRight.count, 100);
    EXPECT_GT(upperRight.mean, lowerLeft.mean + 60);
}

}  // namespace
