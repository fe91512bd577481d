// Flat and smoothly curved surfaces carry no feature line: inside their
// outline every line mode must leave the object's own colour, not a single
// line-coloured pixel, whatever the view, the drawing area, the near plane
// and the settings. A fin shares its base edge with the surface, so near the
// base its depth ties with the surface's; these cases catch a tie decided by
// rounding instead of by the geometry.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/frame_harness.h"

namespace {

// Deterministic jitter, the same on every machine.
unsigned int jitterState = 12345;
// A linear congruential step that relies on unsigned overflow wrapping. The result comes from bits
// 8 to 23 of the state, scaled to -0.5 to 0.5 with both ends possible. Each call advances the
// shared jitterState, so the order of calls decides which vertex gets which shift.
float jitter() {
    jitterState = jitterState * 1103515245u + 12345u;
    return ((jitterState >> 8) & 0xffff) / 65535.0f - 0.5f;
}

// A square sheet of n x n quads facing the default eye, inner vertices moved
// within the plane, turned by `turn` degrees about the vertical axis.
FixtureMesh jitteredSheet(int n, float turn) {
    // Takes the vertices as n + 1 rows of n + 1, so vertex (i, j) is at i * (n + 1) + j.
    const float size = 300.0f;
    FixtureMesh mesh = makeSheet(size, n);
    const float cell = size / n;
    // Restarting the sequence makes the sheet depend on n and turn alone, not on which tests built
    // a sheet earlier in the same process.
    jitterState = 12345;
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++) {
            // Border vertices stay put, which keeps the outline of the sheet a straight-edged
            // square.
            if (i == 0 || j == 0 || i == n || j == n) continue;
            Vec3& v = mesh.vertices[i * (n + 1) + j];
            // A shift is at most 0.3 of a cell each way, so two neighbours in a row stay at least
            // 0.4 of a cell apart and keep their order. With n = 80 a cell is 3.75 units and the
            // largest shift 1.125.
            v.y += 0.6f * cell * jitter();
            v.z += 0.6f * cell * jitter();
        }
    const double a = turn * M_PI / 180.0;
    const float c = (float)std::cos(a), s = (float)std::sin(a);
    // The turn comes after the jitter, so the shifts stay within the plane and the sheet stays
    // flat apart from float rounding. Its depth now changes across the screen: at 30 degrees a
    // vertex at x = 0, y = 100 moves to x = -50, y = 86.6.
    for (Vec3& v : mesh.vertices) v = {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
    return mesh;
}

// A closed box of half-size 100 whose faces are n x n quads each.
FixtureMesh tessellatedBox(int n) {
    const float h = 100.0f, w = 2 * h;
    FixtureMesh mesh;
    // In each call the cross product of the two span vectors points out of the box: here (0, -w,
    // 0) x (0, 0, w) points to -x. Swapping the two spans would turn that face inside out.
    addGrid(&mesh, {-h, h, -h}, {0, -w, 0}, {0, 0, w}, n);   // x = -h, facing -x
    addGrid(&mesh, {h, -h, -h}, {0, w, 0}, {0, 0, w}, n);    // x = +h
    addGrid(&mesh, {-h, -h, -h}, {w, 0, 0}, {0, 0, w}, n);   // y = -h
    addGrid(&mesh, {h, h, -h}, {-w, 0, 0}, {0, 0, w}, n);    // y = +h
    addGrid(&mesh, {-h, -h, -h}, {0, w, 0}, {w, 0, 0}, n);   // z = -h
    addGrid(&mesh, {-h, -h, h}, {w, 0, 0}, {0, w, 0}, n);    // z = +h
    return mesh;
}

enum class Shape { Sheet, Box, Sphere };

// The name becomes part of the test names, so it may hold only letters, digits and underscores,
// and it must be unique within a suite. It also goes into the tags of saved images.
struct MeshCase {
    const char* name;
    Shape shape;
    // Quads along one side for a sheet or a box face. A sphere takes it as the third argument of
    // makeSphere and twice its value as the second, so sphere48 is built with 96 and 48.
    int fineness;
};

FixtureMesh makeCase(const MeshCase& c) {
    switch (c.shape) {
        case Shape::Sheet: return jitteredSheet(c.fineness, 30.0f);
        case Shape::Box: return tessellatedBox(c.fineness);
        case Shape::Sphere: return makeSphere(150.0f, 2 * c.fineness, c.fineness);
    }
    // Reached only by a value outside the three enumerators; it gives an empty mesh.
    return {};
}

}  // namespace

