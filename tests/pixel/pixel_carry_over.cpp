// What one mode leaves behind must not change what the next mode draws,
// beyond the carry-overs the viewer is meant to have: the first and the
// second frame of every mode after every other mode equal that mode's frame
// from a fresh start. (Comparing the first frame with the second alone
// would miss state that stays wrong in both.)
#include <string>

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/frame_harness.h"

namespace {

// A ridge, a valley and a closed part in one mesh, so that every mode has
// something of its own to draw.
FixtureMesh featureMix() {
    FixtureMesh mesh = makeFold(60, true, 60.0f, 120.0f);
    auto append = [&mesh](const FixtureMesh& part, Vec3 at) {
        const int base = (int)mesh.vertices.size();
        for (Vec3 v : part.vertices) mesh.vertices.push_back({v.x + at.x, v.y + at.y, v.z + at.z});
        for (int i : part.indices) mesh.indices.push_back(base + i);
    };
    append(makeFold(60, false, 60.0f, 120.0f), {0, 120, 0});
    append(makeSphere(40.0f), {0, -110, 40});
    return mesh;
}

const int MODES[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12};

// The carry-overs that are meant: the projection of modes 7 and 11 stays
// for the modes without one of their own; the ridge fins of mode 7 meet the
// back-face outlines that mode 2 leaves; mode 0 sets no depth function and
// draws its fins with the GL_LEQUAL that modes 8, 9, 10 and 12 leave.
bool carriesOverByDesign(int before, int mode) {
    const bool ownProjection = mode == 7 || mode == 8 || mode == 10 || mode == 11 || mode == 12;
    if (!ownProjection && (before == 7 || before == 11)) return true;
    if (mode == 0 && (before == 8 || before == 9 || before == 10 || before == 12)) return true;
    return mode == 7 && before == 2;
}

class CarryOver : public FrameTest, public ::testing::WithParamInterface<int> {
protected:
    RgbImage frameOf(int mode) {
        viewer.displayMode = mode;
        viewer.intersectOffset = 100;  // mode 11 moves its copy every frame
        return frame();
    }
};

TEST_P(CarryOver, EveryModeAfterEveryOtherDrawsAsFromAFreshStart) {
    const int mode = GetParam();
    putInSlot(featureMix(), 1);
    viewer.rotY += 20.0f;
    const RgbImage fresh = frameOf(mode);
    for (int before : MODES) {
        if (carriesOverByDesign(before, mode)) continue;
        restartContext();
        frameOf(before);
        const RgbImage first = frameOf(mode);
        const RgbImage next = frameOf(mode);
        EXPECT_EQ(countDifferent(first, fresh), 0) << "first frame of mode " << mode << " after mode " << before;
        EXPECT_EQ(countDifferent(next, fresh), 0) << "second frame of mode " << mode << " after mode " << before;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CarryOver, ::testing::ValuesIn(MODES),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Mode" + std::to_string(info.param);
                         });

}  // namespace
