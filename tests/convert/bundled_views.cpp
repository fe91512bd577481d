// bundled_views.cpp - the bundled models in the viewer's default view, by
// their pixels: each fills the window without leaving it, stands the way
// its shape says, and shows the outside of its faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "core/viewer_state.h"
#include "tests/convert/convert_support.h"
#include "tests/support/frame_harness.h"

namespace {

enum Shape { TALL, WIDE, ANY };

struct View {
    const char* file;
    int slot;
    Shape shape;
};

struct Span {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    bool touchesBorder = false;
};

Span drawnSpan(const RgbImage& image) {
    Span s;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            if (near(pixelAt(image, x, y), WHITE)) continue;
            s.left = std::min(s.left, x), s.right = std::max(s.right, x);
            s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y);
            if (x == 0 || y == 0 || x == image.width - 1 || y == image.height - 1) s.touchesBorder = true;
        }
    return s;
}

class BundledViews : public FrameTest, public ::testing::WithParamInterface<View> {
protected:
    void load() {
        const View& v = GetParam();
        const Loaded loaded = readIntoSlot(std::string(FINLINES_DATA_DIR) + "/" + v.file, v.slot);
        ASSERT_NE(loaded.model, nullptr) << loaded.why;
        viewer.currentModel = v.slot;
    }
};

TEST_P(BundledViews, FillTheWindowStandingAsTheyShould) {
    ASSERT_NO_FATAL_FAILURE(load());
    viewer.displayMode = 1;
    const RgbImage image = frame();
    saveForInspection(image, std::string("bundled_") + GetParam().file);
    const Span s = drawnSpan(image);
    const int width = s.right - s.left + 1, height = s.bottom - s.top + 1;
    EXPECT_FALSE(s.touchesBorder) << "cut off by the window";
    // 300 units seen from 500 with a 45 degree field of view: some 350 pixels.
    EXPECT_GE(std::max(width, height), 300);
    if (GetParam().shape == TALL) {
        EXPECT_GT(height, width * 5 / 4);
    }
    if (GetParam().shape == WIDE) {
        EXPECT_GT(width, height * 5 / 4);
    }
}

TEST_P(BundledViews, ShowTheFrontsOfTheirFaces) {
    // "Object as wirefilled" draws the front faces as black lines over the
    // back faces filled near-white: a model facing outwards shows its lines,
    // one turned inside out hides them behind its near-white back faces.
    ASSERT_NO_FATAL_FAILURE(load());
    viewer.displayMode = 3;
    const int asMade = countColour(frame(), BLACK, 60);
    Model* m = &models[GetParam().slot];
    for (int t = 0; t < m->triangleCount; t++) {
        std::swap(m->triangles[t].vertexB, m->triangles[t].vertexC);
        updateTriangleGeometry(m, t);
    }
    const int flipped = countColour(frame(), BLACK, 60);
    EXPECT_GT(asMade, 3 * flipped) << "black pixels as made " << asMade << ", flipped " << flipped;
}

INSTANTIATE_TEST_SUITE_P(Data, BundledViews,
                         ::testing::Values(View{"face.dat", 3, TALL}, View{"venus.dat", 0, TALL},
                                           View{"lrover.dat", 1, WIDE}, View{"sparks.dat", 2, ANY}),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

}  // namespace
