// Lines sized in screen pixels (viewer.lineWidthPx, --line-width-px): the
// same width on a fine and a coarse sphere, on creases near and far, an
// open bowl seen into with its inside in the surface colour and its whole
// rim drawn, a back face's sharp corner inked past its point, no valley
// bands under a fin's depth, an open border whole beside a back face, a
// contour between faces seen nearly edge-on at its whole width, a rim fin
// hidden by a strip nearly edge-on beyond it, and the
// supersampled picture keeping the weight. The default
// view: the eye on the -x side, +z up, screen right = object -y, 500 away.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "picture/figure_image.h"
#include "picture/offscreen.h"
#include "picture/palette_names.h"
#include "picture/picture_options.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/frame_harness.h"

namespace {

const Rgb RIDGE_GREY = {51, 51, 51};

bool dark(Rgb p) { return p.r + p.g + p.b < 3 * 128; }

// The pixels of a ray from (cx, cy) at `angle` after the last pixel of
// `inside` colour, up to the first white one, that are dark: the band's
// width along the ray (0 for a gap).
int bandAlongRay(const RgbImage& image, double cx, double cy, double angle, Rgb inside) {
    const double dx = std::cos(angle), dy = std::sin(angle);
    int last = -1;
    for (int r = 0; r < 400; r++) {
        const int x = (int)std::lround(cx + r * dx), y = (int)std::lround(cy + r * dy);
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) break;
        if (near(pixelAt(image, x, y), inside, 8)) last = r;
    }
    int band = 0;
    for (int r = last + 1; r < last + 40; r++) {
        const int x = (int)std::lround(cx + r * dx), y = (int)std::lround(cy + r * dy);
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) break;
        const Rgb p = pixelAt(image, x, y);
        if (near(p, WHITE, 8)) break;
        band += dark(p);
    }
    return band;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// A sphere's outline, in mode 6, along 180 rays: its median width and the
// rays that find no band.
struct Outline {
    double width;
    int gaps;
};

class LineWidthPx : public FrameTest {
protected:
    Outline sphereOutline(int slices, float pixels, const char* name);
    int creaseWidth(const RgbImage& image, Vec3 centre);
};

Outline LineWidthPx::sphereOutline(int slices, float pixels, const char* name) {
    putInSlot(makeSphere(100.0f, slices, slices / 2), 1);
    viewer.displayMode = 6;
    viewer.lineWidthPx = pixels;
    const RgbImage image = frame();
    saveForInspection(image, name);
    const Vec3 centre = project({0.0f, 0.0f, 0.0f});
    std::vector<double> widths;
    int gaps = 0;
    for (int i = 0; i < 180; i++) {
        const int w = bandAlongRay(image, centre.x, centre.y, 2 * M_PI * (i + 0.5) / 180, YELLOW);
        widths.push_back(w);
        gaps += w == 0;
    }
    return {median(widths), gaps};
}

// The cause this mends: a fine mesh's back faces next to its outline are
// nearly edge-on, so an enlargement in object units is a fraction of a
// pixel there and a coarse mesh's is several.
TEST_F(LineWidthPx, FineAndCoarseSpheresHaveOutlinesOfTheSameWidth) {
    for (float pixels : {2.0f, 4.0f}) {
        SCOPED_TRACE(pixels);
        const Outline fine = sphereOutline(128, pixels, "line_width_px_sphere_fine");
        const Outline coarse = sphereOutline(16, pixels, "line_width_px_sphere_coarse");
        EXPECT_EQ(fine.gaps, 0);
        EXPECT_EQ(coarse.gaps, 0);
        EXPECT_NEAR(fine.width, coarse.width, 0.1 * coarse.width);
        EXPECT_NEAR(fine.width, pixels, 1.0);  // whole pixels of an aliased band
    }
}

// Cubes turned 45 degrees about z, so the nearest vertical edge is a 90
// degree crease between two front faces, from 350 to 1000 units away.
FixtureMesh cubeRow(const std::vector<Vec3>& centres) {
    FixtureMesh row;
    const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
    for (const Vec3& at : centres) {
        const FixtureMesh cube = makeCube(30.0f);
        const int base = (int)row.vertices.size();
        for (const Vec3& v : cube.vertices)
            row.vertices.push_back({(float)(c * v.x - s * v.y + at.x), (float)(s * v.x + c * v.y + at.y), v.z + at.z});
        for (int i : cube.indices) row.indices.push_back(base + i);
    }
    return row;
}