// Shared measuring code for the suites below. A test puts a mesh in slot 1 and sets the view
// angles first, then strayPixels draws the reference frame and the tested frame with them.
class CleanSurfaces : public FrameTest {
protected:
    // Pixels at least `margin` inside the outline of a mode 1 frame.
    std::vector<char> innerMask(const Coverage& filled, int margin) {
        const int w = filled.width, h = filled.height;
        const std::vector<char>& in = filled.covered;
        std::vector<char> out(w * h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // A pixel stays only if the whole square of 2 * margin + 1 pixels around it is
                // covered, 13 x 13 for margin 6. Both loops stop at the first miss.
                bool all = true;
                for (int dy = -margin; dy <= margin && all; dy++)
                    for (int dx = -margin; dx <= margin && all; dx++) {
                        const int u = x + dx, v = y + dy;
                        // Places outside the image count as uncovered, so a surface that runs off
                        // the screen also loses its rim there. The bounds are tested before the
                        // lookup, which must not be reached with a negative index.
                        all = u >= 0 && v >= 0 && u < w && v < h && in[v * w + u];
                    }
                out[y * w + x] = all;
            }
        return out;
    }

    // Clears the mask within `margin` pixels of the box's projected edges.
    void dropBoxEdges(std::vector<char>* mask, int w, int h, int margin) {
        // Must equal the half-size in tessellatedBox, or the cleared bands miss the real edges.
        // Those edges are true features that may carry lines, so they can't be judged as clean
        // surface. Hidden edges are cleared as well.
        const float b = 100.0f;
        std::vector<std::pair<Vec3, Vec3>> edges;
        for (int axis = 0; axis < 3; axis++)
            for (int i = 0; i < 4; i++) {
                float p[3], q[3];
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                p[axis] = -b;
                q[axis] = b;
                // The two bits of i pick the signs on the other two axes, which gives 3 x 4 = 12
                // edges. For axis 0 and i = 1 the edge runs from (-100, 100, -100) to (100, 100,
                // -100).
                p[u] = q[u] = (i & 1) ? b : -b;
                p[v] = q[v] = (i & 2) ? b : -b;
                edges.push_back({{p[0], p[1], p[2]}, {q[0], q[1], q[2]}});
            }
        for (auto& e : edges) {
            const Vec3 a = project(e.first), c = project(e.second);
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    const float dx = c.x - a.x, dy = c.y - a.y;
                    const float len2 = dx * dx + dy * dy;
                    // Position along the edge of the point closest to the pixel centre, 0 at a and
                    // 1 at c. An edge seen end-on projects to a single point with length 0, and t
                    // = 0 avoids the division. Clamping then keeps the closest point on the
                    // segment rather than on its endless line.
                    float t = len2 > 0 ? ((x + 0.5f - a.x) * dx + (y + 0.5f - a.y) * dy) / len2 : 0;
                    t = std::max(0.0f, std::min(1.0f, t));
                    const float ex = a.x + t * dx - (x + 0.5f), ey = a.y + t * dy - (y + 0.5f);
                    if (ex * ex + ey * ey <= (float)(margin * margin)) (*mask)[y * w + x] = 0;
                }
        }
    }

    // Line-coloured pixels inside the mask of the frame drawn in `mode`.
    int strayPixels(const MeshCase& c, int mode, int nearPlane, const std::string& tag) {
        // The mask has to come from the same view as the tested frame, so the angles must be set
        // before the call. This draws a frame of its own, hence its place before the near plane is
        // prepared.
        const Coverage filled = modeOneCoverage();
        std::vector<char> mask = innerMask(filled, 6);
        if (c.shape == Shape::Box) dropBoxEdges(&mask, filled.width, filled.height, 6);
        int inside = 0;
        for (char m : mask) inside += m;
        // An empty or tiny mask would give zero stray pixels and pass without testing anything.
        EXPECT_GT(inside, 1000) << "the outline hardly shows: " << tag;
        // Mode 7 leaves near plane 10 to the modes without a projection of
        // their own; the valley modes set near plane 1 themselves.
        viewer.displayMode = 7;
        // Drawn only for the state it leaves; its image is dropped. For near plane 1,
        // initialiseView then replaces that projection, and it has to run after this frame or mode
        // 7 would override it.
        frame();
        if (nearPlane == 1) initialiseView();
        viewer.displayMode = mode;
        const RgbImage image = frame();
        // Counts whatever is not the surface colour within 2 steps, so background showing through
        // a crack fails the test just as a line does.
        int stray = 0;
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++)
                if (mask[y * image.width + x] && !near(pixelAt(image, x, y), YELLOW, 2)) {
                    stray++;
                    // With DBG set in the environment, each stray pixel is printed with its
                    // distance to the nearest projected triangle edge. A distance near 0 points to
                    // a tie along an edge. It projects every edge of the mesh again for each stray
                    // pixel, so it is slow on fine meshes.
                    if (std::getenv("DBG")) {
                        const Model* m = &models[1];
                        float best = 1e9; int bt = -1;
                        for (int t = 0; t < m->triangleCount; t++) {
                            const int ids[3] = {m->triangles[t].vertexA, m->triangles[t].vertexB, m->triangles[t].vertexC};
                            for (int k = 0; k < 3; k++) {
                                Vec3 a = project(m->vertices[ids[k]]), b = project(m->vertices[ids[(k + 1) % 3]]);
                                float dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
                                float tt = l2 > 0 ? ((x + 0.5f - a.x) * dx + (y + 0.5f - a.y) * dy) / l2 : 0;
                                tt = std::max(0.0f, std::min(1.0f, tt));
                                float ex = a.x + tt * dx - x - 0.5f, ey = a.y + tt * dy - y - 0.5f;
                                float d = std::sqrt(ex * ex + ey * ey);
                                if (d < best) { best = d; bt = t; }
                            }
                        }
                        Rgb p = pixelAt(image, x, y);
                        std::printf("  %s px %d,%d col %d,%d,%d nearest edge %.4f px (tri %d)\n", tag.c_str(), x, y, p.r, p.g, p.b, best, bt);
                    }
                }
        if (stray) saveForInspection(image, "stray_" + tag);
        return stray;
    }
};

