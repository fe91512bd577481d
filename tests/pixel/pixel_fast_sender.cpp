// The vertex-array sender of the tools draws exactly the pixels of immediate
// mode: every display mode, one after the other in one context (so that
// what a pass leaves behind, the current colour after the silhouette fins
// above all, reaches the next mode as it does in the window), on the four
// bundled models and on a turned cube and sphere, from a table of views at
// three sizes, byte for byte.
#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "render/fin_threads.h"
#include "render/sender.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/frame_harness.h"

namespace {

struct Size {
    int width, height;
};
// The window's size, an odd small one and a large one: llvmpipe bins
// primitives into 64-pixel tiles and rounds vertices against the height.
const Size SIZES[] = {{640, 480}, {301, 217}, {960, 720}};

// A view and the settings the passes read, applied before every frame.
struct View {
    float rotX, rotY, panX, panY, panZ;
    int charcoal, withRidges, showObject;
};

// The default view first; then turned, with the charcoal colours (a colour
// per fin), ridges in modes 6 and 8, the object drawn into depth only, and
// nearer: the last two reach out of the window, where clipping makes the
// sender fall back to immediate mode. There immediate mode itself is not
// the same from one run to the next: which of its vertices the driver
// clips in its other arithmetic depends on how full its vertex buffer was
// (a few thousand vertices sent before change a dozen pixels), so only the
// views inside the window can be compared byte for byte.
const View VIEWS[] = {
    {-90, 90, 0, 0, 0, 0, 0, 1},       {-60, 30, 0, 0, 0, 1, 0, 1},   {-120, 200, 10, -10, -60, 0, 1, 1},
    {-90, 135, -20, 15, -80, 1, 1, 0}, {-170, 75, 40, 40, 60, 1, 0, 1}, {-45, 250, -5, 5, 180, 0, 1, 0},
};
constexpr int VIEW_COUNT = sizeof VIEWS / sizeof VIEWS[0];
constexpr int INSIDE_VIEWS = 4;  // the first four keep the bundled models inside the window

// Each view draws every mode once, in this order rotated by the view's
// index, so every mode follows several others: mode 0 after mode 2 draws
// its fins as outlines, mode 7's fins meet them too.
const int ORDER[] = {2, 0, 7, 1, 3, 6, 8, 9, 10, 11, 12};
constexpr int MODE_COUNT = sizeof ORDER / sizeof ORDER[0];

class FastSender : public FrameTest {
protected:
    // Every mode from each view in turn with one sender, all in one context
    // from the start-up state, so that what a frame leaves behind reaches
    // the next.
    std::vector<RgbImage> sequence(int fast, const std::vector<View>& views, Size size, long* fromArrays,
                                   const std::vector<int>& order = std::vector<int>(ORDER, ORDER + MODE_COUNT),
                                   int helpers = 0) {
        const ViewerState start = viewer;
        viewer.fastSender = fast;
        setFinHelpers(helpers);
        restartContext(size.width, size.height);
        const long before = verticesSentFromArrays();
        std::vector<RgbImage> frames;
        for (size_t v = 0; v < views.size(); v++) {
            const View& view = views[v];
            viewer.rotX = view.rotX, viewer.rotY = view.rotY;
            viewer.panX = view.panX, viewer.panY = view.panY, viewer.panZ = view.panZ;
            for (size_t i = 0; i < order.size(); i++) {
                viewer.displayMode = order[(v + i) % order.size()];
                viewer.charcoalMode = view.charcoal;  // mode 0 clears it, mode 10 clears withRidges
                viewer.withRidges = view.withRidges;
                viewer.showObject = view.showObject;
                frames.push_back(frame());
            }
        }
        *fromArrays = verticesSentFromArrays() - before;
        setFinHelpers(0);
        viewer = start;
        return frames;
    }