// The ridge band's width on the row of pixels through the crease's middle.
int LineWidthPx::creaseWidth(const RgbImage& image, Vec3 centre) {
    const Vec3 nearest = project({centre.x - 30.0f * (float)std::sqrt(2.0), centre.y, centre.z});
    const int y = (int)std::lround(nearest.y);
    int n = 0;
    for (int x = (int)nearest.x - 12; x <= (int)nearest.x + 12; x++) n += near(pixelAt(image, x, y), RIDGE_GREY, 8);
    return n;
}

TEST_F(LineWidthPx, CreasesKeepTheirWidthFromNearToFar) {
    const std::vector<Vec3> centres = {{-150, 100, 0}, {100, 10, 0}, {500, -120, 0}};
    putInSlot(cubeRow(centres), 1);
    viewer.displayMode = 9;
    for (float pixels : {2.0f, 4.0f}) {
        SCOPED_TRACE(pixels);
        viewer.lineWidthPx = pixels;
        const RgbImage image = frame();
        saveForInspection(image, "line_width_px_cubes");
        std::vector<int> widths;
        for (const Vec3& c : centres) widths.push_back(creaseWidth(image, c));
        for (int w : widths) EXPECT_NEAR(w, pixels, 1.0);
        EXPECT_LE(std::abs(widths.front() - widths.back()), 1);
    }
}

// The lower half of a sphere, its open side turned 35 degrees from facing
// the eye: through the opening the eye sees the inside (back faces), and
// the rim is an open border, its near half ending front faces that recede
// towards it.
FixtureMesh bowl() {
    const FixtureMesh sphere = makeSphere(100.0f, 64, 32);
    FixtureMesh half;
    half.vertices = sphere.vertices;
    for (size_t i = 0; i < sphere.indices.size(); i += 3) {
        const Vec3* v[3] = {&sphere.vertices[sphere.indices[i]], &sphere.vertices[sphere.indices[i + 1]],
                            &sphere.vertices[sphere.indices[i + 2]]};
        if (v[0]->z > 1e-3f || v[1]->z > 1e-3f || v[2]->z > 1e-3f) continue;
        half.indices.insert(half.indices.end(), {sphere.indices[i], sphere.indices[i + 1], sphere.indices[i + 2]});
    }
    // The opening (+z) towards the eye (-x), less 35 degrees.
    const double a = (90.0 - 35.0) * M_PI / 180.0;
    for (Vec3& p : half.vertices)
        p = {(float)(std::cos(a) * p.x - std::sin(a) * p.z), p.y, (float)(std::sin(a) * p.x + std::cos(a) * p.z)};
    return half;
}

Vec3 rimPoint(double phi) {
    const double a = (90.0 - 35.0) * M_PI / 180.0;
    const double x = 100.0 * std::cos(phi), y = 100.0 * std::sin(phi);
    return {(float)(std::cos(a) * x), (float)y, (float)(std::sin(a) * x)};
}

TEST_F(LineWidthPx, AnOpenBowlShowsItsInsideInTheSurfaceColourAndItsWholeRim) {
    putInSlot(bowl(), 1);
    applyLineArt(&palette);
    viewer.lineWidthPx = 2.0f;
    for (int mode : {6, 10}) {
        SCOPED_TRACE(mode);
        viewer.displayMode = mode;
        const RgbImage image = frame();
        saveForInspection(image, mode == 6 ? "line_width_px_bowl_6" : "line_width_px_bowl_10");
        // The rim: ink within a pixel and a half of every point of it.
        int missing = 0;
        for (int i = 0; i < 360; i++) {
            const Vec3 p = project(rimPoint(2 * M_PI * i / 360));
            bool inked = false;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    inked |= dark(pixelAt(image, (int)p.x + dx, (int)p.y + dy));
            missing += !inked;
        }
        EXPECT_EQ(missing, 0);
        // The inside: no ink more than 6 pixels within the rim's ellipse.
        const Vec3 c = project({0, 0, 0});
        const Vec3 right = project(rimPoint(M_PI / 2)), top = project(rimPoint(0)), bottom = project(rimPoint(M_PI));
        const double ax = std::fabs(right.x - c.x) - 6;
        const double ay = std::min(std::fabs(top.y - c.y), std::fabs(bottom.y - c.y)) - 6;
        int inside = 0, ink = 0;
        for (int y = (int)(c.y - ay); y <= (int)(c.y + ay); y++)
            for (int x = (int)(c.x - ax); x <= (int)(c.x + ax); x++) {
                const double u = (x - c.x) / ax, v = (y - c.y) / ay;
                if (u * u + v * v > 1) continue;
                inside++;
                ink += !near(pixelAt(image, x, y), WHITE, 8);
            }
        EXPECT_GT(inside, 10000);
        EXPECT_EQ(ink, 0);
    }
}