// Values for viewer.rotX and viewer.rotY, in the order the initialisers below use.
struct View {
    float rotX, rotY;
};

// The default view and views around it that still see the sheet's front.
const View AROUND_DEFAULT[] = {{-90, 90}, {-60, 70}, {-110, 120}, {-80, 60}, {-100, 100}};

// Each shape comes fine and coarse. CleanArea picks entries 0, 2 and 4, the fine ones, by
// position, so reordering this list changes what it tests.
const MeshCase MESHES[] = {{"sheet80", Shape::Sheet, 80}, {"sheet8", Shape::Sheet, 8},
                           {"sphere48", Shape::Sphere, 48}, {"sphere12", Shape::Sphere, 12},
                           {"box20", Shape::Box, 20}, {"box1", Shape::Box, 1}};

const int LINE_MODES[] = {6, 7, 8, 9, 10, 12};

// Modes 6 and 9 draw with whichever near plane the last mode left.
bool keepsNearPlane(int mode) { return mode == 6 || mode == 9; }

// surveyViews lives here so that CleanArea can inherit it and still be instantiated with its own,
// shorter list of meshes.
class CleanMesh : public CleanSurfaces, public ::testing::WithParamInterface<MeshCase> {
protected:
    // Every line mode at every view and both near planes.
    void surveyViews(const MeshCase& m, const View* views, int viewCount, const char* size) {
        for (int i = 0; i < viewCount; i++)
            for (int mode : LINE_MODES)
                for (int nearPlane : {1, 10}) {
                    // Modes with a projection of their own would draw the same frame twice. Each
                    // view therefore takes 8 checks: six modes at near 1, then modes 6 and 9 again
                    // at near 10.
                    if (nearPlane == 10 && !keepsNearPlane(mode)) continue;
                    viewer.rotX = views[i].rotX;
                    viewer.rotY = views[i].rotY;
                    char tag[96];
                    std::snprintf(tag, sizeof tag, "%s_%s_mode%d_near%d_%g_%g", m.name, size, mode,
                                  nearPlane, views[i].rotX, views[i].rotY);
                    EXPECT_EQ(strayPixels(m, mode, nearPlane, tag), 0) << tag;
                }
    }
};

TEST_P(CleanMesh, NoLinePixelInsideTheOutlineAtAnyViewOrNearPlane) {
    putInSlot(makeCase(GetParam()), 1);
    // The count must not exceed the length of AROUND_DEFAULT, as surveyViews indexes the array
    // without a check.
    surveyViews(GetParam(), AROUND_DEFAULT, 5, "640x480");
}

INSTANTIATE_TEST_SUITE_P(Meshes, CleanMesh, ::testing::ValuesIn(MESHES),
                         [](const ::testing::TestParamInfo<MeshCase>& info) {
                             return std::string(info.param.name);
                         });

class CleanArea : public CleanMesh {};

TEST_P(CleanArea, NoLinePixelInsideTheOutlineInSmallAndLargeDrawingAreas) {
    const MeshCase& m = GetParam();
    struct Area {
        int width, height;
    };
    // Both areas have the 4:3 shape of 640x480, but the 6-pixel margin and the 1000-pixel minimum
    // in strayPixels do not scale with them.
    for (Area a : {Area{320, 240}, Area{1600, 1200}}) {
        restartContext(a.width, a.height);
        putInSlot(makeCase(m), 1);
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", a.width, a.height);
        surveyViews(m, AROUND_DEFAULT, 2, size);
    }
}

