// The optimised build computes what the precision rules say. GCC 12 at -O3
// once vectorised matTransform where matRigidInverse inlines it and kept
// the partial sums in double, moving the viewpoint of every pass by an ulp
// and making the same sequence draw different pictures in -O2 and -O3
// builds (the soak run found it).
#include <gtest/gtest.h>

#include <random>

#include "core/vecmath.h"

namespace {

TEST(BuildArithmetic, RigidInverseRoundsEveryPartialSumOfItsTranslation) {
    // Row 0 of the transposed rotation times the negated translation:
    // (0.36 * -13.3 rounded to float) + (-0.8 * 77.7), rounded to float,
    // + 0.48 * 512.25, rounded again, is -0x1.794acp+8; without the
    // roundings it is -0x1.794ac2p+8.
    const Mat4 m = {{0.36f, 0.48f, -0.8f, 0, -0.8f, 0.6f, 0, 0, 0.48f, 0.64f, 0.6f, 0, 13.3f, -77.7f, -512.25f, 1}};
    Mat4 inverse;
    matRigidInverse(&m, &inverse);
    EXPECT_EQ(inverse.m[12], -0x1.794acp+8f);
    EXPECT_EQ(inverse.m[13], 0x1.ca147cp+5f);
    EXPECT_EQ(inverse.m[14], 0x1.5eb1aap+8f);
}

TEST(BuildArithmetic, RigidInverseMatchesItsOwnStepsOnManyMatrices) {
    // The inverse's translation is matTransform of the transposed block
    // and the negated translation; called here, from another file,
    // matTransform is not inlined.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int different = 0;
    for (int n = 0; n < 20000; n++) {
        Mat4 m;
        for (float& value : m.m) value = unit(random);
        for (int i = 12; i < 15; i++) m.m[i] *= 600.0f;
        Mat4 inverse, transposed;
        matRigidInverse(&m, &inverse);
        matIdentity(&transposed);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) transposed.m[4 * j + i] = m.m[4 * i + j];
        const Vec3 negated = {-m.m[12], -m.m[13], -m.m[14]};
        Vec3 p;
        matTransform(&transposed, &negated, &p, 1);
        different += inverse.m[12] != p.x || inverse.m[13] != p.y || inverse.m[14] != p.z;
    }
    EXPECT_EQ(different, 0);
}

}  // namespace