// One back face with a 10 degree corner, seen square on. Its band of ink
// runs W beyond its edges; where the two edges meet so sharply, the band
// of each edge alone ends almost at the corner (the fin's bevel there
// reaches W cos 85 degrees beyond it), which is where a contour ending in
// a cusp lost its last pixel. The caps carry each edge's band on by W / 2
// along the edge, and no further.
TEST_F(LineWidthPx, ASharpCornerOfABackFaceIsInkedHalfTheWidthBeyondIt) {
    const Vec3 apex = {0.0f, 80.0f, 0.0f}, b = {0.0f, -80.0f, -15.0f}, c = {0.0f, -80.0f, 15.0f};
    FixtureMesh sliver;
    sliver.add(apex, c, b);  // facing +x, away from the eye
    putInSlot(sliver, 1);
    applyLineArt(&palette);
    viewer.displayMode = 6;
    const float width = 6.0f;
    viewer.lineWidthPx = width;
    const RgbImage image = frame();
    saveForInspection(image, "line_width_px_sharp_corner");
    const Vec3 a = project(apex), centre = project({0.0f, 0.0f, 0.0f});
    for (const Vec3& other : {project(b), project(c)}) {
        // u along the edge beyond the corner, n square to it, away from the face.
        double ux = a.x - other.x, uy = a.y - other.y;
        const double length = std::hypot(ux, uy);
        ux /= length, uy /= length;
        double nx = -uy, ny = ux;
        if ((centre.x - a.x) * nx + (centre.y - a.y) * ny > 0) nx = -nx, ny = -ny;
        auto at = [&](double along, double aside) {
            return pixelAt(image, (int)std::lround(a.x + along * ux + aside * nx),
                           (int)std::lround(a.y + along * uy + aside * ny));
        };
        EXPECT_TRUE(dark(at(0.25 * width, 0.5 * width)));
        EXPECT_TRUE(dark(at(0.25 * width, 0.2 * width)));
        EXPECT_TRUE(near(at(1.25 * width, 0.5 * width), WHITE, 8));
        // The band itself beside the edge, and the face inside it in the surface colour.
        EXPECT_TRUE(dark(at(-3.0 * width, 0.5 * width)));
    }
    EXPECT_TRUE(near(pixelAt(image, (int)centre.x, (int)centre.y), WHITE, 8));
}

// A lone back face held in front of a flat sheet: its fin, enlarged, lies
// in the depth buffer over its whole area, painted in the surface colour
// inside its ring. The valley count must not take that depth for the
// surface's, or every valley fin of the sheet behind it counts down alone
// and is painted: stripes inside the ring.
TEST_F(LineWidthPx, AValleyCountSeesNoFinDepthInFrontOfTheSurface) {
    FixtureMesh scene = makeSheet(200.0f, 8);
    const Vec3 a = {-60.0f, -40.0f, -30.0f}, b = {-60.0f, 40.0f, -30.0f}, c = {-60.0f, 0.0f, 40.0f};
    scene.add(a, b, c);  // facing +x, away from the eye
    putInSlot(scene, 1);
    applyLineArt(&palette);
    viewer.lineWidthPx = 3.0f;
    viewer.displayMode = 10;
    const RgbImage image = frame();
    saveForInspection(image, "line_width_px_face_before_sheet");
    // Inside the ring: a disc of 20 pixels about the face's centroid.
    const Vec3 g = project({-60.0f, 0.0f, (a.z + b.z + c.z) / 3.0f});
    int ink = 0;
    for (int y = (int)g.y - 20; y <= (int)g.y + 20; y++)
        for (int x = (int)g.x - 20; x <= (int)g.x + 20; x++)
            if ((x - g.x) * (x - g.x) + (y - g.y) * (y - g.y) <= 400) ink += !near(pixelAt(image, x, y), WHITE, 8);
    EXPECT_EQ(ink, 0);
    // The ring itself, below the face's lowest edge.
    const Vec3 below = project({-60.0f, 0.0f, -30.0f});
    EXPECT_TRUE(dark(pixelAt(image, (int)std::lround(below.x), (int)std::lround(below.y + 1.5))));
}