INSTANTIATE_TEST_SUITE_P(FineMeshes, CleanArea, ::testing::Values(MESHES[0], MESHES[2], MESHES[4]),
                         [](const ::testing::TestParamInfo<MeshCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CleanSurfaces, ClosedSmoothAndFlatMeshesFromEveryDirection) {
    // Round the whole sphere of directions: closed meshes have no back side.
    std::vector<View> views;
    // 8 x 5 = 40 views. The offsets 7 and 11 keep both angles off the multiples of 90, where box
    // faces would be seen exactly edge-on.
    for (float x = -180; x < 180; x += 45)
        for (float y = 0; y < 360; y += 72) views.push_back({x + 7, y + 11});
    for (const MeshCase& m : {MeshCase{"sphere48", Shape::Sphere, 48}, MeshCase{"box20", Shape::Box, 20}}) {
        putInSlot(makeCase(m), 1);
        for (const View& v : views)
            for (int mode : {7, 9, 10, 12}) {
                viewer.rotX = v.rotX;
                viewer.rotY = v.rotY;
                char tag[96];
                std::snprintf(tag, sizeof tag, "%s_round_mode%d_%g_%g", m.name, mode, v.rotX, v.rotY);
                EXPECT_EQ(strayPixels(m, mode, 1, tag), 0) << tag;
            }
    }
}

TEST_F(CleanSurfaces, LargestDrawingArea) {
    // Nearly 17 million pixels, and innerMask makes 169 lookups for each one deep inside the
    // outline, so every added mode or mesh costs noticeable time.
    restartContext(4096, 4096);
    for (const MeshCase& m : {MeshCase{"sheet80", Shape::Sheet, 80}, MeshCase{"sphere48", Shape::Sphere, 48}}) {
        putInSlot(makeCase(m), 1);
        for (int mode : {9, 10, 12}) {
            const std::string tag = std::string(m.name) + "_4096_mode" + std::to_string(mode);
            EXPECT_EQ(strayPixels(m, mode, 1, tag), 0) << tag;
        }
    }
}

// --- the settings a user steps ----------------------------------------------

struct SettingCase {
    const char* name;
    float lineWidth, offsetUnits, sharpThreshold;
    int perturbations;  // presses of key p
};

class CleanSettings : public CleanSurfaces, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(CleanSettings, NoLinePixelInsideTheOutline) {
    const SettingCase& c = GetParam();
    for (const MeshCase& m : {MeshCase{"sheet80", Shape::Sheet, 80}, MeshCase{"sphere48", Shape::Sphere, 48}}) {
        putInSlot(makeCase(m), 1);
        // The key presses follow the filling of the slot, since loading a mesh afterwards would
        // replace the perturbed one. The settings are assigned last, directly in the viewer.
        viewer.currentModel = 1;
        testing::internal::CaptureStdout();
        for (int i = 0; i < c.perturbations; i++) keyboard('p', 0, 0);
        // Ends the capture and drops what the key handler printed. It must come before
        // strayPixels, whose DBG lines would otherwise be swallowed too.
        testing::internal::GetCapturedStdout();
        viewer.lineWidth = c.lineWidth;
        viewer.offsetUnits = c.offsetUnits;
        viewer.sharpThreshold = c.sharpThreshold;
        for (const View& v : {View{-90, 90}, View{-70, 110}})
            for (int mode : LINE_MODES)
                for (int nearPlane : {1, 10}) {
                    if (nearPlane == 10 && !keepsNearPlane(mode)) continue;
                    viewer.rotX = v.rotX;
                    viewer.rotY = v.rotY;
                    char tag[96];
                    // The tag leaves out rotX; the two views still get different tags because
                    // their rotY differs.
                    std::snprintf(tag, sizeof tag, "%s_%s_mode%d_near%d_%g", m.name, c.name, mode,
                                  nearPlane, v.rotY);
                    EXPECT_EQ(strayPixels(m, mode, nearPlane, tag), 0) << tag;
                }
    }
}

// Apart from smallShift, which is the common base of 0.7, 0.1, 45 degrees and no presses, each
// case changes one value. Thresholds are in radians: 0.7853982 is 45 degrees, 0.5235988 is 30 and
// 1.5 is about 86.
INSTANTIATE_TEST_SUITE_P(
    Steps, CleanSettings,
    ::testing::Values(SettingCase{"thinFins", 0.1f, 0.1f, 0.7853982f, 0},
                      SettingCase{"wideFins", 5.0f, 0.1f, 0.7853982f, 0},
                      SettingCase{"smallShift", 0.7f, 0.1f, 0.7853982f, 0},
                      SettingCase{"largeShift", 0.7f, 5.0f, 0.7853982f, 0},
                      SettingCase{"thresholdZero", 0.7f, 0.1f, 0.0f, 0},
                      SettingCase{"threshold30", 0.7f, 0.1f, 0.5235988f, 0},
                      SettingCase{"threshold86", 0.7f, 0.1f, 1.5f, 0},
                      SettingCase{"perturbed", 0.7f, 0.1f, 0.7853982f, 3}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });
