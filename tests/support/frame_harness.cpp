// frame_harness.cpp - see frame_harness.h.
#include "tests/support/frame_harness.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>
#include <cstring>

#include "app/viewer.h"
#include "render/projection.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "picture/offscreen.h"

// Pixels lie row by row from the top, three bytes each with no padding: in an image 640 wide, (2,
// 1) starts at byte (640 + 2) * 3 = 1926. The cast makes the index arithmetic size_t. x and y
// aren't checked, so callers stay inside the image.
Rgb pixelAt(const RgbImage& image, int x, int y) {
    const unsigned char* p = &image.pixels[((size_t)y * image.width + x) * 3];
    return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

int countColour(const RgbImage& image, Rgb colour, int tolerance) {
    int n = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) n += near(pixelAt(image, x, y), colour, tolerance);
    return n;
}

int countNotColour(const RgbImage& image, Rgb colour, int tolerance) {
    return image.width * image.height - countColour(image, colour, tolerance);
}

int countDifferent(const RgbImage& a, const RgbImage& b) {
    int n = 0;
    // Written as i + 2 < size so that an empty image ends the loop at once; size() - 2 would wrap
    // round. The bound is a's alone, so b must hold at least as many bytes.
    for (size_t i = 0; i + 2 < a.pixels.size(); i += 3)
        n += std::memcmp(&a.pixels[i], &b.pixels[i], 3) != 0;
    return n;
}

std::string saveForInspection(const RgbImage& image, const std::string& name) {
    const std::string path = std::string(FINLINES_TEST_OUTPUT_DIR) + "/" + name + ".png";
    std::string error;
    writePng(path, image, &error);
    return path;
}

static void noSwap() {}

void FrameTest::SetUp() {
    // Comes first because the window size passed to restartContext below is read from the viewer
    // state.
    resetViewerState();
    for (Model& m : models) {
        m.vertexCount = 0;
        m.triangleCount = 0;
    }
    restartContext(viewer.windowWidth, viewer.windowHeight);
}

void FrameTest::restartContext(int width, int height) {
    destroyOffscreenContext();
    // On failure this returns from restartContext only; a test that calls it directly carries on
    // after the call.
    ASSERT_TRUE(createOffscreenContext(width, height)) << "no offscreen OpenGL context";
    host.swapBuffers = noSwap;
    host.requestRedisplay = nullptr;
    initialiseGraphics();
    initialiseView();
    reshape(width, height);
    initialiseView();  // the projection with the new aspect
}

void FrameTest::TearDown() { destroyOffscreenContext(); }

RgbImage FrameTest::frame() {
    display();
    RgbImage image;
    image.width = viewer.windowWidth;
    image.height = viewer.windowHeight;
    image.pixels = readPixelsTopDown(image.width, image.height);
    return image;
}

Vec3 FrameTest::project(Vec3 p) {
    // The same view transform as display(), on the base view.
    glMatrixMode(GL_MODELVIEW);
    // The view transform goes on a pushed copy, so the base view is back in place for the next
    // frame.
    glPushMatrix();
    applyViewTransform();
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glPopMatrix();
    GLdouble x, y, z;
    gluProject(p.x, p.y, p.z, modelview, projection, viewport, &x, &y, &z);
    // OpenGL counts window y from the bottom, images from the top: in a viewport 480 high, y = 470
    // becomes 10.
    return {(float)x, (float)(viewport[3] - y), (float)z};
}

Coverage FrameTest::modeOneCoverage() {
    const int mode = viewer.displayMode;
    viewer.displayMode = 1;
    const RgbImage image = frame();
    viewer.displayMode = mode;
    Coverage c;
    c.width = image.width;
    c.height = image.height;
    c.covered.resize((size_t)image.width * image.height);
    // Tolerance 0 matters here: even a pixel of 254, 255, 255 counts as covered.
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) c.covered[(size_t)y * image.width + x] = !near(pixelAt(image, x, y), WHITE, 0);
    return c;
}