// A sheet's open border with a back face seen beyond it, 20 units behind:
// the face is painted in the surface colour, and its fin's depth lies in
// front of the deep end of the border's rim fin. Drawn after that depth,
// the rim fin showed only its shallow part, a third of the width; it is
// drawn before it, against the front faces alone, and shows all of it.
TEST_F(LineWidthPx, ABackFaceBeyondAnOpenBorderLeavesItsWholeWidth) {
    FixtureMesh scene = makeSheet(100.0f, 4);
    scene.add({20.0f, -40.0f, -80.0f}, {20.0f, -40.0f, 80.0f}, {20.0f, -150.0f, 0.0f});  // facing +x
    putInSlot(scene, 1);
    applyLineArt(&palette);
    const float width = 3.0f;
    viewer.lineWidthPx = width;
    for (int mode : {6, 10}) {
        SCOPED_TRACE(mode);
        viewer.displayMode = mode;
        const RgbImage image = frame();
        saveForInspection(image, "line_width_px_border_before_face_" + std::to_string(mode));
        // The border runs down the screen at y = -50 (screen right is -y).
        for (float z : {-30.0f, -10.0f, 10.0f, 30.0f}) {
            SCOPED_TRACE(z);
            const Vec3 p = project({0.0f, -50.0f, z});
            const int y = (int)std::lround(p.y);
            int band = 0;
            for (int x = (int)p.x - 3; x <= (int)p.x + 8; x++) band += dark(pixelAt(image, x, y));
            EXPECT_GE(band, width - 1);
            EXPECT_LE(band, width + 1);
        }
    }
}

// A roof ridge seen grazing, 20 units in front of a sheet: both slopes fall
// 1.5 degrees from the ridge, the near one towards the eye (a front face),
// the far one away (a back face), so the ridge is a contour with both faces
// nearly edge-on. Moved in its own plane, the back face's edge runs almost
// along the line of sight and the cap holds it to 16 sin 1.5 = 0.42 widths on
// screen: a thin, pale run. Moved along its normal, it lands the whole width
// beyond the ridge. The sheet behind hides the near slope's rim fin, which
// would otherwise draw that band itself.
FixtureMesh grazingRoof() {
    const float t = (float)std::tan(1.5 * M_PI / 180.0), run = 15.0f, ridge = -20.0f;
    FixtureMesh scene = makeSheet(200.0f, 4);
    const Vec3 r0 = {ridge, -80.0f, 0.0f}, r1 = {ridge, 80.0f, 0.0f};
    const Vec3 n0 = {ridge - run, -80.0f, -run * t}, n1 = {ridge - run, 80.0f, -run * t};
    const Vec3 f0 = {ridge + run, -80.0f, -run * t}, f1 = {ridge + run, 80.0f, -run * t};
    scene.add(r0, r1, n0);  // the near slope: normal up and towards the eye
    scene.add(r1, n1, n0);
    scene.add(r1, r0, f0);  // the far slope: normal up and away from it
    scene.add(r1, f0, f1);
    return scene;
}

TEST_F(LineWidthPx, AContourBetweenFacesSeenNearlyEdgeOnHasTheWholeWidth) {
    putInSlot(grazingRoof(), 1);
    applyLineArt(&palette);
    const float width = 4.0f;
    viewer.lineWidthPx = width;
    for (int mode : {6, 10}) {
        SCOPED_TRACE(mode);
        viewer.displayMode = mode;
        const RgbImage image = frame();
        saveForInspection(image, "line_width_px_grazing_roof_" + std::to_string(mode));
        for (float y : {-50.0f, -25.0f, 0.0f, 25.0f, 50.0f}) {
            SCOPED_TRACE(y);
            const Vec3 p = project({-20.0f, y, 0.0f});
            // The rows whose centres lie above the ridge; the slopes lie below it.
            const int x = (int)std::lround(p.x), top = (int)std::ceil(p.y - 0.5) - 1;
            int band = 0;
            for (int row = top; row >= top - 12; row--) band += dark(pixelAt(image, x, row));
            EXPECT_GE(band, width - 1);
            EXPECT_LE(band, width + 1);
            for (int row = top - 8; row >= top - 30; row--) EXPECT_TRUE(near(pixelAt(image, x, row), WHITE, 8)) << row;
        }
    }
}

