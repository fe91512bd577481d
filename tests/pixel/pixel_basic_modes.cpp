// Modes 1 to 3 on fixture meshes.
#include "app/viewer_state.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/frame_harness.h"

using BasicModes = FrameTest;

TEST_F(BasicModes, Mode1FillsTheSphereInLightBlue) {
    putInSlot(makeSphere(100.0f), 1);
    viewer.displayMode = 1;
    RgbImage image = frame();
    saveForInspection(image, "mode1_sphere");
    EXPECT_TRUE(near(pixelAt(image, 320, 240), {204, 204, 255}));
    EXPECT_TRUE(near(pixelAt(image, 5, 5), WHITE));
}