    // Both senders from the same start; every frame equal byte for byte.
    // With `helpers` the arrays' fin arithmetic runs on that many helper
    // threads. Returns the vertices the arrays carried.
    long expectSame(const std::vector<View>& views, Size size, const std::string& name,
                    const std::vector<int>& order = std::vector<int>(ORDER, ORDER + MODE_COUNT), int helpers = 0) {
        long immediateArrays = 0, arrays = 0;
        const std::vector<RgbImage> a = sequence(0, views, size, &immediateArrays, order);
        const std::vector<RgbImage> b = sequence(1, views, size, &arrays, order, helpers);
        EXPECT_EQ(immediateArrays, 0) << "immediate mode used the arrays";
        for (size_t f = 0; f < a.size(); f++) {
            const size_t v = f / order.size();
            const int mode = order[(v + f % order.size()) % order.size()];
            const std::string what = name + "_" + std::to_string(size.width) + "_view" + std::to_string(v) +
                                     "_mode" + std::to_string(mode);
            // A frame of nothing would pass.
            if (views[v].showObject) {
                EXPECT_GT(countNotColour(a[f], WHITE, 0), 50) << what << " is empty";
            }
            const int different = countDifferent(a[f], b[f]);
            EXPECT_EQ(different, 0) << what << ": " << different << " pixels differ; see "
                                    << saveForInspection(a[f], what + "_immediate") << " and "
                                    << saveForInspection(b[f], what + (helpers ? "_helpers" : "_arrays"));
        }
        return arrays;
    }
};

struct Bundled {
    const char* file;
    int slot;
};
const Bundled BUNDLED[] = {{"face.dat", 3}, {"venus.dat", 0}, {"lrover.dat", 1}, {"sparks.dat", 2}};

class FastSenderBundled : public FastSender, public ::testing::WithParamInterface<Bundled> {
protected:
    void load(const Bundled& b) {
        char why[256];
        const std::string path = std::string(FINLINES_DATA_DIR) + "/" + b.file;
        ASSERT_TRUE(readModel(path.c_str(), b.slot, 0, why, sizeof why)) << why;
        viewer.currentModel = b.slot;
    }
};

TEST_P(FastSenderBundled, DrawsTheSamePixelsAsImmediateMode) {
    const Bundled& b = GetParam();
    ASSERT_NO_FATAL_FAILURE(load(b));
    const std::string name = std::string("fast_") + b.file;
    // Two views at each size; the views inside the window must have gone
    // through the arrays, or the comparison proves nothing.
    for (int s = 0; s < 3; s++) {
        const std::vector<View> views = {VIEWS[s], VIEWS[INSIDE_VIEWS - 1 - s]};
        const long arrays = expectSame(views, SIZES[s], name);
        EXPECT_GT(arrays, 11L * models[b.slot].triangleCount) << name << " at size " << s;
    }
    // The fin arithmetic on helper threads, chunk by chunk (many chunks a
    // pass here), sends the very same vertices in the same order.
    EXPECT_GT(expectSame({VIEWS[0], VIEWS[2]}, SIZES[1], name, std::vector<int>(ORDER, ORDER + MODE_COUNT), 3),
              11L * models[b.slot].triangleCount);
    long arrays = 0;
    sequence(1, {VIEWS[INSIDE_VIEWS + 1]}, SIZES[0], &arrays);
    EXPECT_EQ(arrays, 0) << "a view reaching out of the window drawn from the arrays";
}

// The vertex arrays leave out the ridge pass's drawing of the object where
// the object with its silhouettes was drawn just before (modes 6 with
// ridges, 9 and 10; render/edge_fins.cpp says why that changes nothing):
// every bundled model from 40 views, the object shown and not.
TEST_P(FastSenderBundled, LeavingOutTheRepeatedObjectChangesNoPixel) {
    const Bundled& b = GetParam();
    ASSERT_NO_FATAL_FAILURE(load(b));
    std::vector<View> views;
    for (int v = 0; v < 40; v++) {
        View view = {-90.0f + 25.0f * std::sin(v * 0.7f), 90.0f + 9.0f * v, 0, 0, 0, v % 5 == 4, 1, v % 4 != 3};
        views.push_back(view);
    }
    const std::string name = std::string("skip_") + b.file;
    EXPECT_GT(expectSame(views, {320, 240}, name, {9}), 0);
    views.resize(8);
    EXPECT_GT(expectSame(views, {320, 240}, name, {6, 10}), 0);
}

INSTANTIATE_TEST_SUITE_P(Models, FastSenderBundled, ::testing::ValuesIn(BUNDLED),
                         [](const ::testing::TestParamInfo<Bundled>& info) {
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

// Small closed fixtures, cheap enough for many views: every face of the
// cube turns edge-on in some view, and the sphere has faces at every angle.
class FastSenderFixture : public FastSender, public ::testing::WithParamInterface<int> {};

TEST_P(FastSenderFixture, DrawsTheSamePixelsAsImmediateModeFromManyViews) {
    const int sphere = GetParam();
    putInSlot(sphere ? makeSphere(120.0f) : makeCube(100.0f), 1);
    // 40 views over the three sizes, each size's views in one context.
    for (int s = 0; s < 3; s++) {
        std::vector<View> views;
        for (int v = s; v < 40; v += 3) {
            View view = VIEWS[v % VIEW_COUNT];
            view.rotX += 17.0f * v;
            view.rotY += 29.0f * v;
            views.push_back(view);
        }
        const long arrays = expectSame(views, SIZES[s], sphere ? "fast_sphere" : "fast_cube");
        EXPECT_GT(arrays, 0) << "the arrays were never used";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FastSenderFixture, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param ? "Sphere" : "Cube");
                         });

// The last colour a block sets stays current after it, as it does after
// glEnd: a colour array leaves the current colour undefined, so the sender
// sets it again. Mode 0 ends with the charcoal fins, a shade per triangle.
TEST_F(FastSender, TheLastColourOfTheFinsStaysCurrent) {
    putInSlot(makeSphere(120.0f), 1);
    viewer.displayMode = 0;
    float colours[2][4];
    for (int fast = 0; fast < 2; fast++) {
        viewer.fastSender = fast;
        restartContext();
        frame();
        glGetFloatv(GL_CURRENT_COLOR, colours[fast]);
    }
    for (int i = 0; i < 4; i++) EXPECT_EQ(colours[1][i], colours[0][i]) << "component " << i;
    EXPECT_GT(colours[0][0], 0.0f);  // a charcoal grey, not black
}

}  // namespace