// A step in a wall: a face square to the eye, then a strip going back 60
// units 1.5 degrees from edge-on, then the wall again. The first face's rim
// fin at the step's near edge leans away behind it and must be hidden by the
// strip and the wall beyond, as on the grazing walls of a hole. A rim fin
// 32 widths deep lies in front of a strip this close to edge-on and draws
// a band over it, which nothing in the mesh puts there.
FixtureMesh stepInAWall() {
    const float t = (float)std::tan(1.5 * M_PI / 180.0), back = 60.0f, h = 50.0f;
    const float y1 = -back * t, y2 = y1 - 60.0f;
    FixtureMesh wall;  // each face's normal towards -x, or nearly
    wall.add({0, 60, -h}, {0, 0, -h}, {0, 60, h});
    wall.add({0, 0, -h}, {0, 0, h}, {0, 60, h});
    wall.add({0, 0, -h}, {back, y1, -h}, {0, 0, h});
    wall.add({back, y1, -h}, {back, y1, h}, {0, 0, h});
    wall.add({back, y1, -h}, {back, y2, -h}, {back, y1, h});
    wall.add({back, y2, -h}, {back, y2, h}, {back, y1, h});
    return wall;
}

TEST_F(LineWidthPx, ARimFinIsHiddenByAStripNearlyEdgeOnBeyondItsEdge) {
    putInSlot(stepInAWall(), 1);
    applyLineArt(&palette);
    viewer.lineWidthPx = 4.0f;
    viewer.displayMode = 6;
    const RgbImage image = frame();
    saveForInspection(image, "line_width_px_step_in_a_wall");
    int ink = 0, rows = 0;
    for (float z = -20.0f; z <= 20.0f; z += 5.0f) {
        const Vec3 edge = project({0.0f, 0.0f, z});
        const int y = (int)std::lround(edge.y);
        for (int x = (int)std::lround(edge.x) - 4; x <= (int)std::lround(edge.x) + 8; x++)
            ink += !near(pixelAt(image, x, y), WHITE, 8);
        rows++;
    }
    EXPECT_EQ(rows, 9);
    EXPECT_EQ(ink, 0);
    // The wall's outer borders are drawn: the picture is not blank.
    const Vec3 corner = project({0.0f, 60.0f, 0.0f});
    int border = 0;
    for (int x = (int)corner.x - 6; x <= (int)corner.x + 6; x++) border += dark(pixelAt(image, x, (int)corner.y));
    EXPECT_GE(border, 3);
}

// The option is in pixels of the final picture: N times the width drawn at
// N times the size, so the reduced picture's band is as wide as at 1x.
TEST_F(LineWidthPx, SupersampledPicturesKeepTheWeight) {
    putInSlot(makeSphere(100.0f, 64, 32), 1);
    viewer.displayMode = 6;
    double ink[2];
    for (int n : {1, 4}) {
        PictureOptions options;
        options.supersample = n;
        options.lineArt = true;
        std::string error;
        ASSERT_TRUE(findPictureOption("--line-width-px")->parse("2", &options, &error)) << error;
        const int mode = viewer.displayMode;
        resetViewerState();
        viewer.displayMode = mode;
        applyPictureOptions(options);
        restartContext(640 * n, 480 * n);
        display();
        RgbImage drawn;
        drawn.width = 640 * n;
        drawn.height = 480 * n;
        drawn.pixels = readPixelsTopDown(drawn.width, drawn.height);
        const RgbImage image = n > 1 ? reduceBox(drawn, n, false) : drawn;
        saveForInspection(image, n > 1 ? "line_width_px_sphere_x4" : "line_width_px_sphere_x1");
        double sum = 0;
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++) {
                sum += 1.0 - pixelAt(image, x, y).r / 255.0;
            }
        ink[n > 1] = sum;
    }
    EXPECT_NEAR(ink[1], ink[0], 0.1 * ink[0]);
}

}  // namespace
